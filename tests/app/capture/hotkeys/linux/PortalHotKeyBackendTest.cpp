/*
 * Runs GlobalHotKeyManager with the real PortalHotKeyBackend against a fake desktop portal on a
 * private session bus. The first grab leads to CreateSession, its Response to BindShortcuts with
 * the whole current set, and an Activated signal then runs the handler of the named action. The
 * fake answers on its own thread while the backend hears signals on the main loop, so the tests
 * turn the loop until an expected state shows up. A missing interface fails the grab at once,
 * whereas a refused session or bind takes an accepted hot key away later.
 */
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/capture/hotkeys/linux/PortalHotKeyBackend.h"
#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/themes/linux/FakeBusService.h"

namespace kestrow::platform {
namespace {

using capture::hotkeys::GlobalHotKeyManager;
using shortcuts::AppAction;
namespace modifier = shortcuts::modifier;

// keyName() below knows space and f12 only; noKey plays a key the keyboard layout has no name for.
constexpr uint32_t space = 0x31;
constexpr uint32_t f12 = 0x6F;
constexpr uint32_t noKey = 0x7F;

// These signatures have to agree with the format strings in activate() and answer(), which pack
// and unpack the same arguments.
constexpr const char* portalXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
  </interface>
</node>
)xml";

// One entry of a BindShortcuts call. An option the caller left out reads as an empty string, and
// the equality lets whole binds be compared in order.
struct BoundShortcut {
  std::string name;
  std::string description;
  std::string trigger;
  bool operator==(const BoundShortcut&) const = default;
};

// The desktop's portal on the private session bus, answering as the real one does: a request
// object's path from the caller's name and token, then its Response signal. Served from its own
// thread, so what it records is guarded.
class FakeShortcutsPortal {
 public:
  struct Answers {
    // A D-Bus error for CreateSession (a portal without the interface), else its Response.
    std::optional<std::string> createError;
    // Zero grants the request; any other number is a refusal, which still comes as a Response
    // signal and not as a D-Bus error.
    uint32_t createResponse = 0;
    uint32_t bindResponse = 0;
  };

  explicit FakeShortcutsPortal(Answers answers)
      : answers_(std::move(answers)),
        service_(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", portalXml,
            [this](const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
              answer(method, parameters, invocation);
            }) {}

  // The getters run on the test's thread while the service writes, so they lock and hand out
  // copies.
  [[nodiscard]] int creates() const {
    const std::lock_guard lock(mutex_);
    return creates_;
  }
  [[nodiscard]] std::vector<std::vector<BoundShortcut>> binds() const {
    const std::lock_guard lock(mutex_);
    return binds_;
  }
  // Empty until a CreateSession call was answered without a D-Bus error.
  [[nodiscard]] std::string session() const {
    const std::lock_guard lock(mutex_);
    return session_;
  }
  // The desktop saw the shortcut's trigger pressed.
  void activate(const std::string& session, const std::string& name) {
    // The t argument is read as 64 bits from the variable arguments, hence uint64_t; a plain 0
    // would be passed as an int. The null builder makes an empty dictionary.
    service_.emit("Activated", g_variant_new("(ost@a{sv})", session.c_str(), name.c_str(),
                                             uint64_t{0}, g_variant_new("a{sv}", nullptr)));
  }

 private:
  static std::string token(GVariant* options) {
    // Stays when the option is absent, as g_variant_lookup then leaves the pointer alone. The &s
    // string lives inside options, so it is copied out on return.
    const char* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    return token;
  }
  static std::string objectPath(GDBusMethodInvocation* invocation, const std::string& kind,
                                const std::string& token) {
    // A unique name such as :1.42 loses its colon here and its dot below, so kind request and
    // token t give a path ending in request/1_42/t.
    std::string sender = g_dbus_method_invocation_get_sender(invocation) + 1;
    for (char& c : sender) c = c == '.' ? '_' : c;
    return "/org/freedesktop/portal/desktop/" + kind + "/" + sender + "/" + token;
  }
  static void respond(GDBusMethodInvocation* invocation, const std::string& request,
                      uint32_t response, GVariant* results) {
    GDBusConnection* bus = g_dbus_method_invocation_get_connection(invocation);
    const std::string caller = g_dbus_method_invocation_get_sender(invocation);
    // The method's reply goes out before the Response signal, so the caller has the request path
    // first. The signal is addressed to the caller alone, and g_variant_new takes over the
    // floating results.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    g_dbus_connection_emit_signal(bus, caller.c_str(), request.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", response, results), nullptr);
  }

