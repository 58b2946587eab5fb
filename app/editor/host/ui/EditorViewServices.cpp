#include "app/editor/host/ui/EditorViewServices.h"

#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/editor/assist/linux/GdkClipboardReader.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/host/BridgeEditorHost.h"
#include "app/editor/spelling/linux/EnchantSpellCheckEngine.h"
#include "app/editor/spelling/ui/SpellingMenuPopover.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Log.h"

namespace kestrow::editor::ui {

std::shared_ptr<assist::Clipboard> displayClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  return std::make_shared<platform::GdkClipboardReader>(gdk_display_get_clipboard(display));
}

std::shared_ptr<SpellCheckEngine> processSpellCheckEngine() {
  // The dictionaries load at the first check, after the first window's note is painted.
  static const std::shared_ptr<SpellCheckEngine> engine =
      std::make_shared<DeferredSpellCheckEngine>([]() -> std::shared_ptr<SpellCheckEngine> {
        const auto languages = platform::spellCheckLanguages(shortcuts::appUserDefaults());
        auto made = std::make_shared<platform::EnchantSpellCheckEngine>(languages);
        std::string loaded;
        for (const auto& tag : made->languages()) loaded += (loaded.empty() ? "" : ",") + tag;
        kf::Logger("SpellCheck").info("spelling dictionaries: {}", kf::pub(loaded));
        return made;
      });
  return engine;
}

void showPasteRefusal(GtkWidget* view, const kf::Text& message) {
  GtkRoot* root = view != nullptr ? gtk_widget_get_root(view) : nullptr;
  GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  const std::string text = kf::toUtf8(message);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

EditorViewServices::EditorViewServices(EditorBridge& bridge,
                                       const std::shared_ptr<BridgeEditorHost>& host)
    : bridge_(bridge),
      spellingMenu_(std::make_shared<SpellingMenuPopover>(GTK_WIDGET(bridge.webView()))) {
  if (host->spellingMenuController) host->spellingMenuController->setTargetView(spellingMenu_);
  WebKitWebView* view = bridge.webView();
  bridge.setPasteHandler([weak = std::weak_ptr<BridgeEditorHost>(host), view](
                             bool plainText, std::shared_ptr<const void> inFlight) {
    const auto locked = weak.lock();
    if (!locked) return false;
    // The clipboard answers later, so the key is always claimed here and the view's own paste
    // runs afterwards when the dispatcher declines; the fallback keeps the view alive until then,
    // and the claim until the paste's text has been handed to the page (the dispatcher keeps its
    // completion, and with it the fallback, that long) or the paste was left to the view.
    std::shared_ptr<WebKitWebView> held(WEBKIT_WEB_VIEW(g_object_ref(view)),
                                        [](WebKitWebView* kept) { g_object_unref(kept); });
    locked->paste(plainText, [held, plainText, inFlight = std::move(inFlight)] {
      webkit_web_view_execute_editing_command(
          held.get(),
          plainText ? WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT : WEBKIT_EDITING_COMMAND_PASTE);
    });
    return true;
  });
}

EditorViewServices::~EditorViewServices() { bridge_.setPasteHandler({}); }

}  // namespace kestrow::editor::ui
