/*
 * Checks the find bar's model and the pane model that connects it to the page, the window level
 * and the editor's selection. The fakes record what they are told, and the tests play the page's
 * part by calling the results handler that the pane installs when it appears. Calls therefore
 * follow the pane's life: appeared() first, then queries and reports, then disappearing or
 * destruction. Most effects are immediate, but raising the windows at appearance waits for the
 * main loop.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/pane/EditorPaneModel.h"
#include "platform/base/MainLoop.h"

namespace kestrow::editor {
namespace {

class RecordingFindPage : public FindPage {
 public:
  std::vector<std::string> calls;
  // Kept so that a test can report matches as the page would. It is empty until a pane has
  // appeared, and calling an empty std::function throws.
  std::function<void(int64_t, int64_t)> resultsHandler;

  void setFindQuery(const kf::Text& query, bool caseSensitive) override {
    // Copying UTF-16 units into chars keeps ASCII intact but nothing beyond it, so queries in
    // these tests stay ASCII.
    calls.push_back("setFindQuery '" + std::string(query.begin(), query.end()) + "' " +
                    (caseSensitive ? "true" : "false"));
  }
  void findNextMatch() override { calls.emplace_back("findNextMatch"); }
  void findPreviousMatch() override { calls.emplace_back("findPreviousMatch"); }
  void setFindResultsHandler(std::function<void(int64_t, int64_t)> handler) override {
    resultsHandler = std::move(handler);
  }
};

class RecordingLevel : public WindowLevel {
 public:
  std::vector<bool> levels;
  void setPinnedOnTop(bool pinned) override { levels.push_back(pinned); }
};

struct Fixture {
  std::shared_ptr<RecordingFindPage> page = std::make_shared<RecordingFindPage>();
  std::shared_ptr<RecordingLevel> level = std::make_shared<RecordingLevel>();
  std::vector<int> selection{1};
  bool pinned = false;
  // The pane comes last because its callbacks capture this and read the members above, which must
  // be built earlier and destroyed later. They read live values, so a test can change selection or
  // pinned directly.
  EditorPaneModel pane{{.page = page,
                        .windowLevel = level,
                        .selectionCount = [this] { return selection.size(); },
                        .collapseToPrimarySelection = [this] { selection.resize(1); },
                        .readPinnedOnTop = [this] { return pinned; },
                        .writePinnedOnTop = [this](bool value) { pinned = value; }}};
};

TEST(FindBarViewModel, theCounterReadsTheMatchesThePageReported) {
  struct Case {
    kf::Text query;
    int64_t count;
    int64_t index;
    std::string text;
  };
  // The index counts from zero and the text from one, so index 1 of 7 reads "2 of 7". An index of
  // -1 means no current match and leaves just the total. An empty query shows nothing even when
  // the count is 5, and large numbers get no separators.
  const std::vector<Case> cases = {
      {.query = u"", .count = 5, .index = 1, .text = ""},
      {.query = u"x", .count = 0, .index = -1, .text = "No matches"},
      {.query = u"x", .count = 3, .index = -1, .text = "3 found"},
      {.query = u"x", .count = 7, .index = 1, .text = "2 of 7"},
      {.query = u"x", .count = 12000, .index = 11999, .text = "12000 of 12000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FindBarViewModel model;
    model.query.set(c.query);
    model.updateMatches(c.count, c.index);
    EXPECT_EQ(model.statusText(), c.text);
  }
}

TEST(FindBarViewModel, publishesOnlyRealChangesAndReturnStepsByShift) {
  FindBarViewModel model;
  EXPECT_FALSE(model.canStep());
  int changes = 0;
  model.matchCount.changed().connect([&] { ++changes; });
  model.currentMatchIndex.changed().connect([&] { ++changes; });
  // These are the values a new model already has, so neither property signals.
  model.updateMatches(0, -1);
  EXPECT_EQ(changes, 0);
  // Both values differ now, which gives one signal for each property.
  model.updateMatches(2, 0);
  EXPECT_EQ(changes, 2);

  // Absent callbacks do nothing.
  model.submit(true);
  model.submit(false);
  std::vector<std::string> steps;
  model.onFindNext = [&] { steps.emplace_back("next"); };
  model.onFindPrevious = [&] { steps.emplace_back("previous"); };
  // The argument says whether Shift is held: true steps back, false steps forward.
  model.submit(true);
  model.submit(false);
  EXPECT_EQ(steps, (std::vector<std::string>{"previous", "next"}));
}

TEST(EditorPane, everyQueryChangeAndEveryClosingReachesThePage) {
  Fixture f;
  f.pane.appeared();
  auto& findBar = f.pane.findBar();
  f.pane.toggleFindBar();
  EXPECT_TRUE(findBar.isVisible.get());
  for (const auto* typed : {u"a", u"ab", u"abc"}) findBar.query.set(typed);
  f.page->resultsHandler(4, 1);
  EXPECT_EQ(findBar.statusText(), "2 of 4");
  f.pane.toggleFindBar();  // the toolbar's Find button while open closes it
  // Closing accounts for both empty queries at the end. The list is compared exactly, so losing
  // either one fails the test.
  EXPECT_EQ(f.page->calls,
            (std::vector<std::string>{"setFindQuery 'a' false", "setFindQuery 'ab' false",
                                      "setFindQuery 'abc' false", "setFindQuery '' false",
                                      "setFindQuery '' false"}));
  EXPECT_FALSE(findBar.isVisible.get());
  // Closing also forgets the reported matches, so a reopened bar does not start with the old
  // counter.
  EXPECT_EQ(findBar.matchCount.get(), 0);
  EXPECT_EQ(findBar.currentMatchIndex.get(), -1);

  // A host close action replaces the dismissal.
  int closes = 0;
  findBar.onClose = [&] { ++closes; };
  findBar.isVisible.set(true);
  f.pane.closeFindBar();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(findBar.isVisible.get());
}

TEST(EditorPane, paletteEntriesStepOnlyWithMatches) {
  Fixture f;
  f.pane.appeared();
  auto entries = f.pane.paletteEntries();
  // A wrong size has to stop the test here, because the entries are indexed below.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].action, "findInText");
  EXPECT_TRUE(entries[0].isEnabled());
  EXPECT_FALSE(entries[1].isEnabled());
  EXPECT_FALSE(entries[2].isEnabled());
  entries[0].handler();
  // Running the entry twice leaves the bar open: it shows the bar and does not toggle it.
  entries[0].handler();
  EXPECT_TRUE(f.pane.findBar().isVisible.get());
  f.page->resultsHandler(3, -1);
  // The same entry object becomes enabled after the report, so isEnabled reads the current state
  // and not a value fixed when the list was built. Matches without a current one are enough.
  EXPECT_TRUE(entries[1].isEnabled());
  entries[1].handler();
  entries[2].handler();
  EXPECT_EQ(f.page->calls.back(), "findPreviousMatch");
  EXPECT_EQ(f.page->calls[f.page->calls.size() - 2], "findNextMatch");
}

TEST(EditorPane, escapeEntriesFollowTheFindBarAndTheCursors) {
  Fixture f;
  EXPECT_TRUE(f.pane.dismissEntries().empty()) << "one cursor, bar closed";
  f.selection = {10, 20, 30};
  f.pane.findBar().isVisible.set(true);
  auto entries = f.pane.dismissEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Editor:findBar");
  EXPECT_EQ(entries[1].label, "Editor:multiCursor");
  entries[1].dismiss();
  // Collapsing keeps the first selection, 10, and drops 20 and 30.
  EXPECT_EQ(f.selection, std::vector<int>{10});
  entries[0].dismiss();
  EXPECT_FALSE(f.pane.findBar().isVisible.get());
  EXPECT_TRUE(f.pane.dismissEntries().empty());
}

TEST(EditorPane, withoutAHostNothingIsSentAndLateReportsAreDropped) {
  // With no collaborators at all, none of the calls below may reach for a missing page or
  // callback.
  EditorPaneModel hostless({});
  hostless.appeared();
  hostless.findBar().query.set(u"a");
  hostless.toggleFindBar();
  hostless.closeFindBar();
  EXPECT_FALSE(hostless.findBar().onFindNext);

  Fixture f;
  f.pane.appeared();
  auto handler = f.page->resultsHandler;
  f.pane.disappeared();
  EXPECT_FALSE(f.page->resultsHandler);
  {
    auto pane = std::make_unique<EditorPaneModel>(EditorPaneModel::Collaborators{.page = f.page});
    pane->appeared();
    // The copy outlives the pane, which is destroyed at the end of this block.
    handler = f.page->resultsHandler;
  }
  handler(2, 0);  // the pane and its model are gone: nothing happens
}

TEST(EditorPane, pinningMovesTheWindowsAndAppearingWhilePinnedRaisesThemALaterTurn) {
  kf::FakeMainLoopClock clock;
  Fixture f;
  f.pane.appeared();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(f.level->levels.empty()) << "unpinned at appearance changes no level";
  // Toggling moves the window level inside the call, so the levels are compared without running
  // the loop.
  f.pane.togglePinnedOnTop();
  f.pane.togglePinnedOnTop();
  EXPECT_FALSE(f.pinned);
  EXPECT_EQ(f.level->levels, (std::vector<bool>{true, false}));

  // Setting the stored value directly, not through the pane, stands for a pin that was already on
  // when the pane appears.
  f.pinned = true;
  f.level->levels.clear();
  f.pane.appeared();
  EXPECT_TRUE(f.level->levels.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(f.level->levels, std::vector<bool>{true});
}

TEST(EditorPane, toolbarTitlesAndActiveFlagsFollowTheState) {
  const auto rest = paneToolbarButtons(false, false, false);
  ASSERT_EQ(rest.size(), 7u);
  for (const auto& button : rest) EXPECT_FALSE(button.active) << button.title;
  EXPECT_EQ(rest[4].title, "Pin on Top");
  EXPECT_EQ(rest[6].title, "Show Rendered Pane");
  const auto on = paneToolbarButtons(true, true, true);
  // The titles name what a click will do, so a pinned window offers "Unpin Window".
  EXPECT_EQ(on[4].title, "Unpin Window");
  EXPECT_EQ(on[6].title, "Hide Rendered Pane");
  // The first four buttons stay inactive even with all three flags on.
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(on[i].active) << on[i].title;
  EXPECT_TRUE(on[4].active && on[5].active && on[6].active);
}

}  // namespace
}  // namespace kestrow::editor
