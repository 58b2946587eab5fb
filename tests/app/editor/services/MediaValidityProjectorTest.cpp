/*
 * Delivers notes to a media validity projector and checks the lists of line states it sends to the
 * bridge and how often it looks up a reference. The check function passed to it counts every call
 * by reference text. generation plays the page's edit sequence: a delivery raises it, and a test
 * raises it alone to imitate an edit whose sync has not arrived. Re-checks run off the main thread
 * after a delay, so tests advance a fake clock and then wait for the answer, or hold the re-check
 * midway to let something else happen first.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/MediaReferenceCoordinator.h"
#include "app/editor/services/MediaValidityProjector.h"
#include "app/media/MediaFiles.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditClassifier.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace media_validity_projector_test {

namespace fs = std::filesystem;
using State = MediaLineState::State;

// Builds an expected list from pairs of line and state. Lines count from 1, and the order matters
// because lists are compared as vectors.
std::vector<MediaLineState> states(std::vector<std::pair<double, State>> lines) {
  std::vector<MediaLineState> result;
  for (auto [line, state] : lines) result.push_back({.lineNumber = line, .state = state});
  return result;
}

class MediaValidityProjectorTest : public ::testing::Test {
 protected:
  MediaValidityProjectorTest() {
    projector = MediaValidityProjector::create(
        bridge, [this] { return world.vault(); }, [this] { return generation; },
        [this](std::string_view reference, const std::vector<fs::path>& roots,
               const std::optional<fs::path>&) {
          // checks has no lock, so a test reads it when no re-check is writing: advance waits for
          // a running one, and the test that holds a re-check first waits for heldChecks.
          ++checks[std::string(reference)];
          // The code from mediaReferenceState is the index: 0 is resolved, 1 pending, 2 failed.
          // The order here must follow those codes, and a new code would need an entry of its own.
          const State byCode[] = {State::resolved, State::pending, State::failed};
          const State state = byCode[mediaReferenceState(reference, roots)];
          // A held re-check has looked and waits to answer.
          if (!kf::isMainThread() && holdsRechecks.load()) {
            // Raised after state was computed, so once the main thread sees the count, a file
            // written later can no longer change this answer.
            ++heldChecks;
            while (holdsRechecks.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          return state;
        },
        &center);
  }

  // A sync of `text` (the page's edit sequence moves on) delivered with `touched`.
  void deliver(const std::string& text, const document::TouchedCategories& touched =
                                            document::TouchedCategories::fullRebuild()) {
    // Raised before the delivery, so the projector reads the sequence that belongs to the text it
    // is given.
    ++generation;
    // Kept in a member because some tests hand the same tree to a second projector after this
    // call.
    document = document::testing::build(kf::toUtf16(text));
    projector->deliver(*document, &touched);
  }
  // A held re-check loops until the flag falls, so the flag is cleared before the wait. The wait
  // must come before the members are destroyed, since the re-check uses checks and the flags.
  ~MediaValidityProjectorTest() override {
    holdsRechecks = false;
    finishRecheck();
  }

  // Moves time on by `seconds`, then waits for a re-check that started to answer.
  void advance(double seconds) {
    clock.advance(seconds);
    finishRecheck();
  }
  void finishRecheck() {
    // The answer comes in through the main loop, so waiting has to turn the loop; sleeping alone
    // would not deliver it. The limit is real time, not the fake clock, and keeps a stuck re-check
    // from hanging the test run. A test may have released the projector, hence the null check.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (projector && projector->isRecheckRunning() &&
           std::chrono::steady_clock::now() < giveUp) {
      if (!kf::FakeMainLoopClock::turn()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int totalChecks() const {
    int total = 0;
    for (const auto& [reference, count] : checks) total += count;
    return total;
  }
  void postChange(kf::PlistDictionary info) {
    center.post(std::string(MediaValidityProjector::managedMediaDidChangeNotification),
                std::move(info));
  }

  kf::FakeMainLoopClock clock;
  media::testing::TemporaryMediaWorld world;
  kf::NotificationCenter center;
  std::shared_ptr<testing::RecordingBridge> bridge = std::make_shared<testing::RecordingBridge>();
  int64_t generation = 0;
  std::map<std::string, int> checks;  // written by re-checks off the main thread too
  std::atomic<bool> holdsRechecks = false;
  std::atomic<int> heldChecks = 0;
  std::unique_ptr<document::DocumentNode> document;
  // Declared last and therefore destroyed first: it was given a pointer to center and callbacks
  // that use the members above.
  std::shared_ptr<MediaValidityProjector> projector;
};

TEST_F(MediaValidityProjectorTest, sendsOnlyChangedListsAndAlwaysTheFirstAfterAReset) {
  world.write(world.vaultMedia() / "a.png", "a");
  deliver("plain\ntext");
  deliver("plain\ntext!");
  // Two deliveries but one list. The first is sent even though it is empty, because the page has
  // been told nothing yet; the second would say the same again.
  EXPECT_EQ(bridge->mediaLineStates, (std::vector<std::vector<MediaLineState>>{{}}));

  projector->reset();
  deliver("plain\ntext!");
  EXPECT_EQ(bridge->mediaLineStates.size(), 2u) << "the first list after a reset is sent";

  deliver("plain\n@ a.png\n@ https://example.org/x.png\n@ " +
          (world.desktop() / "gone.png").string());
  EXPECT_EQ(bridge->mediaLineStates.back(),
            states({{2, State::resolved}, {3, State::resolved}, {4, State::failed}}));
  projector->reset();
  deliver("plain\n@ a.png\n@ https://example.org/x.png\n@ " +
          (world.desktop() / "gone.png").string());
  EXPECT_EQ(bridge->mediaLineStates.size(), 4u);
  // Five deliveries, of which only the second repeated what the page already held, so four lists
  // went out. The two resets do not set these counters back.
  EXPECT_EQ(projector->dispatchCount(), 4);
  EXPECT_EQ(projector->updateCount(), 5);
}

TEST_F(MediaValidityProjectorTest, editingALineThatIsNotAMediaLineChecksNothingAgain) {
  world.write(world.vaultMedia() / "a.png", "a");
  deliver("text\n@ a.png\n@ a.png\n@ 'kestrow-media/a.png'");
  // Three media lines hold two different texts. "a.png" stands on two lines and is looked up once
  // for both, while "kestrow-media/a.png" is a text of its own although it names the same file.
  EXPECT_EQ(checks, (std::map<std::string, int>{{"a.png", 1}, {"kestrow-media/a.png", 1}}))
      << "one check per reference text, quotes removed";
  EXPECT_EQ(bridge->mediaLineStates.back(),
            states({{2, State::resolved}, {3, State::resolved}, {4, State::resolved}}));

  const struct {
    const char* title;
    document::TouchedCategories touched;
    int newChecks;
  } cases[] = {
      {"a text line", {.touchedLines = {0}}, 0},
      {"nothing reported", {}, 0},
      {"a media line", {.touchedLines = {1}}, 1},
      {"a line inserted", {.lineStructureChanged = true}, 2},
      {"a full rebuild", document::TouchedCategories::fullRebuild(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const int before = totalChecks();
    deliver("text!\n@ a.png\n@ a.png\n@ 'kestrow-media/a.png'", c.touched);
    EXPECT_EQ(totalChecks() - before, c.newChecks);
  }
}

TEST_F(MediaValidityProjectorTest, aListThePageMovedWithItsLinesIsNotSentAgain) {
  world.write(world.vaultMedia() / "a.png", "a");
  // The page's records, moved with its lines as it moves them; those on replaced lines land
  // somewhere among the new ones (here: nowhere a list would name).
  std::vector<MediaLineState> page;
  std::size_t messages = 0;
  // Takes over a list only when a new one has come. Otherwise page keeps the records that the test
  // moved itself, and the comparison further down shows whether leaving the list out was right.
  const auto received = [&] {
    if (bridge->mediaLineStates.size() > messages) page = bridge->mediaLineStates.back();
    messages = bridge->mediaLineStates.size();
  };
  deliver("intro\n@ a.png\ntext\n@ missing.png\nend");
  received();
  struct Step {
    const char* name;
    std::string text;
    // Lines from `from` up to but not including oldEnd were replaced, and lines from oldEnd on
    // moved by delta, all counted from 0. No value means the projector is not told how lines
    // moved.
    std::optional<LineMove> moved;
    bool sent = false;
    // The lines beside the move whose items read differently, and a media line's reference as
    // a resolve gave it.
    std::set<int64_t> changed = {};
    std::optional<std::pair<int64_t, kf::Text>> resolvedAs = std::nullopt;
  };
  // The steps run in order on one projector, and each move is relative to the text of the step
  // before, so a step cannot be reordered or taken out by itself.
  const std::vector<Step> steps = {
      {.name = "a line inserted above every media line",
       .text = "new\nintro\n@ a.png\ntext\n@ missing.png\nend",
       .moved = LineMove{.from = 0, .oldEnd = 1, .delta = 1}},
      {.name = "a line edited where it stands",
       .text = "new!\nintro\n@ a.png\ntext\n@ missing.png\nend",
       .moved = LineMove{},
       .changed = {0}},
      {.name = "a reference resolved anew",
       .text = "new!\nintro\n@ a.png\ntext\n@ missing.png\nend",
       .moved = LineMove{},
       .sent = true,
       .changed = {2},
       .resolvedAs = std::pair<int64_t, kf::Text>(2, u"gone.png")},
      {.name = "a line removed between two media lines, the reference resolved as written",
       .text = "new!\nintro\n@ a.png\n@ missing.png\nend",
       .moved = LineMove{.from = 3, .oldEnd = 4, .delta = -1},
       .sent = true,
       .changed = {2}},
      {.name = "a line removed above",
       .text = "intro\n@ a.png\n@ missing.png\nend",
       .moved = LineMove{.from = 0, .oldEnd = 1, .delta = -1}},
      {.name = "a media line added",
       .text = "new!\n@ a.png\nintro\n@ a.png\n@ missing.png\nend",
       .moved = LineMove{.from = 0, .oldEnd = 1, .delta = 2},
       .sent = true},
      {.name = "a media line split",
       .text = "new!\n@ a.png\n\nintro\n@ a.png\n@ missing.png\nend",
       .moved = LineMove{.from = 1, .oldEnd = 2, .delta = 1},
       .sent = true},
      {.name = "lines moved in a way not told",
       .text = "\nnew!\n@ a.png\n\nintro\n@ a.png\n@ missing.png\nend",
       .sent = true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.moved) {
      for (MediaLineState& record : page) {
        const auto line = static_cast<int64_t>(record.lineNumber) - 1;
        if (line >= step.moved->oldEnd) {
          record.lineNumber += static_cast<double>(step.moved->delta);
        } else if (line >= step.moved->from) {
          // No list names line -1. When a media line itself is replaced, as in the split, page
          // therefore stays wrong unless the projector sends a new list.
          record.lineNumber = -1;
        }
      }
    }
    const int64_t sentBefore = projector->dispatchCount();
    // Does by hand what the fixture's deliver does, because the media items, the move and the
    // changed lines have to be passed along too.
    ++generation;
    document = document::testing::build(kf::toUtf16(step.text));
    std::vector<document::ItemNode*> media;
    for (document::ItemNode* item : document->flattenedItems()) {
      if (item->type() != markup::ItemType::media) continue;
      if (step.resolvedAs && item->range().start.line == step.resolvedAs->first) {
        item->setDisplayContent(step.resolvedAs->second);
      }
      media.push_back(item);
    }
    // Left empty, so the move and the changed lines are all the projector learns about the edit.
    const document::TouchedCategories touched;
    projector->deliver(*document, &touched, &media, step.moved, &step.changed);
    received();
    EXPECT_EQ(projector->dispatchCount() - sentBefore, step.sent ? 1 : 0);
    EXPECT_EQ(page, projector->lastDispatched()) << "the page holds what a full list says";
    // A projector that reads every media item of the same tree afresh lists the same states.
    const auto fresh = MediaValidityProjector::create(
        std::make_shared<testing::RecordingBridge>(), [this] { return world.vault(); },
        [this] { return generation; }, {}, &center);
    fresh->deliver(*document, &touched, &media);
    EXPECT_EQ(fresh->lastDispatched(), projector->lastDispatched());
  }
}

TEST_F(MediaValidityProjectorTest, reChecksAFailedReferenceEveryTwoSecondsUntilItResolves) {
  // The timer for re-checks runs only after start; the delivery below then arms it because its
  // reference fails.
  projector->start();
  deliver("@ later.png");
  EXPECT_EQ(bridge->mediaLineStates.back(), states({{1, State::failed}}));
  EXPECT_TRUE(projector->isRecheckPending());

  // 1.99 seconds are just short of the delay, and another 0.01 completes the two seconds.
  advance(1.99);
  EXPECT_EQ(checks["later.png"], 1);
  advance(0.01);
  EXPECT_EQ(checks["later.png"], 2);
  EXPECT_EQ(bridge->mediaLineStates.size(), 1u) << "an unchanged list is not sent again";

  world.write(world.vaultMedia() / "later.png", "l");
  advance(2);
  EXPECT_EQ(checks["later.png"], 3);
  EXPECT_EQ(bridge->mediaLineStates.back(), states({{1, State::resolved}}));
  EXPECT_FALSE(projector->isRecheckPending());
  // Once the reference resolves the chain of re-checks ends, so five more delays bring no further
  // look-up.
  advance(10);
  EXPECT_EQ(checks["later.png"], 3);
}

TEST_F(MediaValidityProjectorTest, reChecksEachReferenceUnresolvedNowOnce) {
  world.write(world.vaultMedia() / "a.png", "a");
  projector->start();
  // The cases share one projector, and a.png exists throughout, so it is not re-checked in any of
  // them. b.png on two lines is still re-checked once, and with a.png alone no timer is set.
  const struct {
    const char* text;
    std::map<std::string, int> reChecked;
  } cases[] = {
      {"@ a.png\n@ b.png", {{"b.png", 1}}},
      {"@ a.png\n@ b.png\n@ c.png", {{"b.png", 1}, {"c.png", 1}}},
      {"@ c.png\n@ b.png\n@ b.png", {{"b.png", 1}, {"c.png", 1}}},
      {"@ b.png\n@ a.png\n@ b.png", {{"b.png", 1}}},
      {"@ a.png", {}},
      {"@ c.png\n@ a.png", {{"c.png", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    deliver(c.text);
    EXPECT_EQ(projector->isRecheckPending(), !c.reChecked.empty());
    // Taken after the delivery, so the look-ups that the delivery makes itself are left out and
    // the difference below is the work of the re-check.
    const std::map<std::string, int> before = checks;
    advance(MediaValidityProjector::fallbackDelay);
    std::map<std::string, int> reChecked;
    for (const auto& [reference, count] : checks) {
      const auto was = before.find(reference);
      // A reference without an earlier entry counts from 0.
      const int added = count - (was == before.end() ? 0 : was->second);
      if (added != 0) reChecked[reference] = added;
    }
    EXPECT_EQ(reChecked, c.reChecked);
  }
}

TEST_F(MediaValidityProjectorTest, aReCheckSendsOnlyTheStatesItChanged) {
  projector->start();
  deliver("@ a.png\n@ b.png");
  const std::size_t sent = bridge->mediaLineStates.size();
  // b.png turns up in the second step and a.png in the fourth. The steps without a new file run a
  // re-check as well, but its answers change nothing, so no list goes out.
  const struct {
    const char* found;  // the file written before the re-check, if any
    std::vector<MediaLineState> shown;
    std::size_t newLists;
  } steps[] = {
      {nullptr, states({{1, State::failed}, {2, State::failed}}), 0},
      {"b.png", states({{1, State::failed}, {2, State::resolved}}), 1},
      {nullptr, states({{1, State::failed}, {2, State::resolved}}), 0},
      {"a.png", states({{1, State::resolved}, {2, State::resolved}}), 1},
  };
  std::size_t lists = sent;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.found ? step.found : "nothing found");
    if (step.found) world.write(world.vaultMedia() / step.found, "x");
    advance(MediaValidityProjector::fallbackDelay);
    EXPECT_EQ(bridge->mediaLineStates.size(), lists + step.newLists);
    lists = bridge->mediaLineStates.size();
    EXPECT_EQ(bridge->mediaLineStates.back(), step.shown);
    // A delivery of the same references lists what the re-checks left in the cache.
    deliver("@ a.png\n@ b.png", {});
    EXPECT_EQ(bridge->mediaLineStates.size(), lists) << "the page holds that list already";
    EXPECT_EQ(projector->lastDispatched(), step.shown);
  }
  EXPECT_EQ(checks["a.png"], 5) << "the first check and one re-check per step";
  EXPECT_FALSE(projector->isRecheckPending()) << "nothing is missing any more";
}

TEST_F(MediaValidityProjectorTest, aReCheckDuringAnEditKeepsItsAnswersForTheNextDelivery) {
  // The delivery looks up both references, yet sets no timer before start.
  deliver("@ missing.png\n@ kept.png");
  EXPECT_FALSE(projector->isRecheckPending()) << "not started: no timer";
  projector->start();
  EXPECT_TRUE(projector->isRecheckPending()) << "start arms it for what is unresolved";

  world.write(world.vaultMedia() / "missing.png", "m");
  ++generation;  // the page was edited; its sync has not arrived yet
  // The re-check runs and finds missing.png, but the page's sequence has moved past the delivered
  // one. Line numbers sent now could point at other lines, so the answers are kept and no list is
  // sent.
  advance(2);
  EXPECT_EQ(checks["missing.png"], 2);
  EXPECT_EQ(bridge->mediaLineStates.size(), 1u) << "nothing sent for an edited page";
  EXPECT_FALSE(projector->isRecheckPending()) << "the chain ends until the next delivery";

  deliver("@ missing.png\n@ kept.png", {});
  EXPECT_EQ(checks["missing.png"], 2) << "the delivery takes the re-check's answer";
  // The same re-check looked at this file too and found it still missing: one look-up from the
  // delivery and one from the re-check.
  EXPECT_EQ(checks["kept.png"], 2);
  EXPECT_EQ(bridge->mediaLineStates.back(), states({{1, State::resolved}, {2, State::failed}}));
  EXPECT_TRUE(projector->isRecheckPending());
}

TEST_F(MediaValidityProjectorTest, aReCheckAnswerYieldsToANewerCheckOrAReset) {
  projector->start();
  deliver("@ gone.png\n@ still-missing.png");  // re-checked in name order
  // Must be set before the clock moves, or the re-check could answer before it is held.
  holdsRechecks = true;
  // Moves the clock directly, because the fixture's advance would wait for an answer that the held
  // re-check cannot give yet.
  clock.advance(2);
  while (heldChecks == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(projector->isRecheckRunning()) << "it found gone.png missing and waits";

  world.write(world.vaultMedia() / "gone.png", "g");
  // The change is handled on the main thread, where the hold does not apply, so it has its answer
  // while the older one is still waiting.
  postChange({{"path", (world.vaultMedia() / "gone.png").string()}});
  const auto newer = states({{1, State::resolved}, {2, State::failed}});
  EXPECT_EQ(bridge->mediaLineStates.back(), newer);

  holdsRechecks = false;
  finishRecheck();
  EXPECT_EQ(bridge->mediaLineStates.back(), newer) << "the older answer is dropped";
  advance(2);
  advance(2);
  // Three look-ups: the delivery, the held re-check and the managed change. Being resolved, the
  // file is left out of later re-checks. still-missing.png has four: the delivery, the held
  // re-check and the two after it.
  EXPECT_EQ(checks["gone.png"], 3);
  EXPECT_EQ(checks["still-missing.png"], 4) << "the re-checks go on for what is missing";

  deliver("@ lost.png");
  const std::size_t sent = bridge->mediaLineStates.size();
  holdsRechecks = true;
  clock.advance(2);
  EXPECT_TRUE(projector->isRecheckRunning());
  world.write(world.vaultMedia() / "lost.png", "l");
  // Whatever the running re-check answers, the reset makes it void: no list is sent, and no new
  // timer is set although the projector remains started.
  projector->reset();
  holdsRechecks = false;
  finishRecheck();
  EXPECT_EQ(bridge->mediaLineStates.size(), sent) << "nothing after a reset";
  EXPECT_FALSE(projector->isRecheckPending());
}

TEST_F(MediaValidityProjectorTest, aManagedMediaChangeReChecksTheLinesNamingThatFile) {
  // Posted before start and before any delivery: it must have no effect, and the counts below
  // begin with the delivery.
  postChange({{"path", (world.vaultMedia() / "q.png").string()}});
  deliver("text\n@ 'kestrow-media/q.png'\n@ \"q.png\"\n@ other.png");
  EXPECT_EQ(bridge->mediaLineStates.back(),
            states({{2, State::failed}, {3, State::failed}, {4, State::failed}}));
  postChange({{"path", (world.vaultMedia() / "q.png").string()}});
  // The delivery's three look-ups, one for each different text. The change just posted added none,
  // although two lines name the file.
  EXPECT_EQ(totalChecks(), 3) << "not observed before start";

  projector->start();
  world.write(world.vaultMedia() / "q.png", "q");
  // Four changes to pass over: one without a path, one whose path is a number, a file of the same
  // name outside the media folder, and a file in the folder that no line names.
  const kf::PlistDictionary ignored[] = {
      {},
      {{"path", int64_t{7}}},
      {{"path", (world.desktop() / "q.png").string()}},
      {{"path", (world.vaultMedia() / "unnamed.png").string()}},
  };
  for (const auto& info : ignored) postChange(info);
  EXPECT_EQ(totalChecks(), 3);

  // Both ways of writing the file are looked up again, with and without the folder, while
  // other.png is not touched. That makes 3 + 2 = 5 look-ups, the total expected after the reset.
  postChange({{"path", (world.vaultMedia() / "q.png").string()}});
  EXPECT_EQ(checks["kestrow-media/q.png"], 2);
  EXPECT_EQ(checks["q.png"], 2);
  EXPECT_EQ(checks["other.png"], 1);
  EXPECT_EQ(bridge->mediaLineStates.back(),
            states({{2, State::resolved}, {3, State::resolved}, {4, State::failed}}));

  projector->reset();
  postChange({{"path", (world.vaultMedia() / "q.png").string()}});
  EXPECT_EQ(totalChecks(), 5) << "nothing after a reset without a delivery";
}

TEST_F(MediaValidityProjectorTest, skipsMediaInsideBlocksAndReadsDisplayContent) {
  const auto built =
      document::testing::build(u"@ top.png\n@@\ninner.png\n@@\n  @  ' spaced.png '  ");
  const std::vector<MediaInput> inputs = MediaValidityProjector::mediaInputs(*built);
  // Inputs count lines from 0, unlike the states sent to the page. The line between the "@@" marks
  // is left out. Blanks around the quotes are dropped, but those inside them belong to the name,
  // so " spaced.png " keeps both.
  EXPECT_EQ(inputs, (std::vector<MediaInput>{{0, "top.png"}, {4, " spaced.png "}}));

  built->forEachItem([](document::ItemNode& item) {
    if (item.range().start.line == 0) item.setDisplayContent(u"\"shown.png\"");
  });
  // The display content takes the place of the source text "top.png", and its quotes are removed
  // in the same way.
  EXPECT_EQ(MediaValidityProjector::mediaInputs(*built).front().content, "shown.png");
}

// Between deliveries that leave every reference as it was, whatever changes a cached state
// (a re-check's answer, a managed file's change, a media line edited, other media folders) has
// the next delivery list what a projector reading the note afresh lists; and only those.
TEST_F(MediaValidityProjectorTest, aDeliveryOfTheSameReferencesListsTheCacheAsItStandsNow) {
  world.write(world.vaultMedia() / "a.png", "a");
  projector->start();
  const std::string text = "intro\n@ a.png\n@ b.png\n@ c.png";
  deliver(text);
  const fs::path external = world.root() / "external";
  // The steps build on one another: files, cache and text carry over. touched counts lines from 0,
  // so {2} is the line of a.png after the insertion above.
  const struct Step {
    const char* name;
    std::function<void()> meanwhile;
    std::string text;
    document::TouchedCategories touched;
    int newChecks;
  } steps[] = {
      {"a line that is no media line edited",
       [] {},
       "intro!\n@ a.png\n@ b.png\n@ c.png",
       {.touchedLines = {0}},
       0},
      {"a line inserted above, its lines moved",
       [] {},
       "new\nintro!\n@ a.png\n@ b.png\n@ c.png",
       {},
       0},
      {"a re-check's answer kept while the page was edited",
       [&] {
         world.write(world.vaultMedia() / "b.png", "b");
         // Puts the page ahead of the delivered text, so the re-check stores its answer without
         // sending it. The delivery then finds b.png in the cache and needs no look-up.
         ++generation;
         advance(MediaValidityProjector::fallbackDelay);
       },
       "new\nintro!\n@ a.png\n@ b.png\n@ c.png",
       {},
       0},
      {"a managed file's change heard while the page was edited",
       [&] {
         world.write(world.vaultMedia() / "c.png", "c");
         // With the page ahead, the change leaves c.png for the next delivery to look up, hence
         // the one new check there.
         ++generation;
         postChange({{"path", (world.vaultMedia() / "c.png").string()}});
       },
       "new\nintro!\n@ a.png\n@ b.png\n@ c.png",
       {},
       1},
      {"a file removed, a media line edited",
       [&] { fs::remove(world.vaultMedia() / "a.png"); },
       "new\nintro!\n@ a.png\n@ b.png\n@ c.png",
       {.touchedLines = {2}},
       1},
      {"then a line of no media edited",
       [] {},
       "new\nintro\n@ a.png\n@ b.png\n@ c.png",
       {.touchedLines = {1}},
       0},
      {"other media folders",
       [&] { media::setExternalMediaRoot(external); },
       "new\nintro\n@ a.png\n@ b.png\n@ c.png",
       {},
       3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.meanwhile();
    // Taken after meanwhile has run, so look-ups made by a re-check in that step are not counted.
    // newChecks is what the delivery itself adds.
    const int before = totalChecks();
    deliver(step.text, step.touched);
    EXPECT_EQ(totalChecks() - before, step.newChecks);
    // Built without the fixture's check function, so its look-ups do not show up in checks and
    // cannot disturb the counts of later steps.
    const auto fresh = MediaValidityProjector::create(
        std::make_shared<testing::RecordingBridge>(), [this] { return world.vault(); },
        [this] { return generation; }, {}, &center);
    fresh->deliver(*document, &step.touched);
    EXPECT_EQ(fresh->lastDispatched(), projector->lastDispatched());
  }
}

TEST_F(MediaValidityProjectorTest, otherMediaFoldersEmptyTheCache) {
  world.write(world.vaultMedia() / "a.png", "a");
  deliver("@ a.png");
  const fs::path external = world.root() / "external";
  media::setExternalMediaRoot(external);
  // Nothing is reported as touched, yet a.png is looked up again: its cached state was found in
  // other folders and no longer counts. The next delivery finds the folders unchanged and uses the
  // cache.
  deliver("@ a.png", {});
  EXPECT_EQ(checks["a.png"], 2);
  deliver("@ a.png", {});
  EXPECT_EQ(checks["a.png"], 2);
}

TEST_F(MediaValidityProjectorTest, aReleasedProjectorStopsReChecking) {
  projector->start();
  deliver("@ missing.png");
  // A re-check is pending here. Neither its timer nor the subscription to changes may keep the
  // projector alive, so both the advance and the change posted below must leave the count at 1.
  projector.reset();
  advance(5);
  EXPECT_EQ(checks["missing.png"], 1);
  postChange({{"path", (world.vaultMedia() / "missing.png").string()}});
  EXPECT_EQ(checks["missing.png"], 1);
}

}  // namespace media_validity_projector_test
}  // namespace kestrow::editor