  void answer(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (std::string(method) == "CreateSession") {
      // Held until the answer is sent, so session_ is in place before anyone can react to the
      // Response.
      const std::lock_guard lock(mutex_);
      // Counted before the error branch, so a failing call shows in creates() as well.
      ++creates_;
      if (answers_.createError) {
        g_dbus_method_invocation_return_dbus_error(invocation, answers_.createError->c_str(),
                                                   "No such interface");
        return;
      }
      GVariant* options = g_variant_get_child_value(parameters, 0);
      const std::string handle = token(options);
      const char* sessionToken = "s";
      g_variant_lookup(options, "session_handle_token", "&s", &sessionToken);
      session_ = objectPath(invocation, "session", sessionToken);
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      // The handle goes out even when createResponse is a refusal, so the backend has to go by the
      // response number.
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session_.c_str()));
      respond(invocation, objectPath(invocation, "request", handle), answers_.createResponse,
              g_variant_builder_end(&results));
      g_variant_unref(options);
      return;
    }
    GVariant* shortcuts = nullptr;
    GVariant* options = nullptr;
    // The & forms borrow from parameters, while each @ form returns a new reference, released at
    // the end. The session path and the parent window are skipped with nullptr.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", nullptr, &shortcuts, nullptr, &options);
    std::vector<BoundShortcut> bound;
    GVariantBuilder answered;
    g_variant_builder_init(&answered, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* name = nullptr;
    GVariant* info = nullptr;
    // g_variant_iter_loop frees info before the next round and at the end, so it must not be
    // released here, and leaving the loop early would leak it.
    while (g_variant_iter_loop(&iter, "(&s@a{sv})", &name, &info)) {
      // Reset for each entry, or a missing option would show the value of the entry before.
      const char* description = "";
      const char* trigger = "";
      g_variant_lookup(info, "description", "&s", &description);
      g_variant_lookup(info, "preferred_trigger", "&s", &trigger);
      bound.push_back({name, description, trigger});
      GVariantBuilder given;
      g_variant_builder_init(&given, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&given, "{sv}", "trigger_description", g_variant_new_string(trigger));
      // Adding given by pointer ends that builder and consumes its contents, so it is set up anew
      // in each round.
      g_variant_builder_add(&answered, "(sa{sv})", name, &given);
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&answered));
    {
      // Recorded before the answer and whatever the response will be, so a refused bind counts too
      // and one that was answered is already visible.
      const std::lock_guard lock(mutex_);
      binds_.push_back(std::move(bound));
    }
    respond(invocation, objectPath(invocation, "request", token(options)), answers_.bindResponse,
            g_variant_builder_end(&results));
    g_variant_unref(shortcuts);
    g_variant_unref(options);
  }

  Answers answers_;
  mutable std::mutex mutex_;
  int creates_ = 0;
  std::vector<std::vector<BoundShortcut>> binds_;
  std::string session_;
  // Declared last: it can call answer() only after the mutex and the records exist, and it is
  // destroyed before them.
  FakeBusService service_;
};

std::optional<std::string> keyName(uint16_t keyCode) {
  if (keyCode == space) return "space";
  if (keyCode == f12) return "F12";
  return std::nullopt;
}

class PortalHotKeyBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kf::markMainThread(); }
  void SetUp() override {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "run under dbus-run-session";
  }
  void TearDown() override {
    // The backend uses the bus, so it goes first. Its handlers are also dropped before the loop
    // turns again, since the counters they refer to were locals of the test body.
    manager.reset();
    // The bus hands back what the subscriptions held on a later turn.
    (void)kf::turnMainLoopUntil([] { return false; }, 0.1);
    g_object_unref(bus);
  }

  GlobalHotKeyManager& makeManager() {
    manager =
        std::make_unique<GlobalHotKeyManager>(std::make_unique<PortalHotKeyBackend>(bus, &keyName));
    return *manager;
  }
  std::function<void()> counter(int& count) {
    return [&count] { ++count; };
  }

  GDBusConnection* bus = nullptr;
  std::unique_ptr<GlobalHotKeyManager> manager;
};

