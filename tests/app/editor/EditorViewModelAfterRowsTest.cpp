#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/editor/EditorViewModelSyncFixture.h"

// A sync's result reaches the rendered note at once; the page's services, the note model, the
// note list and the save follow on a later turn, or as soon as something reads or changes what
// they work on.
namespace kestrow::editor {
namespace {

using synctests::EditorViewModelSync;
using synctests::readFile;

class EditorViewModelAfterRows : public EditorViewModelSync {
 public:
  // Applies a sync of `typed`, typed into the note "A" as loaded ("alpha"), without turning
  // the loop after it.
  void applyTyped(const kf::Text& typed) {
    model->setText(typed);
    applyNow(model->syncEngine().syncSynchronous(u"Work/A", typed, {}, markup::ParseFlags{},
                                                 std::nullopt),
             model->text.shared());
  }
  // Applies `result` as synced from `textAtStart`, turning the loop only until it is applied:
  // neither the work after the rows (a turn of its own, below the task's) nor the resync that
  // the typing asked for runs.
  void applyNow(const sync::SyncResult& result, const kf::SharedText& textAtStart) {
    const kf::TaskHandle task = kf::spawnMain([&]() -> kf::Task<void> {
      co_await model->applySyncResult(result, u"Work/A", textAtStart, clock.now());
    });
    for (int turns = 0; turns < 100 && !task.isFinished(); ++turns) kf::FakeMainLoopClock::turn();
    ASSERT_TRUE(task.isFinished());
  }
  [[nodiscard]] bool delivered() const {
    const std::vector<std::string>& calls = host->pageServices.calls;
    return std::find(calls.begin(), calls.end(), "spelling") != calls.end();
  }
};

TEST_F(EditorViewModelAfterRows, theRowsComeFirstAndTheRestOnALaterTurn) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha");
  host->pageServices.calls.clear();
  const std::size_t rebuilds = instance->rebuilds.size();
  applyTyped(u"alpha\n# more");
  EXPECT_EQ(instance->rebuilds.size(), rebuilds + 1) << "the rendered note has the new rows";
  EXPECT_FALSE(delivered());
  EXPECT_NE(noteModel->rawText.get(), u"alpha\n# more");
  EXPECT_FALSE(model->fileWriteDebouncer().hasPendingAction());

  loop.advance(0);
  EXPECT_TRUE(delivered());
  EXPECT_EQ(noteModel->rawText.get(), u"alpha\n# more");
  EXPECT_TRUE(model->fileWriteDebouncer().hasPendingAction());
}

// Whatever reads or changes what the left work reads or sets has it done first.
TEST_F(EditorViewModelAfterRows, whatComesNextRunsTheWorkLeftFirst) {
  const struct {
    const char* name;
    std::function<void(EditorViewModelAfterRows&)> act;
  } cases[] = {
      {"a flush before quit",
       [](EditorViewModelAfterRows& test) { test.model->flushPendingChanges(); }},
      {"a message from the page",
       [](EditorViewModelAfterRows& test) {
         test.host->translator_->handleInbound(InboundMessage{
             .payload = SelectionChangedPayload{.ranges = {{.anchor = 1, .head = 1}}}});
       }},
      {"the next edit's text",
       [](EditorViewModelAfterRows& test) { test.model->setText(u"alpha\n# more words"); }},
      {"another note opened",
       [](EditorViewModelAfterRows& test) {
         test.model->loadNote(EditorViewModelSync::note(u"B", u"beta"), std::nullopt, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model->attachBridgeHost(host);
    load(u"A", u"alpha");
    host->pageServices.calls.clear();
    const int64_t listed = store->generation().get();
    applyTyped(u"alpha\n# more");
    ASSERT_FALSE(delivered());
    c.act(*this);
    EXPECT_TRUE(delivered());
    EXPECT_NE(store->generation().get(), listed) << "the note list has the typed note";
    if (std::string(c.name) == "a flush before quit") {
      EXPECT_EQ(readFile(file(u"A")), "alpha\n# more");
    }
    settle();
    model->flushPendingChanges();
    writeNote(u"A", "alpha");
  }
}

// A result dropped as typed over, applied before the last one's work ran, is carried to the next
// delivery: the work left does not take it as its own.
TEST_F(EditorViewModelAfterRows, aResultDroppedAfterAnotherIsCarriedPastTheWorkItLeft) {
  model->attachBridgeHost(host);
  load(u"A", u"alpha\nbeta\ngamma");
  host->pageServices.calls.clear();
  applyTyped(u"alpha\nbeta\ngamma!");
  ASSERT_FALSE(delivered());
  sync::SyncResult stale = model->syncEngine().syncSynchronous(
      u"Work/A", u"alpha\nbeta\ngamma!", {}, markup::ParseFlags{}, std::nullopt);
  stale.touched = document::TouchedCategories{.touchedLines = {1}};
  applyNow(stale, kf::SharedText(kf::Text(u"older text")));
  EXPECT_TRUE(delivered());
  EXPECT_EQ(host->pageServices.spellingTouched.touchedLines.count(1), 0U);
  EXPECT_EQ(model->carriedTouched().touchedLines, (std::set<int64_t>{1}));
  EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
}

}  // namespace
}  // namespace kestrow::editor
