/*
 * Checks which notes MultiplexedPaneModel mounts, what fills the pane and when its timers make it
 * tick. Tests put note instances into the host's live list, choose the displayed one by path and
 * mostly script the timer services by path, whose recorded interval calls then serve as a count of
 * ticks. The model observes the host, the notes, the session and the settings, so many checks
 * follow a change directly, with no call to the model between. Tests that look at ticking call
 * appeared() first. Wall clock and main loop are separate fakes and have to be advanced together.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/multiplex/MultiplexedPaneModel.h"
#include "app/timers/PaneTimerServices.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerWallClockTicker.h"
#include "platform/base/Clock.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/multiplex/SubtreeFixture.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using TimerKey = editor::NoteSessionState::TimerKey;

// Adds a render host, scripted timer services and a wall clock to the shared pane fixture. The
// services record an interval call even for a path that has no script, which the tests that only
// count ticks rely on.
class PaneModelTest : public test::PaneFixture {
 protected:
  std::unique_ptr<MultiplexedPaneModel> make(MultiplexedPaneInputs inputs = {}) {
    return makeWith(timers_, std::move(inputs));
  }
  // Takes the timer services as an argument for the test that needs intervals worked out from the
  // items themselves. The model is given the host by address, so it has to be gone before the
  // fixture is.
  std::unique_ptr<MultiplexedPaneModel> makeWith(timers::PaneTimerServices& timers,
                                                 MultiplexedPaneInputs inputs = {}) {
    return std::make_unique<MultiplexedPaneModel>(
        std::move(inputs), MultiplexedPaneModel::Services{.host = &host_,
                                                          .settings = settings_,
                                                          .sessionState = session_,
                                                          .timers = timers,
                                                          .clock = wall_});
  }
  // The list is copied, extended and set as a whole, so observers hear of one change. Nothing
  // looks for a note already there under the same path: a second call with that path adds a second
  // instance.
  std::shared_ptr<NoteRenderInstance> alive(const char16_t* path) {
    auto instance = test::instanceAt(kf::Text(path));
    auto list = host_.aliveInstances.get();
    list.push_back(instance);
    host_.aliveInstances.set(list);
    return instance;
  }
  // Gives `instance` one timer item per text, on lines 1, 2, …
  static void withTimers(NoteRenderInstance& instance, std::vector<test::ItemSpec> specs) {
    std::vector<ItemNodePtr> nodes;
    int64_t line = 1;
    for (auto& spec : specs) {
      spec.type = ItemType::timer;
      spec.line = line++;
      nodes.push_back(test::makeItem(spec));
    }
    ASSERT_TRUE(instance.rebuild({.nodes = nodes}));
    // Bumped after the rebuild, so whoever listens to the generation finds the new items in place.
    instance.bumpRebuildGeneration();
  }
  void enableFullPane() {
    store_.set("fullPaneTimerUI", kf::PlistValue(true));
    // Lets the stored value reach the settings before a model is made or asked.
    settle();
  }

  NoteRenderHost host_{4};
  timers::ScriptedPaneTimerServices timers_;
  kf::FakeClock wall_{kf::Date{.secondsSinceReference = 5000}};
};

TEST_F(PaneModelTest, mountsEveryLiveNoteAndDisplaysTheActiveOne) {
  // Title, date and override given here are for the displayed note. Another mounted note takes its
  // title from titleFor and has no date or override, while the cap position of 31 reaches it too.
  auto model = make({.noteTitle = u"Shown",
                     .noteCreatedAt = kf::Date{.secondsSinceReference = 7},
                     .editorTitleCapTopPx = 31,
                     .titleOverride = u"Override",
                     .titleFor = [](const NoteRenderInstance& instance) {
                       return u"title of " + *instance.vaultPath.get();
                     }});
  EXPECT_TRUE(model->children().empty());  // no note, no preview: an empty stack
  EXPECT_EQ(model->displayedInstance(), nullptr);
  EXPECT_EQ(model->content(), PaneContent::instanceStack);

  auto first = alive(u"a.md");
  auto second = alive(u"b.md");
  host_.activeVaultPath.set(u"c.md");  // no live instance for the active path
  for (const PaneChild& child : model->children()) EXPECT_FALSE(child.isActive);

  host_.activeVaultPath.set(u"b.md");
  // Children keep the order of the live list: making b.md active marks it and does not move it to
  // the front.
  const std::vector<PaneChild> children = model->children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].key, "a.md");
  EXPECT_FALSE(children[0].isActive);
  EXPECT_EQ(children[0].noteTitle, u"title of a.md");
  EXPECT_EQ(children[0].noteCreatedAt, std::nullopt);
  EXPECT_EQ(children[0].titleOverride, std::nullopt);
  EXPECT_EQ(children[0].editorTitleCapTopPx, 31);
  EXPECT_EQ(children[1].key, "b.md");
  EXPECT_TRUE(children[1].isActive);
  EXPECT_EQ(children[1].noteTitle, u"Shown");
  EXPECT_EQ(children[1].noteCreatedAt, kf::Date{.secondsSinceReference = 7});
  EXPECT_EQ(children[1].titleOverride, u"Override");
  EXPECT_EQ(model->displayedInstance(), second);
}

TEST_F(PaneModelTest, aPreviewIsShownAloneUnderAKeyOfItsOwn) {
  alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  auto preview = test::instanceAt(std::nullopt);
  auto model = make();
  int layouts = 0;
  model->layoutChanged().connect([&] { ++layouts; });
  // The live and active a.md is not mounted beside the preview; the single child is the preview
  // itself.
  model->setInputs({.previewInstance = preview});
  const std::vector<PaneChild> children = model->children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].instance, preview);
  EXPECT_TRUE(children[0].isActive);
  EXPECT_TRUE(children[0].key.starts_with("__preview_"));
  EXPECT_TRUE(children[0].key.ends_with("__"));
  EXPECT_EQ(children[0].key, paneKey(*preview));
  // Two previews without a path need different keys, or the child of one could be taken for the
  // other's.
  EXPECT_NE(paneKey(*preview), paneKey(*test::instanceAt(std::nullopt)));
  EXPECT_GE(layouts, 1);

  // A path gives the preview its path as key.
  preview->vaultPath.set(u"p.md");
  // The key is worked out anew on each call, so it follows the path without new inputs.
  EXPECT_EQ(model->children()[0].key, "p.md");
}

TEST_F(PaneModelTest, fillsThePaneInOrderOfPrecedence) {
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"5m"}});
  // A running timer alone does not claim the pane; the setting each row switches has to be on as
  // well.
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  struct Case {
    const char* name;
    bool mediaBrowsing;
    bool previewItem;
    bool fullPane;
    bool cheatSheet;
    PaneContent content;
  };
  // A media preview needs both browsing and a file, and beats the rest. The full-pane timer comes
  // next, then the cheat sheet, and the instance stack is what remains. Rows with several flags
  // set show who wins; rows with half of the media condition show that it falls through.
  const Case cases[] = {
      {"nothing asked", false, false, false, false, PaneContent::instanceStack},
      {"media preview wins", true, true, true, true, PaneContent::mediaPreview},
      {"browsing without a file", true, false, false, true, PaneContent::cheatSheet},
      {"full-pane timer over cheat sheet", false, false, true, true, PaneContent::fullPaneTimer},
      {"a file but no browser", false, true, false, false, PaneContent::instanceStack},
      {"cheat sheet", false, false, false, true, PaneContent::cheatSheet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives a row, so every row writes the setting, also when it is off.
    store_.set("fullPaneTimerUI", kf::PlistValue(c.fullPane));
    settle();
    auto model =
        make({.isShowingCheatSheet = c.cheatSheet,
              .isMediaBrowsing = c.mediaBrowsing,
              .mediaPreviewItem =
                  c.previewItem ? std::optional<std::filesystem::path>("m.png") : std::nullopt});
    model->appeared();
    // This tells whether the timer claims the pane, not whether it is seen: in the media preview
    // row it is true although the preview covers it.
    EXPECT_EQ(model->showFullPaneTimer(), c.fullPane);
    EXPECT_EQ(model->content(), c.content);
    // Only the instance stack carries the periodic ticker.
    EXPECT_EQ(model->ticker() != nullptr, c.content == PaneContent::instanceStack);
  }
}

TEST_F(PaneModelTest, ticksAtThePaceOfTheMostDemandingShownNote) {
  auto model = make();
  model->appeared();
  EXPECT_EQ(model->tickInterval(), std::nullopt);  // no timers: no ticker
  EXPECT_EQ(model->ticker(), nullptr);
  EXPECT_FALSE(model->showFullPaneTimer());

  auto slow = alive(u"slow.md");
  auto fast = alive(u"fast.md");
  // Scripted before the timers are added, because the rebuild in withTimers already makes the pane
  // ask for intervals.
  timers_.scripts["slow.md"] = {.interval = 60};
  timers_.scripts["fast.md"] = {.interval = 1};
  withTimers(*slow, {{.text = u"1h"}});
  withTimers(*fast, {{.text = u"10s"}});
  // The smallest interval wins: of 60 and 1 the pane takes 1.
  ASSERT_EQ(model->tickInterval(), 1);
  ASSERT_NE(model->ticker(), nullptr);
  EXPECT_EQ(model->ticker()->interval(), 1);
  settle();  // the tick the new pace makes at once

  const size_t before = timers_.intervalCalls.size();
  // The wall clock goes first, to 5003, so that the ticks the loop then fires read the final time.
  // The other way round they would still read 5000 and the check of the tick clock would fail.
  wall_.advance(3);
  loop_.advance(3);
  EXPECT_EQ(timers_.intervalCalls.size() - before, 6u);  // three ticks, two notes each
  EXPECT_EQ(model->tickClock().now.get(), wall_.now());

  // The ticker stays and takes the new pace; without any need it goes.
  const timers::TimerWallClockTicker* ticker = model->ticker();
  timers_.scripts["fast.md"] = {};
  // Changing a script tells the model nothing; the tick makes it ask again and find 60 as the
  // smallest interval left.
  model->tick(wall_.now());
  EXPECT_EQ(model->ticker(), ticker);
  EXPECT_EQ(model->ticker()->interval(), 60);
  timers_.scripts["slow.md"] = {};
  model->tick(wall_.now());
  EXPECT_EQ(model->ticker(), nullptr);
}

// A timer drawn in a section heading counts down from the pane's clock as an item's does: it
// keeps the pane ticking when it is the note's only timer.
TEST_F(PaneModelTest, aTimerInAHeadingKeepsThePaneTickingAlone) {
  auto note = alive(u"tea.md");
  host_.activeVaultPath.set(u"tea.md");
  // These services work the interval out from the note's own timers, so the test shows that a
  // timer inside a heading is found, not that a script is obeyed.
  auto model = makeWith(timers::ActivityTimerServices::shared());
  model->appeared();
  const ItemNodePtr leaves = test::makeItem({.line = 1, .text = u"the leaves"});
  const auto headed = [&](const kf::Text& text,
                          const std::vector<formatting::InlineSegment>& heading) {
    ASSERT_TRUE(note->rebuild(
        {.nodes = {test::makeItem(
                       {.type = ItemType::heading, .line = 0, .text = text, .segments = heading}),
                   leaves}}));
    note->bumpRebuildGeneration();
  };
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer};
  timer.content.rawText = u"5m";
  const formatting::InlineSegment words{formatting::InlineSegment::Literal{u"Steep "}};

  headed(u"Steep", {words});
  EXPECT_EQ(model->tickInterval(), std::nullopt);
  EXPECT_EQ(model->ticker(), nullptr);

  headed(u"Steep {: 5m}", {words, {timer}});
  // One tick a second, due to the heading's timer alone, as the item below it is plain text.
  ASSERT_EQ(model->tickInterval(), 1);
  ASSERT_NE(model->ticker(), nullptr);
  settle();
  wall_.advance(3);
  loop_.advance(3);
  EXPECT_EQ(model->tickClock().now.get(), wall_.now());

  // The timer taken out of the heading: nothing is left to tick for.
  headed(u"Steep", {words});
  EXPECT_EQ(model->tickInterval(), std::nullopt);
  EXPECT_EQ(model->ticker(), nullptr);
}

TEST_F(PaneModelTest, aChangedTimerInputTicksAtOnce) {
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"5m"}});
  auto model = make();
  model->appeared();
  // Counted after appeared(), which may itself ask for intervals; only later calls are of
  // interest.
  const size_t before = timers_.intervalCalls.size();

  // The loop is not advanced, so the one call counted below comes from the changed start date and
  // not from a ticker.
  wall_.advance(2.5);
  session_->timerStartDates.modify([&](auto& map) {
    map[TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"}] = wall_.now();
  });
  ASSERT_EQ(timers_.intervalCalls.size(), before + 1);
  EXPECT_EQ(timers_.intervalCalls.back().now, wall_.now());
  EXPECT_EQ(timers_.intervalCalls.back().firstStartDate, wall_.now());
  EXPECT_EQ(model->tickClock().now.get(), wall_.now());

  // An unrelated change leaves the input as it was: no tick.
  session_->timerStartDates.modify([&](auto& map) {
    // Line and content match the note's timer, but the path does not, and all three make up the
    // key.
    map[TimerKey{.vaultPath = "z.md", .lineNumber = 1, .content = "5m"}] = wall_.now();
  });
  EXPECT_EQ(timers_.intervalCalls.size(), before + 1);
}

// A change the note tells of ticks only when a timer reads otherwise, also when the item changed
// in place.
TEST_F(PaneModelTest, aNoteChangeTicksOnlyWhenItsTimersReadOtherwise) {
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"5m"}, {.text = u"9:00", .ownHint = u"since"}});
  auto model = make();
  model->appeared();
  // A shared pointer to the note's own item: the steps change it in place, without a rebuild.
  const ItemNodePtr timer = note->timerNodes().front();
  struct Step {
    const char* name;
    std::function<void()> change;
    bool ticks;
  };
  // The steps run in order on one note. The last one finds the words and hint changed before it
  // already read, so it must not tick again.
  const Step steps[] = {
      {"the sections changed around the same timers", [] {}, false},
      {"a timer's words changed in place",
       [&] {
         formatting::InlineContent content = timer->content();
         content.rawText = u"6m";
         timer->setContent(std::move(content));
       },
       true},
      {"a timer's hint changed in place", [&] { timer->setOwnLanguageHint(u"alarm"); }, true},
      {"the sections changed again", [] {}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t before = timers_.intervalCalls.size();
    step.change();
    // Raising the revision is how the pane hears of the change. It then compares the timers with
    // its last reading and ticks only if they differ.
    note->timerSectionRevision.set(note->timerSectionRevision.get() + 1);
    EXPECT_EQ(timers_.intervalCalls.size() - before, step.ticks ? 1u : 0u);
  }
}

// Typing in a note with timers: the pane's reading of them stays what a fresh input reads, the
// pane ticks exactly when that input differs from the one before, and only the timers whose words
// changed have their signatures made again.
TEST_F(PaneModelTest, anEditTicksExactlyWhenTheTimersReadOtherwise) {
  struct Case {
    const char* name;
    // Edits the note's items, the timers' objects among them, as a splice edits them.
    std::function<void(std::vector<ItemNodePtr>&)> edit;
    // How many timers have their signature made again. It is independent of the tick: a timer that
    // only moved to another line makes the pane tick with 0 entries made.
    int64_t entriesMade;
    bool ticks;
  };
  const auto moveFrom = [](std::vector<ItemNodePtr>& nodes, size_t from, int64_t delta) {
    // Starts at an index into the items, not at a line number.
    for (size_t i = from; i < nodes.size(); ++i) nodes[i]->moveLines(delta, 0);
  };
  // Words and segments are replaced together, so that the item does not hold two different texts.
  const auto setWords = [](document::ItemNode& node, kf::Text text) {
    formatting::InlineContent content = node.content();
    content.rawText = text;
    content.segments = {formatting::InlineSegment{formatting::InlineSegment::Literal{text}}};
    node.setContent(std::move(content));
  };
  const Case cases[] = {
      {"a Return above a timer", [&](auto& nodes) { moveFrom(nodes, 0, 1); }, 0, true},
      {"a Return inside a timer",
       [&](auto& nodes) {
         setWords(*nodes[1], u"5");
         // Moved before the insertion, so the new item, made with its final line, is not shifted
         // as well.
         moveFrom(nodes, 2, 1);
         nodes.insert(nodes.begin() + 2, test::makeItem({.line = 3, .text = u"m"}));
       },
       1, true},
      {"a Return below the timers",
       [&](auto& nodes) { nodes.push_back(test::makeItem({.line = 6, .text = u"new"})); }, 0,
       false},
      {"a timer's line edited", [&](auto& nodes) { setWords(*nodes[2], u"20s"); }, 1, true},
      {"a timer removed",
       [&](auto& nodes) {
         nodes.erase(nodes.begin() + 1);
         moveFrom(nodes, 1, -1);
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto note = alive(u"a.md");
    host_.activeVaultPath.set(u"a.md");
    session_->timerStartDates.set({});
    // Started at the line the first timer comes to stand on below a Return above it.
    session_->timerStartDates.modify([&](auto& map) {
      map[TimerKey{.vaultPath = "a.md", .lineNumber = 3, .content = "5m"}] = wall_.now();
    });
    std::vector<ItemNodePtr> nodes{
        test::makeItem({.line = 1, .text = u"text"}),
        test::makeItem({.type = ItemType::timer, .line = 2, .text = u"5m"}),
        test::makeItem({.type = ItemType::timer, .line = 3, .text = u"10s"}),
        test::makeItem({.type = ItemType::timer, .line = 5, .text = u"9:00", .ownHint = u"since"})};
    ASSERT_TRUE(note->rebuild({.nodes = nodes}));
    auto model = make();
    model->appeared();
    // Builds the input from the items alone, as the measure for the reading the model keeps up to
    // date by itself.
    const auto fresh = [&] {
      return timers::TimerTickInput::make(note->timerNodes(), false, "a.md", *session_);
    };
    const timers::TimerTickInput before = fresh();
    ASSERT_EQ(model->noteTimerReadings().size(), 1u);
    const int64_t madeBefore = model->noteTimerReadings().front().entriesMade();
    const size_t ticksBefore = timers_.intervalCalls.size();

    c.edit(nodes);
    // The same item objects go back in, apart from those inserted or removed, so the pane can keep
    // the signatures of timers whose words did not change.
    ASSERT_TRUE(note->rebuild({.nodes = nodes}));
    const timers::TimerTickInput after = fresh();
    EXPECT_EQ(model->noteTimerReadings().front().input(), after);
    // Checks the table itself: a case marked as ticking must really change the input, or the count
    // below would prove nothing.
    ASSERT_EQ(after != before, c.ticks);
    // One tick per edit, however many timers it moved.
    EXPECT_EQ(timers_.intervalCalls.size() - ticksBefore, c.ticks ? 1u : 0u);
    EXPECT_EQ(model->noteTimerReadings().front().entriesMade() - madeBefore, c.entriesMade);
    // Without this the next round would add a second live a.md, and the check for a single reading
    // would fail.
    host_.aliveInstances.set({});
  }
}

// Lines moved in place under the timers, read before the rebuild when a timer is started: the
// note's timers read as before but for their lines, and the pane's reading, which then takes the
// lines alone, is what a fresh input reads; the rebuild after it changes nothing more.
TEST_F(PaneModelTest, timersMovedInPlaceReadAsAFreshInputBeforeTheirRebuild) {
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  std::vector<ItemNodePtr> nodes{
      test::makeItem({.line = 1, .text = u"text"}),
      test::makeItem({.type = ItemType::timer, .line = 2, .text = u"5m"}),
      test::makeItem({.type = ItemType::timer, .line = 3, .text = u"10s"})};
  ASSERT_TRUE(note->rebuild({.nodes = nodes}));
  auto model = make();
  model->appeared();
  const auto fresh = [&] {
    return timers::TimerTickInput::make(note->timerNodes(), false, "a.md", *session_);
  };
  const int64_t madeBefore = model->noteTimerReadings().front().entriesMade();
  const size_t ticksBefore = timers_.intervalCalls.size();

  // Moves the items behind the pane's back: nothing is told of it until the session changes below.
  for (ItemNodePtr& node : nodes) node->moveLines(1, 0);
  // Started at the line the first timer now stands on.
  session_->timerStartDates.modify([&](auto& map) {
    map[TimerKey{.vaultPath = "a.md", .lineNumber = 3, .content = "5m"}] = wall_.now();
  });
  // The start date makes the pane read the timers again, and it picks up the moved lines with it.
  // Both changes are covered by one tick.
  EXPECT_EQ(model->noteTimerReadings().front().input(), fresh());
  EXPECT_EQ(fresh().entries.front().startDate, wall_.now());
  EXPECT_EQ(timers_.intervalCalls.size() - ticksBefore, 1u);

  ASSERT_TRUE(note->rebuild({.nodes = nodes}));
  EXPECT_EQ(model->noteTimerReadings().front().input(), fresh());
  EXPECT_EQ(timers_.intervalCalls.size() - ticksBefore, 1u);
  // The lines went from 2 and 3 to 3 and 4 but the words stayed, so no signature was made again.
  EXPECT_EQ(model->noteTimerReadings().front().entriesMade(), madeBefore);
}

TEST_F(PaneModelTest, onlySinceTimersNeverFillThePane) {
  enableFullPane();
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"9:00", .ownHint = u"since"}});
  // Running and with the setting on, so the kind of timer is the only thing left to keep the pane
  // free.
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  auto model = make();
  model->appeared();
  EXPECT_EQ(model->tickInterval(), 1);  // they may tick
  EXPECT_FALSE(model->showFullPaneTimer());
  EXPECT_TRUE(model->fullPaneTimerItems().empty());
}

TEST_F(PaneModelTest, aRunningTimerOfAHiddenNoteTicksButDoesNotFillThePane) {
  enableFullPane();
  auto hidden = alive(u"hidden.md");
  alive(u"shown.md");
  host_.activeVaultPath.set(u"shown.md");
  withTimers(*hidden, {{.text = u"5m"}});
  timers_.scripts["hidden.md"] = {.interval = 1, .running = true};
  auto model = make();
  model->appeared();
  // The interval is taken over all live notes, while the claim to the pane looks only at the
  // displayed one, which has no timers here.
  EXPECT_EQ(model->tickInterval(), 1);
  EXPECT_FALSE(model->showFullPaneTimer());
}

TEST_F(PaneModelTest, aDismissalLastsUntilTheTimerItemsChange) {
  enableFullPane();
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"5m"}, {.text = u"9:00", .ownHint = u"since"}});
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  auto model = make();
  model->appeared();
  ASSERT_TRUE(model->showFullPaneTimer());
  // The note has two timers, but the "since" one is left out.
  ASSERT_EQ(model->fullPaneTimerItems().size(), 1u);
  ASSERT_EQ(model->content(), PaneContent::fullPaneTimer);

  // Stores a signature of the timer items in the session under the note's path. The timer stays
  // away as long as the items still give that signature.
  model->dismissFullPaneTimer();
  EXPECT_FALSE(model->showFullPaneTimer());  // the stored signature ticked the pane at once
  EXPECT_EQ(model->content(), PaneContent::instanceStack);
  // Storing it also puts the note at the end of the session's recency order.
  EXPECT_EQ(session_->recencyOrder().back(), "a.md");

  // Restarting the timers changes their start dates, not their items: still dismissed.
  session_->timerStartDates.modify([&](auto& map) {
    map[TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"}] = wall_.now();
  });
  model->tick(wall_.now());
  EXPECT_FALSE(model->showFullPaneTimer());

  // Editing a timer's text gives a new signature: it shows again.
  withTimers(*note, {{.text = u"6m"}, {.text = u"9:00", .ownHint = u"since"}});
  model->tick(wall_.now());
  EXPECT_TRUE(model->showFullPaneTimer());

  // Off in the settings: never.
  store_.set("fullPaneTimerUI", kf::PlistValue(false));
  settle();
  // The timer still runs and its items are not dismissed, so the setting alone takes it away.
  EXPECT_FALSE(model->showFullPaneTimer());
}

TEST_F(PaneModelTest, aPreviewWithoutAPathNeverFillsThePaneAndCannotBeDismissed) {
  enableFullPane();
  auto preview = test::instanceAt(std::nullopt);
  withTimers(*preview, {{.text = u"5m"}});
  timers_.scripts[""] = {.interval = 1, .running = true};
  // The preview comes in through the inputs and is not in the live list, yet its timers still set
  // the pace.
  auto model = make({.previewInstance = preview});
  model->appeared();
  EXPECT_EQ(model->tickInterval(), 1);
  EXPECT_EQ(timers_.intervalCalls.back().vaultPath, "");
  EXPECT_FALSE(model->showFullPaneTimer());
  // A dismissal is kept by path. With no path to keep it under, the call has to leave the
  // signatures empty.
  model->dismissFullPaneTimer();
  EXPECT_TRUE(session_->fullPaneTimerDismissalSignatures.get().empty());
}

// The full-pane timer shows the displayed note's timers: while it shows, every change of them
// tells the pane to lay out again, and a change that leaves them reading the same does not.
TEST_F(PaneModelTest, whileTheFullPaneTimerShowsEveryChangeOfItsTimersReachesThePane) {
  enableFullPane();
  auto note = alive(u"a.md");
  host_.activeVaultPath.set(u"a.md");
  withTimers(*note, {{.text = u"5m"}});
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  auto model = make();
  model->appeared();
  ASSERT_EQ(model->content(), PaneContent::fullPaneTimer);
  int layouts = 0;
  model->layoutChanged().connect([&] { ++layouts; });
  struct Step {
    const char* name;
    std::function<void()> change;
    bool laysOut;
    size_t items;
  };
  // The steps build on one another: each starts from the timers the last one left, which gives the
  // item counts 1, 2, 2, 2, 1.
  const Step steps[] = {
      {"the shown timer restarted",
       [&] {
         // A start date is not part of what the layout depends on, so the restart reaches the
         // timers without a new layout.
         session_->timerStartDates.modify([&](auto& map) {
           map[TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"}] = wall_.now();
         });
       },
       false, 1},
      {"a timer added",
       [&] {
         withTimers(*note, {{.text = u"5m"}, {.text = u"1m"}});
       },
       true, 2},
      {"a duration changed",
       [&] {
         withTimers(*note, {{.text = u"15m"}, {.text = u"1m"}});
       },
       true, 2},
      {"the sections changed around the same timers",
       [&] { note->timerSectionRevision.set(note->timerSectionRevision.get() + 1); }, false, 2},
      {"a timer removed", [&] { withTimers(*note, {{.text = u"15m"}}); }, true, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Set back for each step and then only compared with 0, as one change may be told more than
    // once.
    layouts = 0;
    step.change();
    EXPECT_EQ(layouts > 0, step.laysOut);
    EXPECT_EQ(model->content(), PaneContent::fullPaneTimer);
    EXPECT_EQ(model->fullPaneTimerItems().size(), step.items);
  }

  // Another note with running timers on display: the pane hears of it and shows its timers.
  auto other = alive(u"b.md");
  withTimers(*other, {{.text = u"2m"}, {.text = u"3m"}, {.text = u"4m"}});
  timers_.scripts["b.md"] = {.interval = 1, .running = true};
  // Reset after b.md got its timers, so that only the switch of the displayed note is counted.
  layouts = 0;
  host_.activeVaultPath.set(u"b.md");
  EXPECT_GT(layouts, 0);
  EXPECT_EQ(model->content(), PaneContent::fullPaneTimer);
  // The three timers of b.md replace the single one left in a.md; the two notes' timers are not
  // added up.
  EXPECT_EQ(model->fullPaneTimerItems().size(), 3u);
}

}  // namespace
}  // namespace kestrow::rendered