TEST_F(PortalHotKeyBackendTest, bindsBothCapturesInOneSessionAndRunsTheActivatedOne) {
  FakeShortcutsPortal portal({});
  GlobalHotKeyManager& hotKeys = makeManager();
  int texts = 0;
  int clipboards = 0;
  EXPECT_TRUE(
      hotKeys.registerHotKey(AppAction::textCapture, space, modifier::option, counter(texts)));
  EXPECT_TRUE(hotKeys.registerHotKey(AppAction::clipboardCapture, space,
                                     modifier::option | modifier::shift, counter(clipboards)));
  // The grabs above returned before anything was bound: the Response arrives through the main
  // loop, and only then does BindShortcuts go out.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !portal.binds().empty(); }, 10));
  EXPECT_EQ(portal.creates(), 1);
  // Both grabs of one turn are bound together.
  const std::vector<std::vector<BoundShortcut>> expected{
      {{"textCapture", "Text Capture", "ALT+space"},
       {"clipboardCapture", "Clipboard Capture", "ALT+SHIFT+space"}}};
  EXPECT_EQ(portal.binds(), expected);

  // Another session's activation is not this one's; then the desktop reports clipboard capture.
  portal.activate("/org/freedesktop/portal/desktop/session/1_99/other", "clipboardCapture");
  portal.activate(portal.session(), "clipboardCapture");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return clipboards == 1; }, 10));
  portal.activate(portal.session(), "textCapture");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return texts == 1; }, 10));
  // Signals arrive in order, so the foreign activation was handled before this point; had it
  // counted, clipboards would be 2.
  EXPECT_EQ(clipboards, 1);
}

TEST_F(PortalHotKeyBackendTest, aRebindingOrRemovalBindsTheNewSetAndTheOldNameRunsNothing) {
  FakeShortcutsPortal portal({});
  GlobalHotKeyManager& hotKeys = makeManager();
  int texts = 0;
  int clipboards = 0;
  ASSERT_TRUE(
      hotKeys.registerHotKey(AppAction::textCapture, space, modifier::option, counter(texts)));
  ASSERT_TRUE(hotKeys.registerHotKey(AppAction::clipboardCapture, space,
                                     modifier::option | modifier::shift, counter(clipboards)));
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return portal.binds().size() == 1; }, 10));

  // Moved to Ctrl+Alt+F12: one bind of the new set, in the same session.
  ASSERT_TRUE(hotKeys.registerHotKey(AppAction::textCapture, f12,
                                     modifier::command | modifier::option, counter(texts)));
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return portal.binds().size() == 2; }, 10));
  // Replacing lets the old grab go and makes a new one in the same turn, which gives one bind and
  // not two; textCapture moves to the end because it was added last.
  EXPECT_EQ(portal.binds()[1], (std::vector<BoundShortcut>{
                                   {"clipboardCapture", "Clipboard Capture", "ALT+SHIFT+space"},
                                   {"textCapture", "Text Capture", "CTRL+ALT+F12"}}));

  hotKeys.unregister(AppAction::textCapture);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return portal.binds().size() == 3; }, 10));
  EXPECT_EQ(
      portal.binds()[2],
      (std::vector<BoundShortcut>{{"clipboardCapture", "Clipboard Capture", "ALT+SHIFT+space"}}));
  EXPECT_EQ(portal.creates(), 1);
  // Activations arrive in order: once clipboard capture ran, the removed one was passed over.
  portal.activate(portal.session(), "textCapture");
  portal.activate(portal.session(), "clipboardCapture");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return clipboards == 1; }, 10));
  EXPECT_EQ(texts, 0);
}

