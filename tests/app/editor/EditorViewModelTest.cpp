/*
 * Checks the editor's view model without a real clock or a real autocomplete controller. The
 * fixture moves time by hand through a fake main loop and swaps the controller factory for one
 * that writes what it is given into a log. The tests then change members through their setters,
 * advance the loop past a delay and read back the session state, the log or the notification
 * counts. The factory belongs to the class rather than to one model, so each test installs it at
 * the start and clears it at the end.
 */
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"

namespace kestrow::editor {
namespace {

using Selection = EditorViewModel::Selection;

// Counts the notifications of one observed member.
struct Counter {
  int count = 0;
  // The connected lambda holds this object's address, so the counter must stay where it is while
  // the signal can still fire.
  void listen(sigc::signal<void()>& signal) {
    signal.connect([this] { ++count; });
  }
};

// Records how often controllers are built and configured, and keeps the vault-folder provider
// of the last one.
struct AutocompleteLog {
  int built = 0;
  int kindUpdates = 0;
  // Empty until the first controller is built; read it only after a build is known to have
  // happened.
  std::optional<markup::PrefixMapping> lastMapping;
  VaultFolderProvider lastVaultFolder;
};

class RecordingAutocomplete final : public AutocompleteController {
 public:
  explicit RecordingAutocomplete(AutocompleteLog& log) : log_(log) {}
  void setEnabledKinds(const std::set<autocomplete::TriggerKind>&) override { ++log_.kindUpdates; }
  void clearMediaCache() override {}

 private:
  // The log belongs to the fixture and must outlive the controllers that write to it.
  AutocompleteLog& log_;
};

class EditorViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures the fixture, so it must not stay installed after the test.
    EditorViewModel::setAutocompleteControllerFactory(
        [this](AutocompleteEngine engine, VaultFolderProvider vaultFolder) {
          ++autocompleteLog.built;
          autocompleteLog.lastMapping = engine.prefixMapping;
          autocompleteLog.lastVaultFolder = std::move(vaultFolder);
          return std::make_unique<RecordingAutocomplete>(autocompleteLog);
        });
    model->resyncRan.connect([this] { ++resyncs; });
  }
  void TearDown() override {
    // Waiting actions end on their own once the model is gone; let them, so no task outlives
    // the loop.
    model.reset();
    loop.advance(5);
    EditorViewModel::setAutocompleteControllerFactory(nullptr);
  }

  // Declared before the model, so it is built first and destroyed last; the log below likewise
  // outlives the controllers that refer to it.
  kf::FakeMainLoopClock loop;
  AutocompleteLog autocompleteLog;
  // Runs before SetUp installs the factory. That works because a new model has no controller yet:
  // one is built on first use or when the prefix mapping changes.
  std::shared_ptr<EditorViewModel> model = EditorViewModel::create();
  int resyncs = 0;
};

TEST_F(EditorViewModelTest, startsWithAnEmptyUntitledEditor) {
  EXPECT_TRUE(model->text.get().empty());
  EXPECT_EQ(model->cursorLine.get(), 0);
  // With no text there is still one range, an empty one at 0, rather than an empty list.
  EXPECT_EQ(model->selectedRanges.get(), (Selection{{.location = 0, .length = 0}}));
  EXPECT_EQ(model->scrollOffsetY.get(), 0);
  EXPECT_EQ(model->noteTitle.get(), u"Untitled");
  EXPECT_FALSE(model->noteVaultPath.get());
  EXPECT_FALSE(model->deps.get());
  EXPECT_EQ(model->autocompleteEnabledKinds.get().size(), autocomplete::triggerKindCount);
  EXPECT_EQ(model->prefixMapping.get().rawValue(),
            markup::PrefixMapping::defaultMapping().rawValue());
  EXPECT_FALSE(model->hasBuiltSyncEngine());
  EXPECT_FALSE(model->hasBuiltAutocomplete());
}

