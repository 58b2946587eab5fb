#include "app/editor/bridge/ui/EditorBridge.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/base/Exec.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

namespace kestrow::editor {

namespace {

const kf::Logger& bridgeLog() {
  static const kf::Logger log("EditorBridge");
  return log;
}

constexpr std::string_view pageFolderName = "EditorWeb";
constexpr std::string_view pageName = "editor";
constexpr std::string_view pagePrefix = "kestrow-editor://page/";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Schemes an activated link may open outside, in the user's own applications.
bool opensOutside(std::string_view uri) {
  for (const std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() > scheme.size() &&
        g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

const char* mimeTypeFor(std::string_view name) {
  if (name.ends_with(".html")) return "text/html";
  if (name.ends_with(".js")) return "text/javascript";
  if (name.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

// Serves the page's own files, and nothing else: a plain file name directly in the page folder.
void servePageFile(WebKitURISchemeRequest* request, gpointer folderData) {
  const auto& folder = *static_cast<const std::filesystem::path*>(folderData);
  const std::string_view host = webkit_uri_scheme_request_get_uri(request);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  std::string name(path.substr(path.empty() ? 0 : 1));
  const bool plainName = startsWith(host, pagePrefix) && !name.empty() && name[0] != '.' &&
                         name.find_first_of("/\\") == std::string::npos;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!plainName || !g_file_get_contents((folder / name).c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new_take(contents, length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mimeTypeFor(name));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void openInBrowser(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The executor's way into the page. The bridge clears `view` before the view goes away; a
// pending evaluation still completes through WebKit's callback.
class WebViewPageChannel : public PageChannel {
 public:
  explicit WebViewPageChannel(WebKitWebView* view) : view_(view) {}
  void release() { view_ = nullptr; }

  void evaluate(const std::string& script, EvaluationCompletion completion) override {
    if (!view_) {
      if (completion) completion(kf::unexpected(std::string("the web view is gone")));
      return;
    }
    auto* held = new EvaluationCompletion(std::move(completion));
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<EvaluationCompletion> done(static_cast<EvaluationCompletion*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          EvaluationResult outcome = std::optional<kf::Json>();
          if (!value) {
            outcome = kf::unexpected(std::string(error ? error->message : "evaluation failed"));
            if (error) g_error_free(error);
          } else {
            if (!jsc_value_is_undefined(value)) {
              gchar* json = jsc_value_to_json(value, 0);
              if (json) {
                if (auto parsed = kf::parseJson(json)) outcome = std::optional(std::move(*parsed));
                g_free(json);
              }
            }
            g_object_unref(value);
          }
          if (*done) (*done)(std::move(outcome));
        },
        held);
  }

 private:
  WebKitWebView* view_;
};

struct EditorBridge::Signals {
  static void messageReceived(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* bridge = static_cast<EditorBridge*>(data);
    if (!bridge->showsPage_) return;
    // The page posts each message as its JSON text (see post() in web/editor/src/editor.js).
    gchar* json =
        jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    bridge->handleInbound(json ? std::string_view(json) : std::string_view("null"));
    g_free(json);
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer data) {
    auto* bridge = static_cast<EditorBridge*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && startsWith(uri, pagePrefix)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        opensOutside(uri) && bridge->linkOpener_) {
      bridge->linkOpener_(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean contextMenu(WebKitWebView*, WebKitContextMenu*, gpointer) { return TRUE; }

  static void uriChanged(WebKitWebView*, GParamSpec*, gpointer data) {
    auto* bridge = static_cast<EditorBridge*>(data);
    bridge->showsPage_ = bridge->readShowsPage();
  }

  static void processTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer data) {
    auto* bridge = static_cast<EditorBridge*>(data);
    bridgeLog().error("editor web process terminated (reason {}); reloading the page",
                      static_cast<int>(reason));
    if (!bridge->hasLoadedBundle_) return;
    // The new page counts its keys from zero.
    bridge->keysForwarded_ = 0;
    webkit_web_view_load_uri(view, std::string(pageURI).c_str());
    if (bridge->terminatedHandler_) bridge->terminatedHandler_();
  }

  static gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint,
                             GdkModifierType state, gpointer data) {
    auto* bridge = static_cast<EditorBridge*>(data);
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (bridge->isKeyComingBack(event)) return FALSE;
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    bool paste = false;
    if (control && (keyval == GDK_KEY_v || keyval == GDK_KEY_V) && bridge->pasteHandler_) {
      // The claim counts until the handler lets go of it; one it does not keep ends here.
      ++*bridge->pastesInFlight_;
      std::shared_ptr<const void> inFlight(
          nullptr, [count = bridge->pastesInFlight_](const void*) { --*count; });
      paste = bridge->pasteHandler_((state & GDK_SHIFT_MASK) != 0, std::move(inFlight));
    }
    // Every other key goes on to the page, which counts the keys it receives.
    if (paste) return TRUE;
    ++bridge->keysForwarded_;
    bridge->rememberKeyLetThrough(event);
    return FALSE;
  }
};

namespace {

// The web views' one session, its website data and caches inside the application's own folders
// (WebKit's default would make second, lower-case ones named after the program). Kept for the
// life of the process.
WebKitNetworkSession* editorNetworkSession() {
  static WebKitNetworkSession* session = [] {
    const std::string data = (kf::applicationSupportFolder() / "WebKit").string();
    const std::string cache = (kf::cacheFolder() / "WebKit").string();
    return webkit_network_session_new(data.c_str(), cache.c_str());
  }();
  return session;
}

// The web view reads a key's editing commands (Backspace, the arrows, Ctrl+C...) from the key
// bindings of a text view of its own, one of its children that is never shown: it hands every
// key press to that view and collects the binding signals the view emits. An editable view also
// puts each typed letter and Return into its own text buffer, through its input method, and its
// accessible object announces the insertion: a copy of everything typed, growing for the life
// of the window, and a text-changed message on the accessibility bus for every key. A view that
// is not editable inserts nothing and emits the same binding signals, so the commands read are
// the same.
void stopKeyBindingViewsStoringText(WebKitWebView* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_TEXT_VIEW(child)) gtk_text_view_set_editable(GTK_TEXT_VIEW(child), FALSE);
  }
}

WebKitWebView* makeWebView(const std::filesystem::path& pageFolder) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, std::string(EditorBridge::pageScheme).c_str(), servePageFile,
      new std::filesystem::path(pageFolder),
      [](gpointer folder) { delete static_cast<std::filesystem::path*>(folder); });
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context),
      std::string(EditorBridge::pageScheme).c_str());
  webkit_web_context_set_spell_checking_enabled(context, FALSE);

  WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(contentManager, "bridge", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", editorNetworkSession(),
      "user-content-manager", contentManager, "settings", settings, nullptr));
  g_object_ref_sink(view);
  g_object_unref(settings);
  g_object_unref(contentManager);
  g_object_unref(context);

  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Note editor",
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Kestrow markup editor", -1);
  stopKeyBindingViewsStoringText(view);
  return view;
}

// Where the pointer last moved over the view, which of its buttons were held, and where the
// view itself then lay.
struct PointerAtRest {
  bool known = false;
  double x = 0;
  double y = 0;
  GdkModifierType buttons{};
  graphene_rect_t viewBounds{};
};

constexpr auto pointerButtons = static_cast<GdkModifierType>(
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// GTK makes up a pointer move, with no time stamp, after every layout of the window, so that
// the widget under a resting pointer learns what now lies under it. When the view has neither
// moved nor changed size, the page under the pointer is the same (the page tracks its own
// layouts), but the page takes any pointer move as the user's and fades its overlay scroll bar
// in: with the pointer resting over the editor, every key whose row the rendered pane lays out
// would flash that scroll bar and draw the whole window again. Such moves stop here. A made-up
// move carries the keyboard's modifiers of the moment, so a layout while Ctrl or Shift is held
// (a paste, a capital, Shift+Return), or the first one after its release, differs from the
// last move only in them. The page reads modifiers from key presses and clicks only, so of the
// move's state only the pointer's buttons count.
gboolean stopRestingPointerMove(GtkEventControllerLegacy* controller, GdkEvent* event,
                                gpointer data) {
  if (gdk_event_get_event_type(event) != GDK_MOTION_NOTIFY) return FALSE;
  double x = 0;
  double y = 0;
  if (!gdk_event_get_position(event, &x, &y)) return FALSE;
  GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  GtkNative* native = gtk_widget_get_native(view);
  graphene_rect_t bounds{};
  if (!native || !gtk_widget_compute_bounds(view, GTK_WIDGET(native), &bounds)) return FALSE;
  auto& last = *static_cast<PointerAtRest*>(data);
  const auto buttons =
      static_cast<GdkModifierType>(gdk_event_get_modifier_state(event) & pointerButtons);
  const bool unchanged = last.known && x == last.x && y == last.y && buttons == last.buttons &&
                         graphene_rect_equal(&bounds, &last.viewBounds);
  last = PointerAtRest{true, x, y, buttons, bounds};
  return unchanged && gdk_event_get_time(event) == GDK_CURRENT_TIME;
}

// Once the pointer has left the view (for a menu or popover opened under it, say), the move GTK
// makes up when it comes back is the page's news, wherever it lands.
void forgetRestingPointer(GtkEventControllerMotion*, gpointer data) {
  static_cast<PointerAtRest*>(data)->known = false;
}

// WebKit reads the editing commands of each key press from a text view of its own, hidden
// inside the web view, to which it hands every key before the page sees it. That text view is
// not editable, so it takes Tab and Shift+Tab for "move-focus", and the window moves the focus
// on from the web view into that text view, where the next keys are lost: even when the page
// takes the key, as the editor's indentation does. Its moves are stopped, and it is kept out of
// the focus chain, so that no focus move of the window lands in it.
void keepKeyTranslationInPlace(GtkWidget* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_TEXT_VIEW(child)) continue;
    gtk_widget_set_can_focus(child, FALSE);
    g_signal_connect(child, "move-focus",
                     G_CALLBACK(+[](GtkWidget* widget, GtkDirectionType, gpointer) {
                       g_signal_stop_emission_by_name(widget, "move-focus");
                     }),
                     nullptr);
  }
}

// That same text view answers the Menu key and Shift+F10 with its own context menu: the editing
// items of an empty, read-only view, all of them off, at the window's corner. Its menu is turned
// off so the keys reach the page, which opens the editor's own menu at the caret.
void keepKeyBindingViewMenuClosed(GtkWidget* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_TEXT_VIEW(child)) gtk_widget_action_set_enabled(child, "menu.popup", FALSE);
  }
}

