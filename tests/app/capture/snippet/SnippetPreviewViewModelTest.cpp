/*
 * Drives the snippet's view model against an in-memory vault and checks what it publishes: title,
 * group of rows, fallback notice and preferred height. A test edits the shared sources, calls
 * update or emits a change signal, then settles the fake main loop so that the queued work runs.
 * Checks made between update and settle see just the part that takes effect at once. A computation
 * can start from an update or, while the observation loop runs, from a signal of the sources. The
 * counters for computations and text reads tell a fresh result from a reused one.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/snippet/SnippetTestSupport.h"

namespace kestrow::capture {
namespace {

using Fallback = SnippetPreviewViewModel::Fallback;
using markup::ItemType;
using testing::FakeSnippetSources;

class SnippetPreviewViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    sources = std::make_shared<FakeSnippetSources>();
    sources->put(u"A", u"+ milk\n+ eggs");
    sources->put(u"B", u"* one\n* two\n* three");
    sources->target = u"A";
    model = SnippetPreviewViewModel::create(sources);
  }

  void update(const kf::Text& capture = u"", CaptureBarSyncOptions options = {}) {
    model->update(capture, markup::PrefixMapping::defaultMapping(), options);
  }
  static void settle() { kf::FakeMainLoopClock::settle(); }

  // Flattens the chunks into item types in display order, so a block adds its items but not its
  // title. No group and a group without items both give an empty list; a test that must tell them
  // apart reads the group itself.
  [[nodiscard]] std::vector<ItemType> shownTypes() const {
    std::vector<ItemType> types;
    if (!model->group.get()) return types;
    for (const auto& chunk : model->group.get()->chunkNodes()) {
      for (const auto& item : chunk.items) types.push_back(item->type());
    }
    return types;
  }

  // The model is created on this same object, so edits a test makes here are what the model reads
  // next.
  std::shared_ptr<FakeSnippetSources> sources;
  std::shared_ptr<SnippetPreviewViewModel> model;
};

// The capture text adds no row: both tasks come from note A, and the title equals the path because
// put uses the path as title.
TEST_F(SnippetPreviewViewModelTest, anUpdatePublishesTheTitleAndTheWindow) {
  update(u"+ typed text");
  settle();
  EXPECT_EQ(model->noteTitle.get(), kf::Text(u"A"));
  EXPECT_EQ(shownTypes(), (std::vector<ItemType>{ItemType::task, ItemType::task}));
  EXPECT_EQ(model->fallback.get(), std::nullopt);
  EXPECT_EQ(model->group.get()->id(), u"plainText-0");
}

// Neither update computes by itself; the work waits for settle. The second call locks tasks, so "+
// milk" and "+ eggs" come out as plain text, which shows that its inputs won over the first
// call's.
TEST_F(SnippetPreviewViewModelTest, twoUpdatesBeforeTheTaskRunsComputeOnceWithTheSecondInputs) {
  CaptureBarSyncOptions locked;
  locked.lockedTypes.insert(ItemType::task);
  update(u"a");
  update(u"ab", locked);
  settle();
  EXPECT_EQ(model->computationCount(), 1);
  EXPECT_EQ(shownTypes(), (std::vector<ItemType>{ItemType::plainText, ItemType::plainText}));
}

// Typing in the capture bar must not cost a read or a parse per keystroke: with the same note and
// options the count stays at 1 and the chunks are equal.
TEST_F(SnippetPreviewViewModelTest, typingReusesTheOutcomeAndItsRows) {
  update(u"a");
  settle();
  const auto first = model->group.get()->chunkNodes();
  update(u"a different capture");
  settle();
  EXPECT_EQ(model->computationCount(), 1);
  EXPECT_EQ(model->group.get()->chunkNodes(), first);
  EXPECT_EQ(sources->textReads, 1);
  // A saved note is computed again.
  sources->put(u"A", u"+ milk", 2);
  // The capture is "a" as at the start, so the second computation is owed to the note, whose date
  // went from 1 to 2.
  update(u"a");
  settle();
  EXPECT_EQ(model->computationCount(), 2);
  EXPECT_EQ(shownTypes(), (std::vector<ItemType>{ItemType::task}));
}

TEST_F(SnippetPreviewViewModelTest, aLoneLinkToAnExistingNoteIsANoteCard) {
  sources->links.setNotes({{.path = u"Work/Elsewhere", .title = u"Elsewhere"}});
  sources->put(u"A", u"+ milk\n[[Elsewhere]]\n[[Nowhere]]\n[[Elsewhere]] and more");
  update();
  settle();
  ASSERT_TRUE(model->group.get());
  const std::vector<SnippetRow> rows =
      SnippetPreviewViewModel::rows(model->group.get()->chunkNodes());
  std::vector<kf::Text> ids;
  for (const SnippetRow& row : rows) ids.push_back(row.id());
  // A missing note and a link among words stay items.
  EXPECT_EQ(ids, (std::vector<kf::Text>{u"i0", u"n1", u"i2", u"i3"}));
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[1].target, u"Work/Elsewhere");
  // The snippet's own build leaves the vault's record of links alone.
  EXPECT_EQ(sources->links.recordCalls(), 0);

  // A note created under the link's title: the next recompute shows the card.
  sources->links.setNotes({{.path = u"Work/Elsewhere", .title = u"Elsewhere"},
                           {.path = u"Nowhere", .title = u"Nowhere"}});
  sources->vaultChanged.emit();
  settle();
  ids.clear();
  for (const SnippetRow& row : SnippetPreviewViewModel::rows(model->group.get()->chunkNodes())) {
    ids.push_back(row.id());
  }
  EXPECT_EQ(ids, (std::vector<kf::Text>{u"i0", u"n1", u"n2", u"i3"}));
}

TEST_F(SnippetPreviewViewModelTest, aNewTargetClearsWithoutFallbackAndShowsItsTitleFirst) {
  update();
  settle();
  sources->target = u"B";
  update();
  // Read before settle on purpose: rows of the old note must not stand under the new title, and an
  // unfinished load must not look like an empty note.
  EXPECT_EQ(model->group.get(), nullptr);
  EXPECT_EQ(model->fallback.get(), std::nullopt);
  EXPECT_EQ(model->noteTitle.get(), kf::Text(u"B"));
  settle();
  EXPECT_EQ(shownTypes().size(), 3U);
}

// Covers the two notices: without a target there is no title either, while a note whose two tasks
// are hidden counts as empty although it has text.
TEST_F(SnippetPreviewViewModelTest, noTargetAndEmptyNotesShowTheirNotice) {
  sources->target.reset();
  update();
  settle();
  EXPECT_EQ(model->fallback.get(), Fallback::noNote);
  EXPECT_EQ(model->noteTitle.get(), std::nullopt);
  EXPECT_EQ(model->group.get(), nullptr);
  EXPECT_EQ(model->preferredHeight(17), 36);

  sources->target = u"A";
  sources->defaultLayout.categories.hidden = {u"task"};
  update();
  settle();
  EXPECT_EQ(model->fallback.get(), Fallback::emptyNote);
}

TEST_F(SnippetPreviewViewModelTest, aDisplayPreferenceChangeRecomputesWithoutAnUpdate) {
  update();
  settle();
  SnippetLayoutInputs hidden;
  hidden.categories.hidden = {u"task"};
  sources->layouts[u"A"] = hidden;
  sources->preferencesChanged.emit();
  settle();
  // An entry in layouts takes precedence over defaultLayout. Erasing it below brings both tasks
  // back.
  EXPECT_EQ(model->fallback.get(), Fallback::emptyNote);
  // And again on a later change: the loop keeps watching.
  sources->layouts.erase(u"A");
  sources->vaultChanged.emit();
  settle();
  EXPECT_EQ(shownTypes().size(), 2U);
}

// stop ends the observation but leaves the last group in place, so two items still show after the
// note has shrunk to one. The next update picks up the saved text.
TEST_F(SnippetPreviewViewModelTest, afterStopNothingRecomputesUntilTheNextUpdate) {
  update();
  settle();
  model->stop();
  EXPECT_EQ(model->observedVaultPath.get(), std::nullopt);
  const int64_t computed = model->computationCount();
  sources->put(u"A", u"+ milk", 2);
  sources->vaultChanged.emit();
  settle();
  EXPECT_EQ(model->computationCount(), computed);
  EXPECT_EQ(shownTypes().size(), 2U);
  update();
  settle();
  EXPECT_EQ(shownTypes().size(), 1U);
}

TEST_F(SnippetPreviewViewModelTest, aTargetThatComesBackIsObservedAgain) {
  update();
  settle();
  // The target moves away: the loop ends by itself at its next pass.
  sources->target = u"B";
  sources->vaultChanged.emit();
  settle();
  // The loop has to be over at this point. The later update for A must therefore start a new one,
  // and the preference signal, sent without another update, proves that it did.
  ASSERT_TRUE(model->observationTask.get().isFinished());
  sources->target = u"A";
  update();
  settle();
  sources->layouts[u"A"].categories.hidden = {u"task"};
  sources->preferencesChanged.emit();
  settle();
  EXPECT_EQ(model->fallback.get(), Fallback::emptyNote);
}

// Once the note is erased the sources have neither a record nor a text for it, though the target
// still names it. The two rows from the first pass must survive.
TEST_F(SnippetPreviewViewModelTest, aFailedLoadKeepsWhatWasShown) {
  update();
  settle();
  sources->notes.erase(u"A");
  update();
  settle();
  EXPECT_EQ(shownTypes().size(), 2U);
}

// Sets the published fields by hand, without sources or settling, since the height is derived from
// whatever title and group are current.
TEST_F(SnippetPreviewViewModelTest, preferredHeightFollowsTheRowsAndTheTitle) {
  const auto groupOf = [](int rows) {
    auto group = std::make_shared<rendered::CategoryGroup>(rendered::CategoryGroup::Init{});
    std::vector<rendered::ChunkValue> chunks;
    for (int line = 0; line < rows; ++line) {
      chunks.push_back(rendered::ChunkValue::makeLoose(
          document::ItemNode::makeLoweredItem(ItemType::task, u"t", line, 0)));
    }
    group->setChunkNodes(std::move(chunks));
    return group;
  };
  EXPECT_EQ(model->preferredHeight(17), 0);  // nothing computed yet
  model->noteTitle.set(u"Title");
  model->group.set(groupOf(5));
  EXPECT_EQ(model->preferredHeight(17), 200);
  model->group.set(groupOf(9));
  EXPECT_EQ(model->preferredHeight(17), 240);
  model->noteTitle.set(std::nullopt);
  model->group.set(groupOf(1));
  EXPECT_EQ(model->preferredHeight(17), 60);
}

TEST_F(SnippetPreviewViewModelTest, groupAlwaysNotifiesAndOtherFieldsOnlyOnChange) {
  update();
  settle();
  int groups = 0;
  int titles = 0;
  auto a = model->group.changed().connect([&] { ++groups; });
  auto b = model->noteTitle.changed().connect([&] { ++titles; });
  // Nothing has changed since the last pass. The group still has to signal once, while the equal
  // title stays silent.
  model->refresh(u"", markup::PrefixMapping::defaultMapping(), {});
  settle();
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(titles, 0);
  // The slots hold references to counters local to this body, and the model outlives it, so both
  // are disconnected first.
  a.disconnect();
  b.disconnect();
}

}  // namespace
}  // namespace kestrow::capture
