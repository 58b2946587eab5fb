#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell {
namespace {

using testing::FakeEditor;
using testing::FakeRenameService;
using testing::FakeUrlHandler;
using testing::FakeWindowSystem;
using testing::Journal;
using testing::ShellFolders;

constexpr const char* timedOutLine = "flushAllPersistence timed out at quit; proceeding";

class AppDelegateTest : public ::testing::Test {
 protected:
  AppDelegateTest() { kf::overrideLogPrivacy(true); }
  ~AppDelegateTest() override { kf::overrideLogPrivacy(std::nullopt); }

  std::shared_ptr<AppDelegate> makeDelegate(AppDelegate::RunKind kind = {}) {
    return std::make_shared<AppDelegate>(kind, &windows);
  }
  std::shared_ptr<AppEnvironment> environmentWithHandler() {
    auto environment = folders.environment();
    environment->setUrlActionHandler(handler);
    return environment;
  }

  kf::FakeMainLoopClock loop;
  ShellFolders folders;
  FakeWindowSystem windows;
  std::shared_ptr<FakeUrlHandler> handler = std::make_shared<FakeUrlHandler>();
};

TEST_F(AppDelegateTest, opensNoteAndMarkdownFilesOnceEvenWhenQueuedBeforeTheContainer) {
  auto delegate = makeDelegate();
  kf::LogCapture log;
  delegate->applicationOpen({"file:///notes/A.MD", "file:///notes/b.Markdown",
                             "file:///notes/c.txt", "https://example.org/d.md",
                             "file:///notes/no-extension", "file:///notes/e.mdown"});
  delegate->applicationOpen({"file:///notes/c.txt", "kestrow://open?name=x.md"});
  kf::FakeMainLoopClock::settle();

  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{R"(Open files: ["A.MD", "b.Markdown", "e.mdown"])"}));
  const std::vector<std::filesystem::path> expected = {"/notes/A.MD", "/notes/b.Markdown",
                                                       "/notes/e.mdown"};
  EXPECT_EQ(delegate->pendingFileURLs(), expected);

  delegate->setEnvironment(environmentWithHandler());
  delegate->drainPendingEvents();
  delegate->drainPendingEvents();
  EXPECT_EQ(handler->openedBatches, (std::vector<std::vector<std::filesystem::path>>{expected}));
  EXPECT_TRUE(delegate->pendingFileURLs().empty());

  // With a container the files go to the handler on a later turn, not into the queue.
  delegate->applicationOpen({"file:///notes/f.kestrow"});
  EXPECT_EQ(handler->openedBatches.size(), 1U);
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(handler->openedBatches.size(), 2U);
  EXPECT_EQ(handler->openedBatches[1], (std::vector<std::filesystem::path>{"/notes/f.kestrow"}));
}