std::pair<kf::Stream<InboundMessage>, kf::StreamSender<InboundMessage>> inboundPair() {
  return kf::makeStream<InboundMessage>();
}

}  // namespace

EditorBridge::EditorBridge()
    : webView_((kf::assertMain(), makeWebView(kf::resourcesFolder() / pageFolderName))),
      channel_(std::make_shared<WebViewPageChannel>(webView_)),
      jsExecutor_(channel_),
      outbound_(jsExecutor_),
      inboundContinuation_([this] {
        auto [stream, sender] = inboundPair();
        inboundStream_.emplace(std::move(stream));
        return std::move(sender);
      }()),
      inbound_(&jsExecutor_,
               [this](const InboundMessage& message) { inboundContinuation_.send(message); }),
      linkOpener_(openInBrowser) {
  g_signal_connect(webkit_web_view_get_user_content_manager(webView_),
                   "script-message-received::bridge", G_CALLBACK(Signals::messageReceived), this);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(webView_, "context-menu", G_CALLBACK(Signals::contextMenu), this);
  g_signal_connect(webView_, "notify::uri", G_CALLBACK(Signals::uriChanged), this);
  showsPage_ = readShowsPage();
  g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(Signals::processTerminated),
                   this);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(Signals::keyPressed), this);
  gtk_widget_add_controller(GTK_WIDGET(webView_), keys);
  keepKeyTranslationInPlace(GTK_WIDGET(webView_));
  keepKeyBindingViewMenuClosed(GTK_WIDGET(webView_));
  // The view owns where the pointer last rested: its controllers go before it.
  auto* rest = new PointerAtRest;
  g_object_set_data_full(G_OBJECT(webView_), "kestrow-pointer-at-rest", rest,
                         [](gpointer data) { delete static_cast<PointerAtRest*>(data); });
  GtkEventController* pointer = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(pointer, GTK_PHASE_CAPTURE);
  g_signal_connect(pointer, "event", G_CALLBACK(stopRestingPointerMove), rest);
  gtk_widget_add_controller(GTK_WIDGET(webView_), pointer);
  GtkEventController* crossing = gtk_event_controller_motion_new();
  g_signal_connect(crossing, "leave", G_CALLBACK(forgetRestingPointer), rest);
  gtk_widget_add_controller(GTK_WIDGET(webView_), crossing);
}