TEST_F(PortalHotKeyBackendTest, withoutTheInterfaceEveryGrabFailsAndIsLogged) {
  struct Case {
    const char* name;
    bool portalRuns;
  };
  for (const Case& c :
       {Case{"no portal on the bus", false}, Case{"a portal without global shortcuts", true}}) {
    SCOPED_TRACE(c.name);
    std::optional<FakeShortcutsPortal> portal;
    if (c.portalRuns)
      portal.emplace(
          FakeShortcutsPortal::Answers{.createError = "org.freedesktop.DBus.Error.UnknownMethod"});
    GlobalHotKeyManager& hotKeys = makeManager();
    kf::LogCapture logs;
    // False without a turn of the loop: the call to CreateSession itself fails, so no later
    // Response is waited for.
    EXPECT_FALSE(hotKeys.registerHotKey(AppAction::textCapture, space, modifier::option, [] {}));
    EXPECT_FALSE(hotKeys.registerHotKey(AppAction::clipboardCapture, space,
                                        modifier::option | modifier::shift, [] {}));
    const std::vector<std::string> messages = logs.messages();
    // One explanation for both grabs, then one failure line from the manager for each.
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_NE(messages[0].find("The desktop offers no global shortcuts"), std::string::npos)
        << messages[0];
    EXPECT_NE(messages[0].find("gapplication action com.norv.Kestrow text-capture"),
              std::string::npos);
    EXPECT_EQ(messages[1], "Global hot key grab failed with status -2 for action textCapture");
    EXPECT_EQ(messages[2], "Global hot key grab failed with status -2 for action clipboardCapture");
    // The portal is asked once.
    if (portal) {
      EXPECT_EQ(portal->creates(), 1);
    }
    manager.reset();
  }
}

TEST_F(PortalHotKeyBackendTest, aKeyTheLayoutLacksFailsWithoutAskingThePortal) {
  FakeShortcutsPortal portal({});
  GlobalHotKeyManager& hotKeys = makeManager();
  kf::LogCapture logs;
  EXPECT_FALSE(hotKeys.registerHotKey(AppAction::textCapture, noKey, modifier::option, [] {}));
  EXPECT_EQ(
      logs.messages(),
      std::vector<std::string>{"Global hot key grab failed with status -1 for action textCapture"});
  // The key is looked up before a session is opened.
  EXPECT_EQ(portal.creates(), 0);
}

// A refusal the desktop answers later takes the hot key away as a refused grab would: the
// manager no longer holds the action, which its shortcut row then shows as unavailable.
TEST_F(PortalHotKeyBackendTest, refusalsAreLoggedAndARefusedSessionIsAskedForAgain) {
  struct Case {
    const char* name;
    FakeShortcutsPortal::Answers answers;
    std::string logged;
    // A refused session is not kept, so the second grab opens another, making 2; a refused bind
    // leaves the session standing, so it stays 1.
    int createsAfterASecondGrab;
  };
  for (const Case& c : {
           Case{"session refused",
                {.createResponse = 2},
                "The desktop opened no global shortcuts session (response 2)",
                2},
           Case{"shortcuts refused",
                {.bindResponse = 1},
                "The desktop did not bind the global shortcuts (response 1)",
                1},
       }) {
    SCOPED_TRACE(c.name);
    FakeShortcutsPortal portal(c.answers);
    GlobalHotKeyManager& hotKeys = makeManager();
    kf::LogCapture logs;
    // The desktop answers later: the grab itself holds.
    EXPECT_TRUE(hotKeys.registerHotKey(AppAction::textCapture, space, modifier::option, [] {}));
    const auto logged = [&](const std::string& text) {
      for (const std::string& message : logs.messages()) {
        if (message == text) return true;
      }
      return false;
    };
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return logged(c.logged); }, 10));
    EXPECT_TRUE(kf::turnMainLoopUntil(
        [&] { return !hotKeys.registrations().contains(AppAction::textCapture); }, 10));
    EXPECT_TRUE(logged("The desktop refused the global hot key of action textCapture"));
    EXPECT_TRUE(hotKeys.registerHotKey(AppAction::clipboardCapture, space,
                                       modifier::option | modifier::shift, [] {}));
    // Read without turning the loop, so the second CreateSession has to be made within the grab
    // itself.
    EXPECT_EQ(portal.creates(), c.createsAfterASecondGrab);
    // TearDown() runs once per test, so each case clears up after itself before the next portal
    // takes the bus name.
    manager.reset();
    (void)kf::turnMainLoopUntil([] { return false; }, 0.1);
  }
}

