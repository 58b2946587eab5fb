/*
 * Holds system-wide hot keys through the desktop portal's GlobalShortcuts interface on D-Bus. The
 * first grab, or an earlier question whether grabs are possible, opens a session; a grab itself
 * only records its shortcut and queues a bind, which sends the whole recorded set on a later turn
 * or once the session is open. The portal takes each request at once but gives the outcome later
 * in a Response signal, so a grab that succeeded here can still be refused, which is then reported
 * by id. Presses arrive as Activated signals and are matched by shortcut name. Callbacks on the
 * bus hold the shared state weakly, so an answer that comes after the backend's end is ignored.
 */
#include "app/capture/hotkeys/linux/PortalHotKeyBackend.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "app/capture/hotkeys/PortalTrigger.h"
#include "app/shortcuts/AppAction.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"

namespace kestrow::platform {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
// Opening the session waits for the portal's first answer, which may have to start it first.
constexpr int openTimeoutMs = 5000;

const kf::Logger& logger() {
  static const kf::Logger log("GlobalHotKeys");
  return log;
}

// Names the request and session objects the portal makes for this process: unique among all the
// backends of the process, and valid as an object path element.
std::string nextToken() {
  static uint64_t counter = 0;
  return "kestrow" + std::to_string(++counter);
}

// The portal's object paths hold the caller's unique bus name, ":1.42" written "1_42".
std::string senderPathElement(GDBusConnection* bus) {
  // Null when the connection has no unique name; the path element is then empty.
  const char* unique = g_dbus_connection_get_unique_name(bus);
  std::string name = unique != nullptr ? unique : "";
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

void addString(GVariantBuilder& builder, const char* key, const std::string& value) {
  // The new string is a floating reference that the builder takes over, so there is nothing to
  // release here.
  g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value.c_str()));
}

}  // namespace

// Gives nullopt when the portal sent no usable handle; the caller then keeps the path it worked
// out itself.
std::optional<std::string> sessionHandleOf(GVariant* results) {
  if (results == nullptr || !g_variant_is_of_type(results, G_VARIANT_TYPE_VARDICT)) {
    return std::nullopt;
  }
  // Looked up without an expected type, because the type is checked below. The result is a
  // reference of its own, released before the return.
  GVariant* value = g_variant_lookup_value(results, "session_handle", nullptr);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> handle;
  // Portals differ in which of the two they send.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    handle = g_variant_get_string(value, nullptr);
  }
  g_variant_unref(value);
  return handle;
}

std::vector<PortalBoundShortcut> boundShortcuts(GVariant* results) {
  std::vector<PortalBoundShortcut> shortcuts;
  if (results == nullptr || !g_variant_is_of_type(results, G_VARIANT_TYPE_VARDICT)) {
    return shortcuts;
  }
  GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (bound == nullptr) return shortcuts;
  GVariantIter iter;
  g_variant_iter_init(&iter, bound);
  const char* name = nullptr;
  GVariant* info = nullptr;
  // The loop call releases the previous round's `info` itself, so `continue` leaks nothing, but
  // leaving the loop early would need an unref. `name` points into `bound`, which must therefore
  // stay alive until the loop is done.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &name, &info)) {
    GVariant* trigger = g_variant_lookup_value(info, "trigger_description", G_VARIANT_TYPE_STRING);
    if (trigger == nullptr) continue;
    shortcuts.push_back({.name = name, .trigger = g_variant_get_string(trigger, nullptr)});
    g_variant_unref(trigger);
  }
  g_variant_unref(bound);
  return shortcuts;
}

// Held by the backend through a shared pointer, apart from the backend itself, so that the bus
// callbacks can keep weak pointers to it and lock them for the length of a call.
struct PortalHotKeyBackend::State : std::enable_shared_from_this<State> {
  struct Shortcut {
    uint32_t id = 0;
    // The action's raw value: sent to the portal with the bind and given back by it with each
    // press.
    std::string name;
    std::string description;
    std::string trigger;
  };
  // Goes from none to opening when the portal takes the request, and to open with a Response of 0;
  // another response leads back to none. Nothing leaves unavailable, nor open.
  enum class Session { none, opening, open, unavailable };
  using ResponseHandler = void (State::*)(uint32_t response, GVariant* results);