EditorBridge::~EditorBridge() {
  inboundContinuation_.finish();
  channel_->release();
  // The view may live on in its window: nothing of it may reach this bridge any more.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webView_), this);
  g_signal_handlers_disconnect_by_data(webView_, this);
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(webView_));
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
    g_signal_handlers_disconnect_by_data(controller, this);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  g_object_unref(webView_);
  for (GdkEvent* event : keysLetThrough_) gdk_event_unref(event);
}

bool EditorBridge::isKeyComingBack(GdkEvent* event) const {
  // Identity is safe: each remembered event is held, so no later event can take its address.
  return event != nullptr &&
         std::find(keysLetThrough_.begin(), keysLetThrough_.end(), event) != keysLetThrough_.end();
}

void EditorBridge::rememberKeyLetThrough(GdkEvent* event) {
  // More than a handful: WebKit hands the page one key at a time, so on a busy machine a burst
  // of typing is let through well before the first key comes back.
  constexpr size_t keysRemembered = 64;
  if (event == nullptr) return;
  keysLetThrough_.push_back(gdk_event_ref(event));
  if (keysLetThrough_.size() > keysRemembered) {
    gdk_event_unref(keysLetThrough_.front());
    keysLetThrough_.pop_front();
  }
}

GtkWidget* EditorBridge::widget() const { return GTK_WIDGET(webView_); }

