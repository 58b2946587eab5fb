#pragma once

#include <memory>

#include "app/editor/host/CaptureBarEditorHost.h"

typedef struct _GtkWidget GtkWidget;

namespace kestrow::editor {

class EditorBridge;

// The capture bar's editor as the capture panel places it: the page's web view, labelled for
// assistive technologies as the capture field, driven by a capture host over that page. The
// page starts loading at once, so it is usually ready before the panel first shows. Main thread.
class CaptureBarEditorView {
 public:
  CaptureBarEditorView(CaptureBarEditorHost::VaultURLProvider vaultURLProvider,
                       CaptureBarEditorHost::DestinationTitleProvider destinationTitleProvider,
                       std::shared_ptr<SpellCheckEngine> spellEngine);
  ~CaptureBarEditorView();
  CaptureBarEditorView(const CaptureBarEditorView&) = delete;
  CaptureBarEditorView& operator=(const CaptureBarEditorView&) = delete;

  [[nodiscard]] GtkWidget* widget() const;
  [[nodiscard]] const std::shared_ptr<CaptureBarEditorHost>& host() const { return host_; }

 private:
  std::shared_ptr<EditorBridge> bridge_;
  std::shared_ptr<CaptureBarEditorHost> host_;
};

}  // namespace kestrow::editor