  // What one awaited answer carries to its signal and call callbacks.
  struct Waiting {
    std::weak_ptr<State> state;
    ResponseHandler handler = nullptr;
    guint subscription = 0;
  };

  State(GDBusConnection* connection, PortalKeyNamer namer)
      : bus(G_DBUS_CONNECTION(g_object_ref(connection))), keyName(std::move(namer)) {}

  ~State() {
    // Ending a subscription also frees the `Waiting` or weak pointer that was handed to it.
    for (const guint subscription : waiting)
      g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (activated != 0) g_dbus_connection_signal_unsubscribe(bus, activated);
    if (session == Session::open) {
      // The desktop drops the shortcuts with the session.
      g_dbus_connection_call(bus, portalName, sessionHandle.c_str(), sessionInterface, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                             nullptr);
    }
    g_object_unref(bus);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // With the bus name ":1.42", kind "request" and token "kestrow1" this gives
  // "/org/freedesktop/portal/desktop/request/1_42/kestrow1". The portal builds the same path from
  // the token it is sent, which is why the path can be known before the call.
  [[nodiscard]] std::string objectPath(std::string_view kind, const std::string& token) const {
    return std::string(portalPath) + "/" + std::string(kind) + "/" + senderPathElement(bus) + "/" +
           token;
  }

  // Waits for the Response of the request at `path`; subscribed before the request is made, so
  // no answer is missed.
  Waiting* awaitResponse(const std::string& path, ResponseHandler handler) {
    // Owned by the subscription, whose last argument deletes it. The returned pointer is good only
    // until `stopWaiting` is called for it.
    auto* wait = new Waiting{.state = weak_from_this(), .handler = handler};
    wait->subscription = g_dbus_connection_signal_subscribe(
        bus, portalName, requestInterface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::onResponse, wait,
        [](gpointer data) { delete static_cast<Waiting*>(data); });
    waiting.insert(wait->subscription);
    return wait;
  }

  void stopWaiting(guint subscription) {
    // A wait can be ended by its Response or by a failed call. Whichever comes second finds the
    // number gone from the set and does nothing.
    if (waiting.erase(subscription) == 0) return;
    g_dbus_connection_signal_unsubscribe(bus, subscription);
  }

  static void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant* parameters, gpointer data) {
    const auto* wait = static_cast<const Waiting*>(data);
    // The locked pointer keeps the state alive while the handler runs, even if the backend is
    // destroyed from inside it.
    const std::shared_ptr<State> state = wait->state.lock();
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    // Copied out before the subscription ends, since `wait` may be freed with it.
    const ResponseHandler handler = wait->handler;
    // One answer per request: `wait` goes with the subscription.
    state->stopWaiting(wait->subscription);
    uint32_t response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    (state.get()->*handler)(response, results);
    g_variant_unref(results);
  }