TEST_F(AppDelegateTest, logsOnlyTheSchemeHostAndPathOfAReceivedURL) {
  struct Case {
    const char* url;
    std::optional<std::string> logged;
  };
  const Case cases[] = {
      {.url = "kestrow://open?name=Plan&code=4711", .logged = "kestrow://open"},
      {.url = "kestrow://x-callback-url/add-text?text=secret#frag",
       .logged = "kestrow://x-callback-url/add-text"},
      {.url = "kestrow://user:password@host/create?x=1", .logged = "kestrow://host/create"},
      {.url = "kestrow:open?name=a", .logged = "kestrow:open"},
      {.url = "not a url", .logged = std::nullopt},
      {.url = "", .logged = std::nullopt},
      // Parses without a host and with a path from "//": GLib cannot write it back.
      {.url = "file:/..///.", .logged = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto delegate = makeDelegate();
    kf::LogCapture log;
    delegate->handleURLEvent(c.url);
    kf::FakeMainLoopClock::settle();
    if (c.logged) {
      EXPECT_EQ(log.messages(), (std::vector<std::string>{"Received URL: " + *c.logged}));
      EXPECT_EQ(delegate->pendingURLs(), (std::vector<std::string>{c.url}));
    } else {
      EXPECT_TRUE(log.messages().empty());
      EXPECT_TRUE(delegate->pendingURLs().empty());
    }
  }
}

TEST_F(AppDelegateTest, queuedURLsAreReplayedInArrivalOrderOnce) {
  auto delegate = makeDelegate();
  delegate->handleURLEvent("kestrow://open?name=A");
  delegate->handleURLEvent("kestrow://open?name=B");
  kf::FakeMainLoopClock::settle();
  // A container without a URL handler yet keeps them waiting.
  delegate->setEnvironment(folders.environment());
  delegate->drainPendingEvents();
  EXPECT_EQ(delegate->pendingURLs().size(), 2U);

  delegate->environment()->setUrlActionHandler(handler);
  delegate->drainPendingEvents();
  delegate->drainPendingEvents();
  EXPECT_EQ(handler->urls,
            (std::vector<std::string>{"kestrow://open?name=A", "kestrow://open?name=B"}));

  delegate->handleURLEvent("kestrow://open?name=C");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(handler->urls.back(), "kestrow://open?name=C");
  EXPECT_TRUE(delegate->pendingURLs().empty());
}

TEST_F(AppDelegateTest, signInCallbacksGoToTheSignInBeforeAnyURLAction) {
  auto delegate = makeDelegate();
  delegate->setEnvironment(environmentWithHandler());
  std::vector<std::string> taken;
  delegate->setOAuthCallbackHandler([&taken](std::string_view url) {
    if (!url.starts_with("kestrow://oauth/")) return false;
    taken.emplace_back(url);
    return true;
  });
  delegate->handleURLEvent("kestrow://oauth/todoist?code=c&state=s");
  delegate->handleURLEvent("kestrow://open?name=A");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(taken, (std::vector<std::string>{"kestrow://oauth/todoist?code=c&state=s"}));
  EXPECT_EQ(handler->urls, (std::vector<std::string>{"kestrow://open?name=A"}));
  EXPECT_TRUE(delegate->pendingURLs().empty());
}

TEST_F(AppDelegateTest, appliesTimerAnswersByKindAndAction) {
  struct Case {
    const char* action;
    const char* kind;
    bool restartsTimer;
    bool opensNote;
  };
  const Case cases[] = {
      {.action = "restart", .kind = "timer", .restartsTimer = true, .opensNote = false},
      {.action = "restart", .kind = "alarm", .restartsTimer = false, .opensNote = false},
      {.action = "open", .kind = "alarm", .restartsTimer = false, .opensNote = true},
      {.action = "open", .kind = "timer", .restartsTimer = false, .opensNote = true},
      {.action = "default", .kind = "timer", .restartsTimer = false, .opensNote = true},
      {.action = "dismiss", .kind = "timer", .restartsTimer = false, .opensNote = false},
      {.action = "open", .kind = "reminder", .restartsTimer = false, .opensNote = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " on " + c.kind);
    auto delegate = makeDelegate();
    auto environment = folders.environment();
    auto sessionState = editor::NoteSessionState::create(std::nullopt);
    environment->registerWindow({.noteSessionState = sessionState});
    delegate->setEnvironment(environment);
    const editor::NoteSessionState::TimerKey key{
        .vaultPath = "Work/Plan", .lineNumber = 3, .content = "tea 4m"};
    const kf::Date started{.secondsSinceReference = 100};
    (void)sessionState->ensureTimerStarted(key, started);

    delegate->handleTimerNotificationResponse({.actionIdentifier = c.action,
                                               .vaultPath = u"Work/Plan",
                                               .lineNumber = 3,
                                               .content = "tea 4m",
                                               .kind = c.kind});
    EXPECT_EQ(sessionState->timerStartDates.get().at(key) != started, c.restartsTimer);
    const auto& pending = environment->inAppNavigator().pendingOpen.get();
    EXPECT_EQ(pending.has_value(), c.opensNote);
    if (pending) {
      EXPECT_EQ(pending->vaultPath, u"Work/Plan");
    }
    EXPECT_FALSE(pending && pending->fragment);
  }
}

TEST_F(AppDelegateTest, timerAnswersWaitForASessionStateAndAreAppliedOnce) {
  auto delegate = makeDelegate();
  const TimerNotificationResponseData open{
      .actionIdentifier = "open", .vaultPath = u"Plan", .kind = "timer"};
  delegate->handleTimerNotificationResponse(open);
  auto environment = folders.environment();
  delegate->setEnvironment(environment);
  // A container without a window's session state still queues.
  delegate->handleTimerNotificationResponse(
      {.actionIdentifier = "restart", .vaultPath = u"Plan", .lineNumber = 1, .kind = "timer"});
  ASSERT_EQ(delegate->pendingTimerNotificationResponses().size(), 2U);

  auto sessionState = editor::NoteSessionState::create(std::nullopt);
  const kf::Date started{.secondsSinceReference = 100};
  (void)sessionState->ensureTimerStarted({.vaultPath = "Plan", .lineNumber = 1}, started);
  environment->registerWindow({.noteSessionState = sessionState});
  int opens = 0;
  auto connection = environment->inAppNavigator().pendingOpen.changed().connect([&] { ++opens; });
  delegate->drainPendingEvents();
  delegate->drainPendingEvents();
  connection.disconnect();

  EXPECT_EQ(opens, 1);
  EXPECT_NE(sessionState->timerStartDates.get().begin()->second, started);
  EXPECT_TRUE(delegate->pendingTimerNotificationResponses().empty());
}

TEST_F(AppDelegateTest, quitTerminatesAtOnceWithoutAContainerOrUnderTheTestHarness) {
  kf::LogCapture log;
  EXPECT_TRUE(makeDelegate()->applicationShouldTerminate());
  auto harness = makeDelegate({.isTestHarness = true});
  harness->setEnvironment(folders.environment());
  EXPECT_TRUE(harness->applicationShouldTerminate());

  auto delegate = makeDelegate();
  delegate->setEnvironment(folders.environment());
  EXPECT_TRUE(delegate->applicationShouldTerminate());
  EXPECT_LT(loop.elapsed(), 0.1);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppDelegateTest, aFlushThatNeverEndsIsGivenUpAfterTwoSecondsInOrder) {
  Journal journal;
  auto environment = folders.environment();
  auto rename = std::make_shared<FakeRenameService>(journal);
  environment->setNoteRenameService(rename);
  auto editorA = std::make_shared<FakeEditor>(journal, "A", 1);
  auto editorB = std::make_shared<FakeEditor>(journal, "Work/B", 2, "disk full");
  auto editorGone = std::make_shared<FakeEditor>(journal, "Gone", 3);
  environment->registerWindow({.editor = editorA});
  environment->registerWindow({.editor = editorGone});
  environment->registerWindow({.editor = editorB});
  editorGone.reset();

  const auto sessionFile = folders.root() / "note-session-state.json";
  auto sessionState = editor::NoteSessionState::create(sessionFile);
  environment->registerWindow({.noteSessionState = sessionState});
  (void)sessionState->ensureTimerStarted({.vaultPath = "A", .lineNumber = 0, .content = "t"},
                                         kf::Date::now());
  environment->addPersistentStore("first", [&] {
    journal.push_back(std::filesystem::exists(sessionFile) ? "first after session file"
                                                           : "first before session file");
  });
  bool release = false;
  environment->addPersistentStore("stuck", [&]() -> kf::Task<void> {
    journal.push_back("stuck");
    while (!release) (void)co_await kf::sleepFor(0.5);
  });
  environment->addPersistentStore("last", [&] { journal.push_back("last"); });

  auto delegate = makeDelegate();
  delegate->setEnvironment(environment);
  kf::LogCapture log;
  const double start = loop.elapsed();
  EXPECT_FALSE(delegate->applicationShouldTerminate());
  const double waited = loop.elapsed() - start;

  EXPECT_GE(waited, 2.0);
  EXPECT_LT(waited, 2.05);
  EXPECT_EQ(journal, (Journal{"rename", "flush A", "record A", "flush Work/B", "record Work/B",
                              "first after session file", "stuck"}));
  const auto messages = log.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), timedOutLine), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Failed to write note 'Work/B' at quit: disk full"),
            1);

  // The flush goes on after the quit gave up on it.
  release = true;
  loop.advance(1.0);
  EXPECT_EQ(journal.back(), "last");
}