TEST_F(PortalHotKeyBackendTest, whetherItCanGrabIsAskedOfThePortalOnceAndGrabsFollowTheAnswer) {
  struct Case {
    const char* name;
    bool portalRuns;
    FakeShortcutsPortal::Answers answers;
    // Whether the interface is there, which a refused session does not change; grabHolds is the
    // immediate result, before any later refusal.
    bool canGrab;
    bool grabHolds;
    // CreateSession calls after the question, asked twice, and a grab.
    int creates;
  };
  for (const Case& c : {
           Case{"a portal with global shortcuts", true, {}, true, true, 1},
           Case{"a portal without them",
                true,
                {.createError = "org.freedesktop.DBus.Error.UnknownMethod"},
                false,
                false,
                1},
           Case{"no portal on the bus", false, {}, false, false, 0},
           // The desktop offers them but refused the session: the grab asks again.
           Case{"a refused session", true, {.createResponse = 2}, true, true, 2},
       }) {
    SCOPED_TRACE(c.name);
    std::optional<FakeShortcutsPortal> portal;
    if (c.portalRuns) portal.emplace(c.answers);
    auto owned = std::make_unique<PortalHotKeyBackend>(bus, &keyName);
    // The manager takes ownership, so this reference lasts until manager.reset().
    PortalHotKeyBackend& backend = *owned;
    manager = std::make_unique<GlobalHotKeyManager>(std::move(owned));
    kf::LogCapture logs;
    // In the refused row this makes call 1, the second question below makes none, and the grab
    // makes call 2.
    EXPECT_EQ(backend.canGrab(), c.canGrab);
    // The portal's answer to the session request comes on a later turn.
    (void)kf::turnMainLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(manager->canRegister(), c.canGrab) << "asked again: the same answer";
    EXPECT_EQ(manager->registerHotKey(AppAction::textCapture, space, modifier::option, [] {}),
              c.grabHolds);
    if (portal) {
      EXPECT_EQ(portal->creates(), c.creates);
    }
    manager.reset();
    (void)kf::turnMainLoopUntil([] { return false; }, 0.1);
  }
}

// A vardict parsed from its text form (floating references sunk).
GVariant* vardict(const char* text) {
  return g_variant_ref_sink(
      g_variant_parse(G_VARIANT_TYPE_VARDICT, text, nullptr, nullptr, nullptr));
}

TEST(PortalAnswers, readTheSessionHandleAndTheBoundTriggersOfEitherKind) {
  struct Case {
    const char* results;
    std::optional<std::string> session;
    std::vector<PortalBoundShortcut> bound;
  };
  // Both readers see each row, so a missing key gives nullopt or an empty list. A value of the
  // wrong type does the same, and an entry without trigger_description, such as clipboardCapture
  // here, is left out.
  for (const Case& c : {
           Case{"{'session_handle': <'/s/1'>}", "/s/1", {}},
           Case{"{'session_handle': <objectpath '/s/2'>}", "/s/2", {}},
           Case{"{'session_handle': <uint32 3>}", std::nullopt, {}},
           Case{"{'shortcuts': <[('textCapture', {'trigger_description': <'Alt+Space'>}),"
                " ('clipboardCapture', {'description': <'Clipboard Capture'>})]>}",
                std::nullopt,
                {{.name = "textCapture", .trigger = "Alt+Space"}}},
           Case{"{'shortcuts': <['textCapture']>}", std::nullopt, {}},
       }) {
    SCOPED_TRACE(c.results);
    GVariant* results = vardict(c.results);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(sessionHandleOf(results), c.session);
    EXPECT_EQ(boundShortcuts(results), c.bound);
    g_variant_unref(results);
  }
}

}  // namespace
}  // namespace kestrow::platform
