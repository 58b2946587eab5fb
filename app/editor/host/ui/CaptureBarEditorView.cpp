/*
 * Puts together the page's bridge, its accessible name and the capture host that drives it, all
 * within the constructor. The host and this view share the bridge, and the page is loaded only
 * after both are connected.
 */
#include "app/editor/host/ui/CaptureBarEditorView.h"

#include <utility>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/editor/bridge/ui/EditorBridge.h"
#include "platform/base/L10n.h"

namespace kestrow::editor {

CaptureBarEditorView::CaptureBarEditorView(
    CaptureBarEditorHost::VaultURLProvider vaultURLProvider,
    CaptureBarEditorHost::DestinationTitleProvider destinationTitleProvider,
    std::shared_ptr<SpellCheckEngine> spellEngine)
    : bridge_(std::make_shared<EditorBridge>()) {
  const std::string label =
      kf::toUtf8(kf::tr("Capture bar input", "Accessibility label for the capture bar text field"));
  const std::string description = kf::toUtf8(
      kf::tr("Kestrow capture bar", "Accessibility role description for the capture bar"));
  // The arguments are pairs of property and value, and the list has to end with -1.
  gtk_accessible_update_property(GTK_ACCESSIBLE(bridge_->webView()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 description.c_str(), -1);
  host_ =
      CaptureBarEditorHost::create(std::move(vaultURLProvider), std::move(destinationTitleProvider),
                                   EditorHostEnvironment{
                                       .bridge = bridge_,
                                       .inbound = bridge_->takeInboundStream(),
                                       .spellEngine = std::move(spellEngine),
                                   });
  // Loading comes last, so the host already holds the inbound stream when the page starts to run.
  bridge_->loadBundle();
}

CaptureBarEditorView::~CaptureBarEditorView() {
  // The host goes before the bridge it was given. Each reset drops only this view's reference: a
  // caller that copied `host()` keeps the host alive.
  host_.reset();
  bridge_.reset();
}

GtkWidget* CaptureBarEditorView::widget() const { return bridge_->widget(); }

}  // namespace kestrow::editor
