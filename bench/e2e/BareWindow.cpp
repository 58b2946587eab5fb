// The floors the end-to-end benchmark compares the program against: a bare GTK 4 window with one
// WebKit view, and nothing else.
//
//   bare-window NOTE_FILE [--quit]
//   bare-window NOTE_FILE --edit EDITOR_PAGE
//
// The first form shows the note's text and prints "drawn <ms>" on standard output once the page
// has painted it (two animation frames after the text is in the document, the same test the
// editor page uses), counted from the process's start: the start-up floor.
//
// With --edit the view holds the program's own editor page (EDITOR_PAGE, its editor.html) with
// the note loaded, and no native side behind it: the page's messages are taken as strings and
// dropped, but for a line "edited" printed as each text change arrives. Keys typed there cost
// the main thread what the toolkit does for a key (the X event, the key's hand-over to the web
// process, the page's messages over the process boundary, the frames the view asks for) and
// nothing of the program's: the typing floor. Lines on standard input place the caret:
// "find <text>" selects the first match of <text>, as the editor's find bar would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

gint64 startedAt = 0;
bool quitWhenDrawn = false;

std::string escapedHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct EditSession {
  WebKitWebView* view = nullptr;
  std::string note;
  bool loaded = false;
};

// Runs `body` as the body of a function in the page, with `text` as its argument of that name:
// handed over as a value, so no text needs quoting into the script.
void callWithText(WebKitWebView* view, const char* body, std::string_view text) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "text",
                              g_variant_new_take_string(g_strndup(text.data(), text.size())));
  webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page's messages, as the program takes them: each one's JSON text.
void onPageMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto& session = *static_cast<EditSession*>(data);
  gchar* message = jsc_value_to_string(value);
  const std::string_view text = message ? message : "";
  if (text.find("\"type\":\"textChanged\"") != std::string_view::npos) {
    std::printf("edited\n");
    std::fflush(stdout);
  } else if (!session.loaded && text.find("\"type\":\"editorReady\"") != std::string_view::npos) {
    session.loaded = true;
    callWithText(session.view,
                 "window.editor.loadDocument({text, ranges: [{anchor: 0, head: 0}], mainIndex: 0,"
                 " scrollY: 0});"
                 "requestAnimationFrame(() => requestAnimationFrame(() => "
                 "window.webkit.messageHandlers.drawn.postMessage(0)));",
                 session.note);
    session.note.clear();
    session.note.shrink_to_fit();
  }
  g_free(message);
}

gboolean onCommand(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& session = *static_cast<EditSession*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  std::string_view command(line, length);
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) {
    command.remove_suffix(1);
  }
  constexpr std::string_view find = "find ";
  if (command.starts_with(find)) {
    // Stepping to a match scrolls it only into view, often to the view's last line, where
    // every line typed would scroll the view again; asked once more, the query centres the
    // selected match, as the program's find bar leaves its editor.
    callWithText(session.view,
                 "window.editor.setFindQuery({query: text}); window.editor.findNextMatch();"
                 " window.editor.findPreviousMatch(); window.editor.setFindQuery({query: text});"
                 " window.editor.setFindQuery({query: \"\"});",
                 command.substr(find.size()));
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

// The whole of the file at `path`, or none (said on standard error).
std::optional<std::string> fileContents(const char* path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &contents, &length, &error)) {
    std::fprintf(stderr, "bare-window: %s\n", error->message);
    g_error_free(error);
    return std::nullopt;
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

void onDrawn(WebKitUserContentManager*, JSCValue*, gpointer application) {
  std::printf("drawn %.1f\n", static_cast<double>(g_get_monotonic_time() - startedAt) / 1000.0);
  std::fflush(stdout);
  if (quitWhenDrawn) g_application_quit(G_APPLICATION(application));
}

const char* notePath = nullptr;
const char* editorPage = nullptr;

// The editor page in the view, `note` loaded into it once the page says it is ready.
void showEditorPage(GtkWidget* view, WebKitUserContentManager* manager, std::string note) {
  std::optional<std::string> page = fileContents(editorPage);
  if (!page) std::exit(1);
  // The page's policy names the program's own scheme; here its files come from the folder.
  std::string& html = *page;
  const std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
  if (policy != std::string::npos) html.erase(policy, html.find('>', policy) + 1 - policy);
  auto* session = new EditSession{.view = WEBKIT_WEB_VIEW(view), .note = std::move(note)};
  webkit_user_content_manager_register_script_message_handler(manager, "bridge", nullptr);
  g_signal_connect(manager, "script-message-received::bridge", G_CALLBACK(onPageMessage), session);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN, onCommand, session);
  gchar* folder = g_path_get_dirname(editorPage);
  gchar* base = g_filename_to_uri(folder, nullptr, nullptr);
  const std::string baseUri = std::string(base) + "/";
  g_free(base);
  g_free(folder);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), baseUri.c_str());
  gtk_widget_grab_focus(view);
}

void onActivate(GtkApplication* application, gpointer) {
  std::optional<std::string> note = fileContents(notePath);
  if (!note) {
    g_application_quit(G_APPLICATION(application));
    return;
  }
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new();
  WebKitUserContentManager* manager =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  webkit_user_content_manager_register_script_message_handler(manager, "drawn", nullptr);
  g_signal_connect(manager, "script-message-received::drawn", G_CALLBACK(onDrawn), application);
  gtk_window_set_child(GTK_WINDOW(window), view);
  if (editorPage != nullptr) {
    showEditorPage(view, manager, std::move(*note));
    gtk_window_present(GTK_WINDOW(window));
    return;
  }
  const std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:16px;"
      "font:14px monospace}pre{white-space:pre-wrap;margin:0}</style></head><body><pre>" +
      escapedHtml(*note) +
      "</pre><script>requestAnimationFrame(()=>requestAnimationFrame(()=>"
      "window.webkit.messageHandlers.drawn.postMessage(document.body.textContent.length)));"
      "</script></body></html>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "file:///");
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  startedAt = g_get_monotonic_time();
  if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--edit") == 0 && argc < 4)) {
    std::fprintf(stderr, "usage: bare-window NOTE_FILE [--quit | --edit EDITOR_PAGE]\n");
    return 2;
  }
  notePath = argv[1];
  quitWhenDrawn = argc > 2 && std::strcmp(argv[2], "--quit") == 0;
  if (argc > 3 && std::strcmp(argv[2], "--edit") == 0) editorPage = argv[3];
  GtkApplication* application =
      gtk_application_new("com.norv.Kestrow.BareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(onActivate), nullptr);
  char* programOnly[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, programOnly);
  g_object_unref(application);
  return status;
}
