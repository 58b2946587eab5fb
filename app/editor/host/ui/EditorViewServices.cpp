#include "app/editor/host/ui/EditorViewServices.h"

#include <string>
#include <vector>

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
        const auto languages = platform::spellCheckLanguages(
            shortcuts::appUserDefaults(), platform::installedSpellingDictionaries());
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

namespace {

// A link dragged out of a browser also offers a URI list; it stays the web view's text drop.
bool isBrowserLinkDrag(GdkContentFormats* formats) {
  return gdk_content_formats_contain_mime_type(formats, "_NETSCAPE_URL") ||
         gdk_content_formats_contain_mime_type(formats, "text/x-moz-url");
}

gboolean acceptFileDrop(GtkDropTarget*, GdkDrop* drop, gpointer) {
  GdkContentFormats* formats = gdk_drop_get_formats(drop);
  if (isBrowserLinkDrag(formats)) return FALSE;
  return gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST) ||
         gdk_content_formats_contain_mime_type(formats, "text/uri-list");
}

// The URLs of the dropped files that are on this machine; other locations are no files to copy.
std::vector<std::string> localFileURLs(const GValue* value) {
  std::vector<std::string> urls;
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return urls;
  for (GSList* item = static_cast<GSList*>(g_value_get_boxed(value)); item != nullptr;
       item = item->next) {
    GFile* file = G_FILE(item->data);
    char* path = g_file_get_path(file);
    if (path == nullptr) continue;
    g_free(path);
    char* uri = g_file_get_uri(file);
    urls.emplace_back(uri);
    g_free(uri);
  }
  return urls;
}

// Hands the dropped files to the page, which stores them as it stores files it receives itself.
gboolean dropFiles(GtkDropTarget* target, const GValue* value, double x, double y,
                   gpointer bridge) {
  const std::vector<std::string> urls = localFileURLs(value);
  if (urls.empty()) return FALSE;
  GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
  // The drop point is in widget pixels; the page measures in CSS pixels of its zoom.
  const double zoom =
      WEBKIT_IS_WEB_VIEW(view) ? webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) : 1.0;
  const double scale = zoom > 0 ? zoom : 1.0;
  static_cast<EditorBridge*>(bridge)->outbound().dropFiles(urls, x / scale, y / scale);
  return TRUE;
}

}  // namespace

void EditorViewServices::installFileDrop(WebKitWebView* view) {
  // Ahead of the web view's own drop handling, which would insert the files' URLs as text.
  fileDrop_ = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(fileDrop_), GTK_PHASE_CAPTURE);
  g_signal_connect(fileDrop_, "accept", G_CALLBACK(acceptFileDrop), nullptr);
  g_signal_connect(fileDrop_, "drop", G_CALLBACK(dropFiles), &bridge_);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(fileDrop_));
  fileDropView_ = GTK_WIDGET(view);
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
  installFileDrop(view);
}

EditorViewServices::~EditorViewServices() {
  bridge_.setPasteHandler({});
  // The view may outlive this object: its drop target must not call into it.
  if (fileDrop_ != nullptr) {
    g_signal_handlers_disconnect_by_data(fileDrop_, &bridge_);
    gtk_widget_remove_controller(fileDropView_, GTK_EVENT_CONTROLLER(fileDrop_));
  }
}

}  // namespace kestrow::editor::ui