TEST_F(EditorViewModelTest, recordsSelectionAndScrollOneSecondAfterTheLastChange) {
  const auto state = NoteSessionState::create(std::nullopt);
  model->setSessionState(state);
  model->setNoteVaultPath(u"Work/A");
  // Looks under the fixed key "Work/A", whichever note the model has open, so it still finds the
  // old entry after the path is cleared.
  const auto recorded = [&]() -> std::optional<Selection> {
    const auto& selections = state->editorSelections.get();
    const auto found = selections.find("Work/A");
    if (found == selections.end()) return std::nullopt;
    return found->second;
  };

  model->setSelectedRanges({{.location = 3, .length = 0}});
  loop.advance(0.5);
  model->setScrollOffsetY(40);
  // Now 1.49 s after the selection but 0.99 s after the scroll. Nothing is recorded yet, so the
  // scroll restarted the wait for both; the last 0.01 s completes its second.
  loop.advance(0.99);
  EXPECT_FALSE(recorded());
  loop.advance(0.01);
  EXPECT_EQ(recorded(), (Selection{{.location = 3, .length = 0}}));
  EXPECT_EQ(state->editorScrollOffsets.get().at("Work/A"), 40);

  // Equal values, and any value set while a note loads, schedule nothing.
  model->setSelectedRanges({{.location = 3, .length = 0}});
  model->setScrollOffsetY(40);
  EXPECT_FALSE(model->sessionStateDebouncer().hasPendingAction());
  model->setIsLoadingNote(true);
  model->setSelectedRanges({{.location = 9, .length = 1}});
  model->setScrollOffsetY(7);
  model->setIsLoadingNote(false);
  EXPECT_FALSE(model->sessionStateDebouncer().hasPendingAction());

  // No open note: the recording writes nothing.
  model->setNoteVaultPath(std::nullopt);
  model->setSelectedRanges({{.location = 1, .length = 0}});
  loop.advance(1);
  EXPECT_EQ(recorded(), (Selection{{.location = 3, .length = 0}}));
  // The size shows that no entry was added under some other key, which the lookup above would
  // miss.
  EXPECT_EQ(state->editorSelections.get().size(), 1U);
}

TEST_F(EditorViewModelTest, aRecordingAfterTheSessionStateIsGoneWritesNothing) {
  auto state = NoteSessionState::create(std::nullopt);
  model->setSessionState(state);
  model->setNoteVaultPath(u"A");
  model->setScrollOffsetY(10);
  state.reset();
  loop.advance(1);
  // There is no value left to compare; the test passes if the waiting action runs without
  // crashing.
  SUCCEED();
}

TEST_F(EditorViewModelTest, aNewPrefixMappingReplacesTheEngineAndControllerAndResyncsOnce) {
  // An equal mapping (another object with the same JSON text) replaces nothing.
  const sync::SyncEngine* engine = &model->syncEngine();
  model->setPrefixMapping(markup::PrefixMapping(markup::PrefixMapping::defaultMapping().mapping()));
  loop.advance(1);
  EXPECT_EQ(&model->syncEngine(), engine);
  EXPECT_EQ(autocompleteLog.built, 0);
  EXPECT_EQ(resyncs, 0);

  // A different one builds both, though the controller was never asked for.
  markup::PrefixMapping changed = markup::PrefixMapping::defaultMapping();
  changed.setEscapeCharacter(std::nullopt);
  model->setPrefixMapping(changed);
  EXPECT_TRUE(model->hasBuiltAutocomplete());
  EXPECT_EQ(autocompleteLog.built, 1);
  EXPECT_EQ(autocompleteLog.lastMapping->rawValue(), changed.rawValue());
  EXPECT_EQ(model->syncEngine().prefixMapping().rawValue(), changed.rawValue());
  loop.advance(1);
  EXPECT_EQ(resyncs, 1);
}

TEST_F(EditorViewModelTest, passesOnlyChangedAutocompleteKinds) {
  model->autocomplete();
  // Taken as a baseline because building the controller may already have set the kinds.
  const int configured = autocompleteLog.kindUpdates;
  model->setAutocompleteEnabledKinds(model->autocompleteEnabledKinds.get());
  EXPECT_EQ(autocompleteLog.kindUpdates, configured);
  model->setAutocompleteEnabledKinds({autocomplete::TriggerKind::wikiLink});
  EXPECT_EQ(autocompleteLog.kindUpdates, configured + 1);
}