TEST_F(AppDelegateTest, resigningActiveStartsTheFlushWithoutWaitingForIt) {
  Journal journal;
  auto environment = folders.environment();
  auto editor = std::make_shared<FakeEditor>(journal, "A", 1);
  environment->registerWindow({.editor = editor});
  environment->addPersistentStore("store", [&] { journal.push_back("store"); });
  auto delegate = makeDelegate();
  delegate->setEnvironment(environment);

  delegate->applicationDidResignActive();
  EXPECT_TRUE(journal.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(journal, (Journal{"flush A", "record A", "store"}));

  journal.clear();
  auto harness = makeDelegate({.isTestHarness = true});
  harness->setEnvironment(environment);
  harness->applicationDidResignActive();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(journal.empty());
}

TEST_F(AppDelegateTest, reopeningBringsTheRightMainWindowForward) {
  using Window = WindowSystem::MainWindow;
  struct Case {
    const char* name;
    std::vector<Window> windows;
    std::vector<WindowId> presented;
    int showRequests;
  };
  const Case cases[] = {
      {.name = "no main window", .windows = {}, .presented = {}, .showRequests = 1},
      {.name = "one minimized",
       .windows = {{.id = 1, .isVisible = true, .isMinimized = true}},
       .presented = {1},
       .showRequests = 0},
      {.name = "minimized then visible",
       .windows = {{.id = 1, .isVisible = true, .isMinimized = true}, {.id = 2, .isVisible = true}},
       .presented = {2},
       .showRequests = 0},
      {.name = "all hidden",
       .windows = {{.id = 5, .isVisible = false}, {.id = 6, .isVisible = false}},
       .presented = {5},
       .showRequests = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows = FakeWindowSystem{};
    windows.windows = c.windows;
    kf::LogCapture log;
    makeDelegate()->applicationShouldHandleReopen();
    EXPECT_EQ(windows.presented, c.presented);
    EXPECT_EQ(windows.showRequests, c.showRequests);
    EXPECT_EQ(windows.activations, c.presented.empty() ? 0 : 1);
    EXPECT_EQ(log.messages().size(), c.windows.empty() ? 1U : 0U);
  }

  windows = FakeWindowSystem{};
  makeDelegate({.isBackground = true})->applicationShouldHandleReopen();
  EXPECT_EQ(windows.showRequests, 0);
}

TEST_F(AppDelegateTest, aColdLaunchAsksForAMainWindowUntilOneExists) {
  struct Case {
    const char* name;
    bool windowExists;
    int opensWindowOnRequest;
    int showRequests;
    std::vector<std::string> messages;
  };
  const std::string firstMessage =
      "Cold launch: no main window after restoration, requesting new one (attempt 0)";
  const Case cases[] = {
      {.name = "window restored",
       .windowExists = true,
       .opensWindowOnRequest = 0,
       .showRequests = 0,
       .messages = {}},
      {.name = "opened at once",
       .windowExists = false,
       .opensWindowOnRequest = 1,
       .showRequests = 1,
       .messages = {firstMessage}},
      {.name = "opened on the third request",
       .windowExists = false,
       .opensWindowOnRequest = 3,
       .showRequests = 3,
       .messages = {firstMessage}},
      {.name = "never opened",
       .windowExists = false,
       .opensWindowOnRequest = 0,
       .showRequests = 31,
       .messages = {firstMessage,
                    "Cold launch: main window could not be created after 30 attempts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows = FakeWindowSystem{};
    if (c.windowExists) windows.windows.push_back({.id = 1, .isVisible = true});
    windows.opensWindowOnRequest = c.opensWindowOnRequest;
    auto delegate = makeDelegate();
    kf::LogCapture log;
    delegate->applicationDidFinishLaunching();
    loop.advance(5.0);
    EXPECT_EQ(windows.showRequests, c.showRequests);
    EXPECT_EQ(log.messages(), c.messages);
  }
}

TEST_F(AppDelegateTest, aBackgroundRunClosesItsMainWindowsOnALaterTurn) {
  windows.windows.push_back({.id = 1, .isVisible = true});
  auto delegate = makeDelegate({.isBackground = true});
  delegate->applicationDidFinishLaunching();
  EXPECT_EQ(windows.closeRequests, 0);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(windows.closeRequests, 1);
  EXPECT_EQ(windows.showRequests, 0);
}

}  // namespace
}  // namespace kestrow::shell
