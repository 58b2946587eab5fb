#include "app/shell/linux/WebKitPDFWebView.h"

#include <utility>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"

namespace kestrow::platform {

namespace {

// The page's address when loaded as a string without a base address.
constexpr const char* pageAddress = "about:blank";

const char* terminationReason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated";
  }
  return "ended";
}

// Whether the recently used files list `uri`. Looked up rather than asked with has_item, which
// fails an assertion while the list has never been read (no list file yet: a new user).
bool recentlyUsed(GtkRecentManager* recent, const char* uri) {
  GtkRecentInfo* info = gtk_recent_manager_lookup_item(recent, uri, nullptr);
  if (info == nullptr) return false;
  gtk_recent_info_unref(info);
  return true;
}

// The file printer adds what it wrote to the recently used files, once it has looked the file
// up (asynchronously); a temporary file of ours has no place there. The entry is removed when
// it shows up, or at once when it is there already; the watch ends after a minute regardless.
void forgetRecentFile(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  if (recentlyUsed(recent, uri)) {
    (void)gtk_recent_manager_remove_item(recent, uri, nullptr);
    g_free(uri);
    return;
  }
  struct Watch {
    std::string uri;
    gulong handler = 0;
    guint timeout = 0;
  };
  auto* watch = new Watch{.uri = uri};
  g_free(uri);
  watch->handler = g_signal_connect(
      recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
        auto* current = static_cast<Watch*>(data);
        if (!recentlyUsed(manager, current->uri.c_str())) return;
        (void)gtk_recent_manager_remove_item(manager, current->uri.c_str(), nullptr);
        g_signal_handler_disconnect(manager, current->handler);
        if (current->timeout != 0) g_source_remove(current->timeout);
        delete current;
      }),
      watch);
  watch->timeout = g_timeout_add_seconds(
      60,
      +[](gpointer data) -> gboolean {
        auto* current = static_cast<Watch*>(data);
        current->timeout = 0;
        g_signal_handler_disconnect(gtk_recent_manager_get_default(), current->handler);
        delete current;
        return G_SOURCE_REMOVE;
      },
      watch);
}

}  // namespace

// The print under way: its operation, the private folder it writes into and the task waiting.
struct WebKitPDFWebView::PendingPrint {
  WebKitPrintOperation* operation = nullptr;
  std::filesystem::path folder;
  std::filesystem::path file;
  std::optional<kf::StreamSender<std::optional<std::string>>> done;
  PendingPrint() = default;
  PendingPrint(const PendingPrint&) = delete;
  PendingPrint& operator=(const PendingPrint&) = delete;
  ~PendingPrint() {
    if (operation != nullptr) g_object_unref(operation);
    if (!file.empty()) forgetRecentFile(file);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

struct WebKitPDFWebView::Signals {
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPDFWebView*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    // WebKit ends a failed load with "finished" too; the failure was reported already.
    if (std::exchange(self->loadFailed_, false)) return;
    self->delegate_.pageLoadFinished();
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                             gpointer data) {
    auto* self = static_cast<WebKitPDFWebView*>(data);
    self->loadFailed_ = true;
    self->delegate_.pageLoadFailed(error != nullptr ? error->message : "the page did not load");
    return TRUE;
  }

  static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                gpointer data) {
    auto* self = static_cast<WebKitPDFWebView*>(data);
    self->terminated_ = true;
    const std::string why = terminationReason(reason);
    self->printEnded("the web process " + why);
    self->delegate_.webProcessTerminated(why);
  }

  // Only the page itself may load: links, redirects and new windows are refused.
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && g_strcmp0(uri, pageAddress) == 0) return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void printFinished(WebKitPrintOperation*, gpointer data) {
    static_cast<WebKitPDFWebView*>(data)->printEnded(std::nullopt);
  }

  static void printFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    static_cast<WebKitPDFWebView*>(data)->printEnded(error != nullptr ? error->message
                                                                      : "printing failed");
  }
};