kf::Stream<InboundMessage> EditorBridge::takeInboundStream() {
  auto stream = std::move(inboundStream_.value());
  inboundStream_.reset();
  return stream;
}

void EditorBridge::setPasteHandler(PasteHandler handler) { pasteHandler_ = std::move(handler); }
void EditorBridge::setLinkOpener(std::function<void(const std::string&)> opener) {
  linkOpener_ = std::move(opener);
}
void EditorBridge::setWebProcessTerminatedHandler(std::function<void()> handler) {
  terminatedHandler_ = std::move(handler);
}

void EditorBridge::loadBundle() {
  kf::assertMain();
  if (hasLoadedBundle_) return;
  const auto page = kf::resourcesFolder() / pageFolderName / (std::string(pageName) + ".html");
  std::error_code error;
  if (!std::filesystem::is_regular_file(page, error)) {
    bridgeLog().error("editor bundle missing: Resources/{}/{}.html", kf::pub(pageFolderName),
                      kf::pub(pageName));
    return;
  }
  webkit_web_view_load_uri(webView_, std::string(pageURI).c_str());
  hasLoadedBundle_ = true;
}

bool EditorBridge::readShowsPage() const {
  const char* uri = webkit_web_view_get_uri(webView_);
  return uri && startsWith(uri, pagePrefix);
}

void EditorBridge::handleInbound(std::string_view bodyJson) { inbound_.handleInbound(bodyJson); }

// The flush ends after every job of normal priority, so after the consumers of the page's
// edit messages, but before the frame clock's layout and drawing (GDK_PRIORITY_REDRAW): frames
// that take longer than their interval are due again at once, and would hold off any lower
// priority for as long as they come (a loaded machine, a long glide).
constexpr int flushEndPriority = G_PRIORITY_HIGH_IDLE + 10;
static_assert(G_PRIORITY_DEFAULT < flushEndPriority && flushEndPriority < GDK_PRIORITY_REDRAW);

// One flush's end: the page's answer or the timeout, whichever comes first.
struct PageFlush {
  std::function<void()> done;
  guint timeout = 0;
  // Keys handed on when the flush began, and the most the page had received at its last answer.
  int64_t keys = 0;
  // The bridge's count of pastes in flight, for the timeout's message.
  std::shared_ptr<const std::atomic<int64_t>> pastes;
  double received = -1;
  gint64 receivedSince = 0;

  void finish() {
    if (!done) return;
    if (timeout != 0) g_source_remove(timeout);
    timeout = 0;
    std::exchange(done, {})();
  }
};

