/*
 * Drives the focus coordinator with a fake window, editor and full-window destinations, and checks
 * who ends up with the keyboard focus. A test sets up the fakes, makes a request or registers a
 * destination, and then runs the fake main loop, because focusing happens in later turns and not
 * inside the call. Results are read from the editor's call count, the flag writes a destination
 * recorded, and the captured log lines, which carry a request's reason and its outcome. Tests that
 * look between two steps run single turns, the others settle the loop.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/pane/EditorFocusCoordinator.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace kestrow::editor {
namespace {

using Coordinator = EditorFocusCoordinator;

// The defaults describe a window in which focusing is allowed, so a test changes just the
// condition it is about.
class FakeWindow : public FocusPort {
 public:
  bool key = true;
  bool fieldEditor = false;
  bool menu = false;
  bool isKeyWindow() const override { return key; }
  bool fieldEditorOwnsFocus() const override { return fieldEditor; }
  bool popoverOwnsFocus() const override { return menu; }
};

class FakeEditor : public FocusableEditor {
 public:
  bool inWindow = true;
  bool focused = false;
  int focusCalls = 0;
  bool isInWindow() const override { return inWindow; }
  bool ownsFocus() const override { return focused; }
  // Focus arrives at once and stays, so a test that wants a second grab has to set focused back to
  // false first. The counter tells a new grab from focus that was already held.
  void takeFocus() override {
    ++focusCalls;
    focused = true;
  }
};

// A full-window destination: its focus flag, its generation, and whether the toolkit follows the
// flag (publishing the marker of the destination that holds focus).
struct FakeDestination {
  Coordinator::Destination destination;
  bool focused = false;
  Coordinator::Token generation = 0;
  bool toolkitFollows = true;
  std::vector<bool> flagWrites;

  // The callbacks capture this, so the object must stay in place while the coordinator can still
  // call them. They hold the coordinator weakly, because it keeps them and a shared pointer here
  // would form a cycle.
  Coordinator::Token registerAt(Coordinator& coordinator) {
    std::weak_ptr<Coordinator> weak = coordinator.shared_from_this();
    return coordinator.registerReplacementTarget(
        destination,
        [this, weak](bool value) {
          focused = value;
          flagWrites.push_back(value);
          const auto strong = weak.lock();
          // The marker carries the generation stored at this moment, so the coordinator has to
          // issue the generation before it writes true. Writing false publishes nullopt. With
          // toolkitFollows off, the write is recorded but no marker goes out.
          if (strong && toolkitFollows) {
            strong->syncFocusedMarker(
                value ? std::optional(Coordinator::FocusMarker{destination, generation})
                      : std::nullopt);
          }
        },
        [this] { return focused && toolkitFollows; },
        [this](Coordinator::Token value) { generation = value; }, [this] { return generation; });
  }
};

struct Fixture {
  // Members are built in this order and destroyed in reverse, so the clock and the log capture are
  // in place before the coordinator exists.
  kf::FakeMainLoopClock clock;
  kf::LogCapture logs;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
  std::shared_ptr<Coordinator> coordinator = Coordinator::create(window, true);

  Fixture() { coordinator->attachEditor(editor); }
  static void turns(int count) {
    for (int i = 0; i < count; ++i) kf::FakeMainLoopClock::turn();
  }
  // Filtering by category keeps entries from other parts of the program out of the exact
  // comparisons below.
  std::vector<std::string> focusLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : logs.entries()) {
      if (entry.category == "EditorFocus") lines.push_back(entry.message);
    }
    return lines;
  }
};

TEST(EditorFocusCoordinator, focusesTheEditorOnlyWhenThePolicyAllows) {
  // Each entry names just what differs from the free case, where the window is key and nothing
  // else holds focus.
  struct Case {
    const char* name;
    bool key = true;
    bool fieldEditor = false;
    bool menu = false;
    bool inWindow = true;
    bool alreadyFocused = false;
    bool claim = false;
    int focusCalls;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {.name = "free", .focusCalls = 1, .lines = {"remount: makeFirstResponder(editor)"}},
      {.name = "not key",
       .key = false,
       .focusCalls = 0,
       .lines = {"remount: skip: policy (key=false claims=0)"}},
      {.name = "field editor",
       .fieldEditor = true,
       .focusCalls = 0,
       .lines = {"remount: skip: field editor owns focus"}},
      {.name = "open menu",
       .menu = true,
       .focusCalls = 0,
       .lines = {"remount: skip: popover owns focus"}},
      {.name = "other window",
       .inWindow = false,
       .focusCalls = 0,
       .lines = {"remount: skip: editor not in window"}},
      {.name = "already focused", .alreadyFocused = true, .focusCalls = 0, .lines = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.window->key = c.key;
    f.window->fieldEditor = c.fieldEditor;
    f.window->menu = c.menu;
    f.editor->inWindow = c.inWindow;
    f.editor->focused = c.alreadyFocused;
    f.coordinator->requestFocus(Coordinator::Reason::remount);
    // The request merely queues work; a focus call made synchronously would fail here.
    EXPECT_EQ(f.editor->focusCalls, 0) << "nothing happens before the next turn";
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(f.editor->focusCalls, c.focusCalls);
    EXPECT_EQ(f.focusLines(), c.lines);
  }
}

TEST(EditorFocusCoordinator, newerRequestsAndClaimsSupersedeWaitingOnes) {
  Fixture f;
  // Both requests fall into the same turn. Just the second one runs, and the first leaves no log
  // line, not even a skip.
  f.coordinator->requestFocus(Coordinator::Reason::windowBecameKey);
  f.coordinator->requestFocus(Coordinator::Reason::appBecameActive);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.focusLines(),
            (std::vector<std::string>{"appBecameActive: makeFirstResponder(editor)"}));

  // A claim between a request and its turn drops it; releasing one of two claims requests
  // nothing; releasing the last queues one claimReleased request.
  f.editor->focused = false;
  f.coordinator->requestFocus(Coordinator::Reason::remount);
  const auto palette = f.coordinator->claim();
  const auto findBar = f.coordinator->claim();
  // The claim clears the waiting request at once, before any turn runs, so the settle below has
  // nothing to carry out and the count stays at 1.
  EXPECT_EQ(f.coordinator->focusRequest(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.editor->focusCalls, 1);
  f.coordinator->releaseClaim(findBar);
  // The palette's claim is still held, so the release above must not queue anything.
  EXPECT_EQ(f.coordinator->focusRequest(), std::nullopt);
  f.coordinator->releaseClaim(palette);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.editor->focusCalls, 2);
  EXPECT_EQ(f.focusLines().back(), "claimReleased: makeFirstResponder(editor)");
}

TEST(EditorFocusCoordinator, aDestinationIsFocusedThroughItsFlagAndVerifiedByItsGeneration) {
  Fixture f;
  FakeDestination browser{.destination = Coordinator::Destination::browseNotes};
  browser.registerAt(*f.coordinator);
  // The destination changes during registration itself; the focusing follows over the next turns.
  EXPECT_EQ(f.coordinator->destination(), Coordinator::Destination::browseNotes);
  Fixture::turns(1);  // applies: generation issued, flag off
  // The flag goes off before it goes on, so raising it is a real change, and the marker that the
  // change publishes carries the generation issued in this turn.
  EXPECT_EQ(browser.flagWrites, (std::vector<bool>{false}));
  Fixture::turns(1);  // flag on
  Fixture::turns(1);  // verified
  EXPECT_EQ(browser.flagWrites, (std::vector<bool>{false, true}));
  kf::FakeMainLoopClock::settle();
  // A verified focus is silent: no log line, no retry, and the editor is left alone.
  EXPECT_TRUE(f.focusLines().empty());
  EXPECT_EQ(f.editor->focusCalls, 0);
}

TEST(EditorFocusCoordinator, aDestinationWhoseFocusNeverArrivesGetsTwoAttempts) {
  Fixture f;
  FakeDestination settings{.destination = Coordinator::Destination::settings,
                           .toolkitFollows = false};
  settings.registerAt(*f.coordinator);
  kf::FakeMainLoopClock::settle();
  // Two rounds of off and on: the first attempt and one retry. No marker is ever published, so
  // both verifications fail, the first logging the retry and the second the final failure.
  EXPECT_EQ(settings.flagWrites, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(f.focusLines(),
            (std::vector<std::string>{"destinationRetry: retry @FocusState: settings",
                                      "destinationRetry: focus verification failed: settings"}));
  EXPECT_TRUE(settings.focused) << "the flag stays on after the last attempt";
}

TEST(EditorFocusCoordinator, aMenuOpenedBeforeOrDuringTheStepsKeepsTheFocus) {
  // A context menu of a browser row: the window turns active again as the menu grabs the keys.
  {
    Fixture f;
    FakeDestination browser{.destination = Coordinator::Destination::browseNotes};
    browser.registerAt(*f.coordinator);
    kf::FakeMainLoopClock::settle();
    // The browser already holds focus here; clearing its record leaves just the writes that the
    // next request might cause.
    browser.flagWrites.clear();
    f.window->menu = true;
    f.coordinator->requestFocus(Coordinator::Reason::windowBecameKey);
    kf::FakeMainLoopClock::settle();
    EXPECT_TRUE(browser.flagWrites.empty());
    EXPECT_EQ(f.focusLines(),
              (std::vector<std::string>{"windowBecameKey: skip: popover owns focus"}));
  }
  Fixture f;
  FakeDestination browser{.destination = Coordinator::Destination::browseNotes};
  browser.registerAt(*f.coordinator);
  Fixture::turns(1);  // generation issued, flag off
  f.window->menu = true;
  // The menu opened after the flag went off, so the policy has to be checked again before the flag
  // is raised, not just when the request starts.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(browser.flagWrites, (std::vector<bool>{false}))
      << "the flag is not raised under a menu";
}

TEST(EditorFocusCoordinator, aMarkerFromAnEarlierGenerationDoesNotCount) {
  Fixture f;
  FakeDestination browser{.destination = Coordinator::Destination::browseNotes,
                          .toolkitFollows = false};
  browser.registerAt(*f.coordinator);
  Fixture::turns(2);
  // The view holds focus, but its marker carries a stale generation.
  browser.toolkitFollows = true;
  // With toolkitFollows on, the destination itself reports that it has focus, so the generation
  // mismatch is what makes verification fail. If the issued generation is n, this marker carries n
  // + 100.
  f.coordinator->syncFocusedMarker(
      Coordinator::FocusMarker{Coordinator::Destination::browseNotes, browser.generation + 100});
  Fixture::turns(1);
  EXPECT_EQ(f.focusLines(),
            (std::vector<std::string>{"destinationRetry: retry @FocusState: browseNotes"}));
  // The retry lowers and raises the flag again, and this time the fake publishes a marker with its
  // current generation, so no second line appears.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.focusLines().size(), 1u) << "the retry's own marker verifies";
}

TEST(EditorFocusCoordinator, theNewestRegistrationWinsAndAttachingTheEditorDropsIt) {
  Fixture f;
  FakeDestination settings{.destination = Coordinator::Destination::settings};
  FakeDestination browser{.destination = Coordinator::Destination::browseNotes};
  const auto settingsToken = settings.registerAt(*f.coordinator);
  const auto browserToken = browser.registerAt(*f.coordinator);
  kf::FakeMainLoopClock::settle();
  const auto lastRequest = f.coordinator->focusRequest();
  // The browser registered later and replaced the settings, so this token no longer names the
  // current target. A view that goes away late must not take focus from its successor.
  f.coordinator->releaseReplacementTarget(settingsToken);
  EXPECT_EQ(f.coordinator->destination(), Coordinator::Destination::browseNotes);
  EXPECT_EQ(f.coordinator->focusRequest(), lastRequest) << "a stale token requests nothing";

  // Releasing the current target lowers its flag and returns the destination to the editor at
  // once; the editor receives focus in a later turn.
  f.coordinator->releaseReplacementTarget(browserToken);
  EXPECT_FALSE(browser.focused);
  EXPECT_EQ(f.coordinator->destination(), Coordinator::Destination::editor);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.editor->focusCalls, 1);

  browser.registerAt(*f.coordinator);
  f.coordinator->attachEditor(f.editor);
  EXPECT_EQ(f.coordinator->destination(), Coordinator::Destination::editor);
}

TEST(EditorFocusCoordinator, anUnmountedDestinationAndAGoneCoordinatorDoNothing) {
  {
    Fixture f;
    FakeDestination media{.destination = Coordinator::Destination::mediaBrowser};
    const auto token = media.registerAt(*f.coordinator);
    kf::FakeMainLoopClock::settle();
    // The target is dropped without the destination changing back: nothing to focus.
    f.coordinator->attachEditor({});
    f.coordinator->requestFocus(Coordinator::Reason::remount);
    kf::FakeMainLoopClock::settle();
    // Releasing after the target was dropped must also be harmless.
    f.coordinator->releaseReplacementTarget(token);
    EXPECT_EQ(f.editor->focusCalls, 0);
  }
  Fixture f;
  f.coordinator->requestFocus(Coordinator::Reason::remount);
  // This drops the fixture's shared pointer while a request is still queued, so the queued work
  // must neither keep the coordinator alive to focus the editor nor touch it once it is gone.
  f.coordinator.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.editor->focusCalls, 0);
}

TEST(EditorFocusCoordinator, destinationsRoundTripTheirRawValues) {
  for (const auto destination :
       {Coordinator::Destination::editor, Coordinator::Destination::browseNotes,
        Coordinator::Destination::mediaBrowser, Coordinator::Destination::settings}) {
    EXPECT_EQ(Coordinator::destinationFromRawValue(Coordinator::rawValue(destination)),
              destination);
  }
  // Matching is exact, and an unknown string gives nullopt instead of falling back to a
  // destination.
  EXPECT_EQ(Coordinator::destinationFromRawValue("Editor"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::editor