WebKitPDFWebView::WebKitPDFWebView(shell::PDFWebViewDelegate& delegate) : delegate_(delegate) {
  kf::assertMain();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_auto_load_images(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Nothing of the page is kept: no cache, no cookies, no website data.
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                       "network-session", session, nullptr));
  g_object_ref_sink(view_);
  g_object_unref(settings);
  g_object_unref(session);
  // The size pages are laid out for before printing paginates them.
  gtk_widget_set_size_request(GTK_WIDGET(view_), 800, 600);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::processTerminated), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
}

void WebKitPDFWebView::dropPrint() {
  if (print_ && print_->operation != nullptr) {
    g_signal_handlers_disconnect_matched(print_->operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                         nullptr, this);
  }
  print_.reset();
}

WebKitPDFWebView::~WebKitPDFWebView() {
  dropPrint();
  g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  g_object_unref(view_);
}

shell::PDFWebViewFactory WebKitPDFWebView::factory() {
  return [](shell::PDFWebViewDelegate& delegate) {
    return std::make_unique<WebKitPDFWebView>(delegate);
  };
}

void WebKitPDFWebView::loadHTML(const std::string& page) {
  loadFailed_ = false;
  if (terminated_) {
    delegate_.pageLoadFailed("the web process has ended");
    return;
  }
  webkit_web_view_load_html(view_, page.c_str(), nullptr);
}

kf::Task<kf::Expected<std::string, std::string>> WebKitPDFWebView::createPDF() {
  if (terminated_) co_return kf::unexpected(std::string("the web process has ended"));
  // One left by a render whose task went.
  dropPrint();
  GError* error = nullptr;
  // A folder only this user can enter, for a file only this user can read.
  gchar* folder = g_dir_make_tmp("kestrow-pdf-XXXXXX", &error);
  if (folder == nullptr) {
    std::string message = error != nullptr ? error->message : "no temporary folder";
    g_clear_error(&error);
    co_return kf::unexpected(std::move(message));
  }
  auto [results, sender] = kf::makeStream<std::optional<std::string>>();
  print_ = std::make_unique<PendingPrint>();
  print_->folder = folder;
  print_->file = print_->folder / "note.pdf";
  print_->done = sender;
  g_free(folder);
  {
    const int fd = g_open(print_->file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) close(fd);
  }

  gchar* uri = g_filename_to_uri(print_->file.c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* page = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new(gtk_paper_size_get_default());
  gtk_page_setup_set_paper_size_and_default_margins(page, paper);
  gtk_paper_size_free(paper);

  print_->operation = webkit_print_operation_new(view_);
  webkit_print_operation_set_print_settings(print_->operation, settings);
  webkit_print_operation_set_page_setup(print_->operation, page);
  g_object_unref(settings);
  g_object_unref(page);
  g_signal_connect(print_->operation, "finished", G_CALLBACK(Signals::printFinished), this);
  g_signal_connect(print_->operation, "failed", G_CALLBACK(Signals::printFailed), this);
  webkit_print_operation_print(print_->operation);

  const auto outcome = co_await results.next();
  const auto file = print_ ? print_->file : std::filesystem::path();
  kf::Expected<std::string, std::string> result = kf::unexpected(std::string("printing stopped"));
  if (outcome && *outcome) {
    result = kf::unexpected(std::move(**outcome));
  } else if (outcome && !file.empty()) {
    auto bytes = kf::readFile(file);
    if (!bytes) {
      result = kf::unexpected(bytes.error().message);
    } else if (bytes->rfind("%PDF", 0) != 0) {
      result = kf::unexpected(std::string("the printer wrote no PDF"));
    } else {
      result = std::move(*bytes);
    }
  }
  dropPrint();
  co_return result;
}

void WebKitPDFWebView::printEnded(std::optional<std::string> failure) {
  if (!print_) return;
  // "failed" is followed by "finished": only the first report counts.
  if (print_->operation != nullptr) {
    g_signal_handlers_disconnect_matched(print_->operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                         nullptr, this);
    g_clear_object(&print_->operation);
  }
  // A render whose task went no longer waits: nothing is left to read.
  if (!print_->done || !print_->done->send(std::move(failure))) dropPrint();
}

}  // namespace kestrow::platform