void EditorBridge::flushPageInput(std::function<void()> done, double timeoutSeconds) {
  kf::assertMain();
  auto flush = std::make_shared<PageFlush>();
  flush->done = std::move(done);
  flush->pastes = pastesInFlight_;
  if (!jsExecutor_.isReady()) {
    kf::postToMain([flush] { flush->finish(); });
    return;
  }
  flush->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0.0, timeoutSeconds) * 1000),
      [](gpointer data) -> gboolean {
        auto& pending = *static_cast<std::shared_ptr<PageFlush>*>(data);
        pending->timeout = 0;
        bridgeLog().error(
            "the editor page did not hand over its input in time ({} of {} keys, {} pastes "
            "reading the clipboard); changes typed just before closing may be missing",
            pending->received, pending->keys, pending->pastes->load());
        pending->finish();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PageFlush>(flush),
      [](gpointer data) { delete static_cast<std::shared_ptr<PageFlush>*>(data); });
  flush->keys = keysForwarded_;
  askPageForInput(flush, keysForwarded_);
}

void EditorBridge::askPageForInput(const std::shared_ptr<PageFlush>& flush, int64_t keys) {
  // WebKit hands keys to the page one at a time, so keys pressed just before may not have
  // reached it yet: the page answers with the number of keys it has received, and is asked
  // again until it has all of them, or until that number has not moved for a while (a key the
  // toolkit handed on may reach the page as none, or as part of a shortcut it took back). It
  // answers after posting every edit it holds, and the answer comes back behind those
  // messages. Their consumers run as posted main-thread jobs, so the flush ends once the loop
  // has nothing of normal priority left to run (`flushEndPriority`). Only the call's answer is
  // read: the question is the one whose posted answer is smallest (a line snapshot would carry the
  // whole note, which both sides would copy through JSON at every close and quit). A paste the
  // handler claimed reads the clipboard first: only an answer to a question asked while no paste
  // was in flight comes behind every paste handed on.
  constexpr gint64 settledMicroseconds = 150'000;
  std::weak_ptr<WebViewPageChannel> channel = channel_;
  outbound_.queryEditorState(
      "flush" + std::to_string(++flushRequests_), EditorStateKind::themeMeta, std::nullopt,
      std::nullopt,
      [this, flush, keys, channel, pastes = pastesInFlight_,
       pastingWhenAsked = pastesInFlight_->load() > 0](const BridgeJSCallResult& result) {
        if (!flush->done) return;
        const kf::Json* answer = result && *result ? &**result : nullptr;
        std::optional<double> received;
        if (answer && answer->ifInteger()) received = static_cast<double>(*answer->ifInteger());
        if (answer && answer->ifDouble()) received = *answer->ifDouble();
        const gint64 now = g_get_monotonic_time();
        if (received && *received != flush->received) {
          flush->received = *received;
          flush->receivedSince = now;
        }
        const bool caughtUp = !received || *received >= static_cast<double>(keys) ||
                              now - flush->receivedSince >= settledMicroseconds;
        if (channel.lock() && (!caughtUp || pastingWhenAsked || pastes->load() > 0)) {
          g_timeout_add_full(
              G_PRIORITY_DEFAULT, 50,
              [](gpointer data) -> gboolean {
                auto& retry = *static_cast<std::function<void()>*>(data);
                retry();
                return G_SOURCE_REMOVE;
              },
              new std::function<void()>([this, flush, keys, channel] {
                if (channel.lock() && flush->done) askPageForInput(flush, keys);
              }),
              [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
          return;
        }
        g_idle_add_full(
            flushEndPriority,
            [](gpointer data) -> gboolean {
              (*static_cast<std::shared_ptr<PageFlush>*>(data))->finish();
              return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<PageFlush>(flush),
            [](gpointer data) { delete static_cast<std::shared_ptr<PageFlush>*>(data); });
      });
}

void EditorBridge::setDoc(kf::TextView text, UndoHistory history) {
  outbound_.setDoc(text, history);
}

void EditorBridge::loadDocument(kf::TextView text, const std::vector<SelectionRange>& ranges,
                                double mainIndex, double scrollY,
                                const std::optional<std::string>& saveKey,
                                const std::optional<std::string>& loadKey) {
  outbound_.loadDocument(text, ranges, mainIndex, scrollY, saveKey, loadKey);
}

void EditorBridge::setSelection(const std::vector<SelectionRange>& ranges, double mainIndex) {
  outbound_.setSelection(ranges, mainIndex);
}

void EditorBridge::setNoteTitle(kf::TextView title) { outbound_.setNoteTitle(title); }

void EditorBridge::setEditable(bool editable) { outbound_.setEditable(editable); }

void EditorBridge::focusTitle() { outbound_.focusTitle(); }

void EditorBridge::pasteText(kf::TextView text) { outbound_.pasteText(text); }

void EditorBridge::replaceLine(double lineNumber, kf::TextView newText) {
  outbound_.replaceLine(lineNumber, newText);
}

void EditorBridge::insertLineBelow(double lineNumber, kf::TextView text) {
  outbound_.insertLineBelow(lineNumber, text);
}

void EditorBridge::deleteLine(double lineNumber) { outbound_.deleteLine(lineNumber); }

void EditorBridge::replaceLineRange(double line, double from, double to, kf::TextView text) {
  outbound_.replaceLineRange(line, from, to, text);
}

void EditorBridge::setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops) {
  outbound_.setCodeBlockDecorations(ops);
}

void EditorBridge::setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions) {
  outbound_.setActionLineResolutions(resolutions);
}

void EditorBridge::replaceActionLineResolutions(
    double fromLine, double toLine, const std::vector<ActionLineResolution>& resolutions) {
  outbound_.replaceActionLineResolutions(fromLine, toLine, resolutions);
}

void EditorBridge::setMediaLineStates(const std::vector<MediaLineState>& states) {
  outbound_.setMediaLineStates(states);
}

void EditorBridge::setRemovedLines(const std::vector<int64_t>& lines) {
  outbound_.setRemovedLines(removedLineNumbers(lines));
}

void EditorBridge::setNoteLinkValidity(const std::vector<kf::Text>& missingTargets) {
  outbound_.setNoteLinkValidity(missingTargets);
}

void EditorBridge::setSpellingMarks(const std::vector<SpellingMarkOp>& ops) {
  outbound_.setSpellingMarks(ops);
}

void EditorBridge::setInitialConfig(const ThemeTokens& themeTokens,
                                    const ThemeOverrides& themeOverrides, bool themeIsDark,
                                    const EditorAppearance& appearance,
                                    const std::vector<PrefixMappingEntry>& prefixMappingEntries,
                                    const std::optional<std::string>& prefixMappingEscape,
                                    const EditorConfig& config,
                                    const std::vector<EditorShortcutBinding>& shortcuts) {
  outbound_.setInitialConfig(themeTokens, themeOverrides, themeIsDark, appearance,
                             prefixMappingEntries, prefixMappingEscape, config, shortcuts);
}

void EditorBridge::setTheme(const ThemeTokens& tokens, const ThemeOverrides& themeOverrides,
                            bool isDark) {
  outbound_.setTheme(tokens, themeOverrides, isDark);
}

void EditorBridge::setEditorAppearance(const EditorAppearance& appearance) {
  outbound_.setEditorAppearance(appearance);
}

void EditorBridge::setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                                    const std::optional<std::string>& escape) {
  outbound_.setPrefixMapping(entries, escape);
}

