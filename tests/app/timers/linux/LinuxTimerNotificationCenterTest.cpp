/*
 * Runs the notification center against a fake notification server on the session bus, with a
 * settable clock and an alarm that records the instant it is armed for. A test adds a request,
 * moves the clock to the armed instant and calls deliverDue, then turns the main loop until the
 * notice reaches the server. A pressed button travels back as a bus signal, through the
 * application's action, into the fixture's responses. One application serves all tests, so its
 * action finds the running fixture through a static pointer. The last test uses the real timerfd
 * alarm.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/timers/linux/LinuxTimerNotificationCenter.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/TimeZone.h"

namespace kestrow::platform {
namespace {

using timers::TimerNotificationAuthorization;
using timers::TimerNotificationRequest;

// Describes the served interface to GLib, which checks incoming arguments against it. The argument
// types of Notify must agree with the format string that onCall unpacks them with.
constexpr const char* serverInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// A notification server on the test's session bus that records what it is sent.
class FakeNotificationServer {
 public:
  struct Notice {
    std::string summary;
    std::string body;
    // Key and label, alternating.
    std::vector<std::string> actions;
  };

  // The object is registered before the name is requested, so a client that sees the name can
  // already call it. The name is granted asynchronously, so the constructor turns the main loop
  // until the callback sets owned.
  explicit FakeNotificationServer(GDBusConnection* bus) : bus_(bus) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(serverInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeNotificationServer::onCall, nullptr, nullptr, {}};
    object_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref(info);
    name_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeNotificationServer*>(self)->owned = true;
        },
        nullptr, this, nullptr);
    EXPECT_TRUE(kf::turnMainLoopUntil([this] { return owned; }, 10.0));
  }
  // The bus handles one connection's messages in order, so the reply to the blocking GetId call
  // shows that the name has been released. Without it, a following test that expects no server
  // could still find this one.
  ~FakeNotificationServer() {
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(bus_, object_);
    // The bus hears of the release before the next test asks.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // The signal carries the id of the latest notice, so a Notify call must have been answered
  // before this is used.
  void invoke(const std::string& actionKey) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", lastId_, actionKey.c_str()), nullptr);
  }

  bool owned = false;
  std::vector<Notice> notices;

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    const std::string name(method);
    if (name == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      GVariantIter* actions = nullptr;
      // The summary, body and action strings point into parameters, so they are copied into the
      // notice before the call returns. The iterator is allocated for the caller and has to be
      // freed.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body,
                    &actions, nullptr, nullptr);
      Notice notice{summary, body, {}};
      const gchar* action = nullptr;
      while (g_variant_iter_next(actions, "&s", &action)) notice.actions.emplace_back(action);
      g_variant_iter_free(actions);
      self->notices.push_back(std::move(notice));
      // The id is raised before it is sent, so the first notice gets 1; the protocol does not
      // allow 0 as an id.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++self->lastId_));
    } else if (name == "GetCapabilities") {
      // Announcing actions tells clients that this server can show buttons.
      const gchar* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
      // A null value sends an empty reply, which fits CloseNotification because it has no output
      // arguments.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GDBusConnection* bus_;
  guint object_ = 0;
  guint name_ = 0;
  guint32 lastId_ = 0;
};

// Writes the armed instant into a variable of the fixture, so a test can still read it after the
// center has taken ownership of the alarm. It does not fire by itself; fire() plays that part.
class FakeAlarm final : public WallClockAlarm {
 public:
  explicit FakeAlarm(std::optional<kf::Date>& armed) : armed_(armed) {}
  void arm(std::optional<kf::Date> at) override { armed_ = at; }

 private:
  std::optional<kf::Date>& armed_;
};

// 2027-01-15 10:00:00 UTC.
const kf::Date now = kf::Date::fromUnix(1'800'007'200);

// Runs a task from ordinary test code by turning the main loop until the coroutine has stored its
// result, for up to 10 seconds. The optional doubles as the finished flag, so T needs no default
// value.
template <class T>
T await(kf::Task<T> task) {
  std::optional<T> result;
  (void)kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
  return std::move(*result);
}

// A void task leaves no result to wait for, so a flag marks its end.
void await(kf::Task<void> task) {
  bool done = false;
  (void)kf::spawnMain([&]() -> kf::Task<void> {
    co_await std::move(task);
    done = true;
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
}

class LinuxTimerNotificationCenterTest : public ::testing::Test {
 protected:
  LinuxTimerNotificationCenterTest() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The process id and test name keep tests that run at the same time from sharing a pending
    // file.
    folder = std::filesystem::temp_directory_path() /
             ("kestrow-timer-centre-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    application = sharedApplication();
    current() = this;
  }
  ~LinuxTimerNotificationCenterTest() override {
    // The center goes first because its alarm and callbacks refer to members of this fixture. The
    // folder is removed last, when nothing of the center is left to use its file.
    center.reset();
    current() = nullptr;
    g_object_unref(bus);
    std::filesystem::remove_all(folder);
  }

  // The action handler is connected once and outlives each fixture, so it can't capture one. It
  // looks up the running test here instead.
  static LinuxTimerNotificationCenterTest*& current() {
    static LinuxTimerNotificationCenterTest* test = nullptr;
    return test;
  }
  // One application for the whole run, as in the program: its notification backend lives as
  // long as it does.
  static GApplication* sharedApplication() {
    static GApplication* shared = [] {
      // Being non-unique, the application doesn't hand over to another running instance with the
      // same id.
      GApplication* made =
          g_application_new("org.kestrow.TimerCentreTest", G_APPLICATION_NON_UNIQUE);
      GSimpleAction* response = g_simple_action_new(
          LinuxTimerNotificationCenter::responseActionName, G_VARIANT_TYPE_VARDICT);
      g_signal_connect(
          response, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer) {
            // A response that arrives between two tests has no fixture to go to and is dropped.
            if (current() == nullptr) return;
            current()->responses.push_back(timers::timerResponseFromActionTarget(target));
          }),
          nullptr);
      g_action_map_add_action(G_ACTION_MAP(made), G_ACTION(response));
      // The action map keeps its own reference to the action.
      g_object_unref(response);
      EXPECT_TRUE(g_application_register(made, nullptr, nullptr));
      return made;
    }();
    return shared;
  }

  // Each center gets the same file, clock and armed variable, so resetting one and making another
  // acts as a restart of the program.
  std::shared_ptr<LinuxTimerNotificationCenter> makeCenter() {
    return LinuxTimerNotificationCenter::create(
        {.pendingFile = folder / "timer-notifications.json",
         .application = application,
         .bus = bus,
         .clock = &clock,
         .alarm = std::make_unique<FakeAlarm>(armed),
         .presentation = [this](const TimerNotificationRequest&) { return presentation; },
         .playSound = [this] { ++sounds; },
         .calendar = [] { return kf::Calendar::gregorian(kf::TimeZone::utc()); }});
  }
  // Needs an armed instant. The clock is set to exactly that instant, so a request must count as
  // due at its own time and not just after it.
  void fire() {
    clock.set(*armed);
    center->deliverDue();
  }

  GDBusConnection* bus = nullptr;
  GApplication* application = nullptr;
  std::filesystem::path folder;
  kf::FakeClock clock{now};
  std::optional<kf::Date> armed;
  timers::TimerPresentationOptions presentation = timers::bannerListAndSound;
  int sounds = 0;
  std::vector<std::optional<shell::TimerNotificationResponseData>> responses;
  std::shared_ptr<LinuxTimerNotificationCenter> center;
};

TEST_F(LinuxTimerNotificationCenterTest, authorizedOnlyWhileANotificationServerIsOnTheBus) {
  center = makeCenter();
  EXPECT_EQ(await(center->authorizationStatus()), TimerNotificationAuthorization::denied);
  EXPECT_EQ(await(center->requestAuthorization(6)).value(), false);
  // The server appears while the same center is in use, so the answers below show that the earlier
  // denial was not kept.
  FakeNotificationServer server(bus);
  EXPECT_EQ(await(center->authorizationStatus()), TimerNotificationAuthorization::authorized);
  EXPECT_EQ(await(center->requestAuthorization(6)).value(), true);
}

TEST_F(LinuxTimerNotificationCenterTest, dueTimerIsShownWithItsButtonsAndItsAnswerComesBack) {
  FakeNotificationServer server(bus);
  center = makeCenter();
  await(center->setNotificationCategories(timers::timerNotificationCategories()));
  const auto request = timers::makeTimerNotificationRequest({"Plan", 4, "5m Tea"}, "Tea", "Plan",
                                                            now.addingSeconds(300));
  EXPECT_TRUE(await(center->add(request)));
  EXPECT_EQ(armed, now.addingSeconds(300));
  fire();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !server.notices.empty(); }, 10.0));
  const auto& notice = server.notices.front();
  EXPECT_EQ(notice.summary, "Timer finished");
  EXPECT_EQ(notice.body, "Plan\nTea");
  // Keys and labels alternate, so six strings are three actions. Labels sit at odd places: 3 is
  // Restart and 5 is Open note, whose key is at 4 and is the one invoked below.
  ASSERT_EQ(notice.actions.size(), 6u) << "the default action and two buttons";
  EXPECT_EQ(notice.actions[3], "Restart");
  EXPECT_EQ(notice.actions[5], "Open note");
  EXPECT_EQ(sounds, 1);
  // A timer fires once, so delivery removes its request and leaves nothing to arm for.
  EXPECT_TRUE(center->pending().empty());
  EXPECT_EQ(armed, std::nullopt);

  server.invoke(notice.actions[4]);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !responses.empty(); }, 10.0));
  ASSERT_TRUE(responses.front());
  EXPECT_EQ(responses.front()->actionIdentifier, "open");
  EXPECT_EQ(responses.front()->vaultPath, u"Plan");
  EXPECT_EQ(responses.front()->lineNumber, 4);
  EXPECT_EQ(responses.front()->kind, "timer");
}

TEST_F(LinuxTimerNotificationCenterTest, dailyAlarmWaitsForItsNextDayAndSoundOnlySendsNothing) {
  FakeNotificationServer server(bus);
  center = makeCenter();
  // The clock starts at 10:00 UTC, so an alarm for 11:00 is first due 3600 s later.
  const auto request = timers::makeAlarmNotificationRequest(
      {"Plan", 1, "11:00"},
      markup::TimerInstantSpec{.shape = markup::TimerInstantSpec::Time{11, 0}, .name = {}}, "Plan",
      now.addingSeconds(3600));
  EXPECT_TRUE(await(center->add(request)));
  presentation = timers::soundOnly;
  fire();
  EXPECT_EQ(sounds, 1);
  // The request stays pending and is armed for 11:00 the next day, 90000 s after the start.
  EXPECT_EQ(armed, now.addingSeconds(3600 + 86400));
  ASSERT_EQ(center->pending().size(), 1u);
  // The server would have been asked by now if anything had been sent: ask it something after.
  EXPECT_EQ(await(center->authorizationStatus()), TimerNotificationAuthorization::authorized);
  EXPECT_TRUE(server.notices.empty());
}

TEST_F(LinuxTimerNotificationCenterTest, pendingRequestsOutliveTheProgramAndMissedOnesComeOnce) {
  FakeNotificationServer server(bus);
  center = makeCenter();
  const auto request = timers::makeTimerNotificationRequest({"Plan", 2, "1m"}, std::nullopt, "Plan",
                                                            now.addingSeconds(60));
  EXPECT_TRUE(await(center->add(request)));
  // Destroying the center must leave the pending file in place, as the next one reads the request
  // back from it.
  center.reset();

  // The timer was due after 60 s, so it is 3540 s late when the new center starts. It is still
  // armed for its original instant.
  clock.advance(3600);
  center = makeCenter();
  ASSERT_EQ(center->pending().size(), 1u);
  EXPECT_EQ(center->pending().begin()->second.request, request);
  EXPECT_EQ(armed, now.addingSeconds(60)) << "a past instant fires at once";
  center->deliverDue();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !server.notices.empty(); }, 10.0));
  EXPECT_EQ(server.notices.front().body, "Plan");
  // A third center finds nothing pending, which shows that the delivery was also written to the
  // file and the missed timer won't come again.
  center.reset();
  center = makeCenter();
  EXPECT_TRUE(center->pending().empty());
}

// The broken file is moved to a name with .unreadable added, which keeps its content and frees the
// usual name for a new file.
TEST_F(LinuxTimerNotificationCenterTest, unreadableFileIsSetAsideAndCountsAsEmpty) {
  ASSERT_TRUE(kf::writeFileAtomically(folder / "timer-notifications.json", "{not json"));
  center = makeCenter();
  EXPECT_TRUE(center->pending().empty());
  EXPECT_TRUE(std::filesystem::exists(folder / "timer-notifications.json.unreadable"));
  EXPECT_FALSE(std::filesystem::exists(folder / "timer-notifications.json"));
}

TEST_F(LinuxTimerNotificationCenterTest, timerfdWakesTheLoopForAnInstantAlreadyPast) {
  TimerfdWallClockAlarm alarm;
  int fires = 0;
  // The handler is set before arming, because an instant already past can fire on the first turn
  // of the loop.
  alarm.onFire = [&] { ++fires; };
  alarm.arm(kf::Date::now().addingSeconds(-1));
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return fires > 0; }, 10.0));
  alarm.arm(std::nullopt);
}

}  // namespace
}  // namespace kestrow::platform