  // Asks for the session and waits for the portal to take the request; false (logged) when it
  // does not offer global shortcuts.
  bool openSession() {
    sessionAsked = true;
    // One token names both objects; their paths still differ in the "request" and "session"
    // element.
    const std::string token = nextToken();
    const std::string requestPath = objectPath("request", token);
    Waiting* wait = awaitResponse(requestPath, &State::sessionOpened);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    addString(options, "handle_token", token);
    addString(options, "session_handle_token", token);
    GError* error = nullptr;
    // Blocks the main thread for up to 5000 ms. The reply only names the request; whether a
    // session opens is told by the Response. That signal is dispatched by the main loop, so it
    // cannot run before this method has set the session to opening.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, portalName, portalPath, shortcutsInterface, "CreateSession",
        g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        openTimeoutMs, nullptr, &error);
    // Any error, a timeout included, makes the session unavailable for good, so later grabs fail
    // at once and do not wait again.
    if (reply == nullptr) {
      stopWaiting(wait->subscription);
      session = Session::unavailable;
      logger().notice(
          "The desktop offers no global shortcuts ({}); bind a desktop shortcut to "
          "\"gapplication action com.norv.Kestrow text-capture\" instead",
          kf::pub(std::string(error->message)));
      g_error_free(error);
      return false;
    }
    // Borrowed from `reply`, which may be released only after the last use of `handle`.
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // A portal older than predictable request paths answers on the path it names.
    if (requestPath != handle) {
      stopWaiting(wait->subscription);
      awaitResponse(handle, &State::sessionOpened);
    }
    g_variant_unref(reply);
    session = Session::opening;
    // The expected path, used unless the Response names another one.
    sessionHandle = objectPath("session", token);
    return true;
  }

  // The desktop refused the grabs waiting to be bound: each is reported (the manager then
  // ungrabs it, which changes `shortcuts`).
  void refuseGrabs() {
    // The ids are collected before the first report, because each report can erase an entry
    // through `ungrab` and would break a loop over the map itself. The whole set is reported, as
    // it is also bound as a whole.
    std::vector<uint32_t> ids;
    for (const auto& [ref, shortcut] : shortcuts) ids.push_back(shortcut.id);
    for (const uint32_t id : ids) {
      if (refused) refused(id);
    }
  }

  void sessionOpened(uint32_t response, GVariant* results) {
    if (response != 0) {
      // The next grab asks again.
      session = Session::none;
      logger().error("The desktop opened no global shortcuts session (response {})", response);
      refuseGrabs();
      return;
    }
    if (const auto handle = sessionHandleOf(results)) sessionHandle = *handle;
    session = Session::open;
    // Heap copy owned by the subscription, which deletes it when it ends. An open session is never
    // opened again, so this subscription is made once.
    auto* state = new std::weak_ptr<State>(weak_from_this());
    activated = g_dbus_connection_signal_subscribe(
        bus, portalName, shortcutsInterface, "Activated", portalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::onActivated, state,
        [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    // Two grabs made while the session was opening go out here in a single bind.
    if (std::exchange(bindsWhenOpen, false)) bind();
  }

  // Binds the grabbed set once this turn's grabs and ungrabs are done.
  void queueBind() {
    // Registering an action again is an ungrab followed by a grab. Sending after both gives the
    // portal the final set and not the one in between.
    bindTimer = kf::MainTimer(kf::mainLoopNow(), [this] { bind(); });
  }

  void bind() {
    // Only remembered here: an opening session sends the set when it is open, and with no session
    // it is the next grab that asks for one.
    if (session == Session::none || session == Session::opening) {
      bindsWhenOpen = true;
      return;
    }
    if (session != Session::open) return;
    const std::string token = nextToken();
    Waiting* wait = awaitResponse(objectPath("request", token), &State::shortcutsBound);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    // Each bind carries the complete map, not just what changed, so an ungrabbed shortcut is
    // removed by being left out.
    for (const auto& [ref, shortcut] : shortcuts) {
      GVariantBuilder info;
      g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
      addString(info, "description", shortcut.description);
      addString(info, "preferred_trigger", shortcut.trigger);
      g_variant_builder_add(&list, "(sa{sv})", shortcut.name.c_str(), &info);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    addString(options, "handle_token", token);
    // Asynchronous, unlike the opening of the session, so the main loop keeps running meanwhile.
    // The callback gets the subscription's number and not `wait`, which may already be freed when
    // the call returns.
    g_dbus_connection_call(
        bus, portalName, portalPath, shortcutsInterface, "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", sessionHandle.c_str(), &list, "", &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &State::onBindCalled,
        new std::pair<std::weak_ptr<State>, guint>(weak_from_this(), wait->subscription));
  }

  static void onBindCalled(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the pair made by `bind`, so it is freed on every way out.
    const std::unique_ptr<std::pair<std::weak_ptr<State>, guint>> call(
        static_cast<std::pair<std::weak_ptr<State>, guint>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Success means only that the request was taken; the wait stays in place for `shortcutsBound`.
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;
    }
    // After a failed call the wait is ended here. If the state is gone, its destructor has already
    // done so.
    if (const std::shared_ptr<State> state = call->first.lock()) {
      state->stopWaiting(call->second);
      logger().error("The desktop portal did not take the global shortcuts: {}",
                     kf::pub(std::string(error->message)));
      state->refuseGrabs();
    }
    g_error_free(error);
  }

  void shortcutsBound(uint32_t response, GVariant* results) {
    if (response != 0) {
      logger().error("The desktop did not bind the global shortcuts (response {})", response);
      refuseGrabs();
      return;
    }
    // Used for the log alone: the desktop may have chosen another trigger than the preferred one,
    // and nothing here depends on which.
    for (const PortalBoundShortcut& shortcut : boundShortcuts(results)) {
      logger().notice("Global shortcut {} is {}", kf::pub(shortcut.name),
                      kf::pub(shortcut.trigger));
    }
  }

  static void onActivated(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    const std::shared_ptr<State> state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* name = nullptr;
    // Both strings are borrowed from `parameters`; the two nulls skip the timestamp and the
    // options.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &name, nullptr, nullptr);
    // Another session's (another backend of the process) is none of this one's business.
    if (state->sessionHandle != session || !state->handler) return;
    // The name is turned into the id of the current entry: if an action went from id 3 to 4, a
    // press of its name reports 4. The loop ends right after the call, as the handler may change
    // the map.
    for (const auto& [ref, shortcut] : state->shortcuts) {
      if (shortcut.name != name) continue;
      state->handler(shortcut.id);
      return;
    }
  }

  GDBusConnection* bus;
  PortalKeyNamer keyName;
  std::function<void(uint32_t)> handler;
  std::function<void(uint32_t)> refused;
  // Keyed by the reference handed out by `grab`, so the entries stand in the order they were
  // grabbed.
  std::map<uint64_t, Shortcut> shortcuts;
  uint64_t nextRef = 1;
  Session session = Session::none;
  // Whether a session was asked for (by a grab or by canGrab).
  bool sessionAsked = false;
  // The path worked out from the token, until the Response names the portal's own.
  std::string sessionHandle;
  bool bindsWhenOpen = false;
  // The Response subscriptions of requests still unanswered.
  std::set<guint> waiting;
  // 0 while there is no subscription, that is until a session opens.
  guint activated = 0;
  // Declared last and so destroyed first, while the members its callback reads still exist.
  kf::MainTimer bindTimer;
};

PortalHotKeyBackend::PortalHotKeyBackend(GDBusConnection* bus, PortalKeyNamer keyName)
    : state_(std::make_shared<State>(bus, std::move(keyName))) {}

// Drops the backend's hold on the state, whose destructor ends the subscriptions and closes an
// open session.
PortalHotKeyBackend::~PortalHotKeyBackend() = default;

PortalHotKeyBackend::Grab PortalHotKeyBackend::grab(uint32_t id, shortcuts::AppAction action,
                                                    uint32_t keyCode, uint32_t modifiers) {
  kf::assertMain();
  // Without a namer, or for a key it has no name for, the grab fails before any session is asked
  // for.
  const std::optional<std::string> key =
      state_->keyName ? state_->keyName(static_cast<uint16_t>(keyCode)) : std::nullopt;
  if (!key) return {.status = noSuchKeyStatus};
  if (state_->session == State::Session::none && !state_->openSession()) {
    return {.status = unavailableStatus};
  }
  // A session still opening passes this check: the grab is recorded and bound later.
  if (state_->session == State::Session::unavailable) return {.status = unavailableStatus};
  const uint64_t ref = state_->nextRef++;
  // Option and shift with a key named "space" become the trigger "ALT+SHIFT+space".
  state_->shortcuts.emplace(
      ref, State::Shortcut{.id = id,
                           .name = std::string(shortcuts::rawValue(action)),
                           .description = kf::toUtf8(shortcuts::title(action)),
                           .trigger = capture::hotkeys::portalTrigger(modifiers, *key)});
  state_->queueBind();
  // Status 0 means recorded, not yet bound. If the desktop says no later, the refusal handler gets
  // this `id`.
  return {.status = 0, .ref = ref};
}

void PortalHotKeyBackend::ungrab(uint64_t ref) {
  kf::assertMain();
  // A reference that is not in the map changes nothing and causes no bind.
  if (state_->shortcuts.erase(ref) != 0) state_->queueBind();
}

void PortalHotKeyBackend::setEventHandler(std::function<void(uint32_t id)> handler) {
  state_->handler = std::move(handler);
}

void PortalHotKeyBackend::setRefusalHandler(std::function<void(uint32_t id)> handler) {
  state_->refused = std::move(handler);
}

bool PortalHotKeyBackend::canGrab() {
  kf::assertMain();
  // A session refused by the desktop (back to none) is asked for again by the next grab, not
  // here: the desktop does offer the interface.
  if (state_->session == State::Session::none && !std::exchange(state_->sessionAsked, true)) {
    return state_->openSession();
  }
  // True also while the answer is outstanding or after a refused session, since only a failed
  // request makes the session unavailable.
  return state_->session != State::Session::unavailable;
}

}  // namespace kestrow::platform