void EditorBridge::setEditorConfig(const EditorConfig& config) {
  outbound_.setEditorConfig(config);
}

void EditorBridge::setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings) {
  outbound_.setEditorShortcuts(bindings);
}

void EditorBridge::invokeConfigurableCommand(const std::string& commandId) {
  outbound_.invokeConfigurableCommand(commandId);
}

void EditorBridge::dispatchViewCommand(const ViewCommandPayload& payload) {
  outbound_.dispatchViewCommand(payload);
}

void EditorBridge::setFindQuery(kf::TextView query, bool caseSensitive) {
  outbound_.setFindQuery(query, caseSensitive);
}

void EditorBridge::findNextMatch() { outbound_.findNextMatch(); }

void EditorBridge::findPreviousMatch() { outbound_.findPreviousMatch(); }

void EditorBridge::setAutocompleteOptions(const std::string& requestId,
                                          const std::optional<AutocompleteResult>& result) {
  outbound_.setAutocompleteOptions(requestId, result);
}

void EditorBridge::setMediaInsertionResult(const std::string& requestId,
                                           const std::optional<MediaInsertionResult>& result) {
  outbound_.setMediaInsertionResult(requestId, result);
}

void EditorBridge::setTableFormulaTotalRowResult(const std::string& requestId,
                                                 const std::optional<kf::Text>& row) {
  outbound_.setTableFormulaTotalRowResult(requestId, row);
}
}  // namespace kestrow::editor
