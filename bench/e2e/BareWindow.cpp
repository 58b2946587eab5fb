// The start-up floor the end-to-end benchmark compares the program against: a bare GTK 4 window
// with one WebKit view showing a note's text, and nothing else. It prints "drawn <ms>" on
// standard output once the page has painted the text (two animation frames after the text is
// in the document, the same test the editor page uses), counted from the process's start.
//
//   bare-window NOTE_FILE [--quit]
#include <cstdio>
#include <cstring>
#include <string>

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

gint64 startedAt = 0;
bool quitWhenDrawn = false;

std::string escapedHtml(const char* text, gsize length) {
  std::string out;
  out.reserve(length + length / 16);
  for (gsize i = 0; i < length; ++i) {
    switch (text[i]) {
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
        out += text[i];
    }
  }
  return out;
}

void onDrawn(WebKitUserContentManager*, JSCValue*, gpointer application) {
  std::printf("drawn %.1f\n", static_cast<double>(g_get_monotonic_time() - startedAt) / 1000.0);
  std::fflush(stdout);
  if (quitWhenDrawn) g_application_quit(G_APPLICATION(application));
}

void onActivate(GtkApplication* application, gpointer path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(static_cast<const char*>(path), &contents, &length, &error)) {
    std::fprintf(stderr, "bare-window: %s\n", error->message);
    g_error_free(error);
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
  const std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:16px;"
      "font:14px monospace}pre{white-space:pre-wrap;margin:0}</style></head><body><pre>" +
      escapedHtml(contents, length) +
      "</pre><script>requestAnimationFrame(()=>requestAnimationFrame(()=>"
      "window.webkit.messageHandlers.drawn.postMessage(document.body.textContent.length)));"
      "</script></body></html>";
  g_free(contents);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "file:///");
  gtk_window_set_child(GTK_WINDOW(window), view);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  startedAt = g_get_monotonic_time();
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare-window NOTE_FILE [--quit]\n");
    return 2;
  }
  quitWhenDrawn = argc > 2 && std::strcmp(argv[2], "--quit") == 0;
  GtkApplication* application =
      gtk_application_new("com.norv.Kestrow.BareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(onActivate), argv[1]);
  char* programOnly[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, programOnly);
  g_object_unref(application);
  return status;
}