TEST_F(EditorViewModelTest, providersAnswerNothingWithoutAVaultOrAModel) {
  model->autocomplete();
  // A copy of the provider, kept so that it can be called after the model is gone.
  const VaultFolderProvider vaultFolder = autocompleteLog.lastVaultFolder;
  EXPECT_FALSE(vaultFolder());

  const auto manager =
      std::make_shared<vault::VaultManager>("/vault", std::make_shared<vault::WriteEchoTracker>());
  model->setDeps(Dependencies{.vaultManager = manager});
  // The provider was handed out before there was a vault, so it must look the folder up at each
  // call.
  EXPECT_EQ(vaultFolder(), std::filesystem::path("/vault"));

  model.reset();
  // The manager is still alive here; the answer is empty because the model is gone, which also
  // shows that the provider does not keep the model alive.
  EXPECT_FALSE(vaultFolder());
}

TEST_F(EditorViewModelTest, collapsesSeveralSelectionsToTheFirst) {
  Counter notified;
  notified.listen(model->selectedRanges.changed());
  model->collapseSelection();
  EXPECT_EQ(notified.count, 0);
  model->setSelectedRanges({{.location = 4, .length = 2}, {.location = 9, .length = 0}});
  model->collapseSelection();
  EXPECT_EQ(model->selectedRanges.get(), (Selection{{.location = 4, .length = 2}}));
  // One notification from setting the two ranges and one from collapsing them; the first collapse
  // had nothing to change and sent none.
  EXPECT_EQ(notified.count, 2);
}

// What a followed value of the text shares with the text stays known through any run of edits:
// the ends it answers are shared indeed, comparing within them answers as comparing the whole
// texts, and a value replaced by a copy of itself keeps them whole.
TEST_F(EditorViewModelTest, followedEndsOfTheTextHoldThroughAnyRunOfEdits) {
  model->setIsLoadingNote(true);
  // The fixed seed makes a failing round repeatable with the same toolchain; the distribution's
  // results and the order in which arguments draw numbers may differ in another.
  std::mt19937 random(20261218);
  // The combining accent can land after an "e" or be cut from it, giving texts that differ in
  // units yet are canonically equal. The empty piece makes an edit a pure deletion, or no change.
  const kf::Text pieces[] = {u"a", u"e", u"\u0301", u"\u00e9", u"\n", u"word", u""};
  // The upper bound is included: an edit may start at the very end of the text, while an index
  // into the pieces needs the size minus one.
  const auto pick = [&random](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size)(random);
  };
  model->setText(kf::Text(200, u'x') + u"caf\u00e9\n" + kf::Text(200, u'y'));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const kf::Text followed = model->text.get();
    // Followed before the edits and read after them, so the ends must cover the whole run of one
    // to four edits.
    const std::shared_ptr<const CommonEnds> ends = model->text.follow();
    for (int edit = 0; edit <= round % 4; ++edit) {
      kf::Text next = model->text.get();
      const std::size_t at = pick(next.size());
      next.replace(at, std::min(pick(3), next.size() - at), pieces[pick(std::size(pieces) - 1)]);
      model->setText(next);
      // Half the time the same text again, in a buffer of its own.
      if (round % 2 == 1) model->setText(kf::Text(next));
    }
    const kf::Text& now = model->text.get();
    const std::size_t shorter = std::min(followed.size(), now.size());
    const std::size_t head = std::min(ends->head, shorter);
    // The head is clamped first and the tail gets what is left, so the two never overlap in the
    // shorter text: with 405 units and a head of 300, a tail of 200 becomes 105. This also keeps
    // the subtractions below from wrapping under zero.
    const std::size_t tail = std::min(ends->tail, shorter - head);
    EXPECT_EQ(followed.substr(0, head), now.substr(0, head));
    EXPECT_EQ(followed.substr(followed.size() - tail), now.substr(now.size() - tail));
    // Takes the ends as the model gave them, not clamped, and must agree with the full comparison
    // whether the texts are equal or not.
    EXPECT_EQ(CanonicallyEqual::equivalentBeyond(followed, now, *ends),
              CanonicallyEqual{}(followed, now));
  }
  model->setIsLoadingNote(false);
}

}  // namespace
}  // namespace kestrow::editor
