/*
 * Exercises the editor's squash command, which bakes find-and-replace directives into a note's
 * text and drops the lines that are spent or removed. The main fixture opens notes from a
 * temporary vault and releases resolves by hand, so a test can stop the command midway. With a
 * page attached, the new text goes to the page and returns to the view model through the edit
 * stream; without one it is set on the view model directly. The last tests call the helpers for
 * footnote ordinals, timer start dates and the resolve callback without a view model.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/editor/Squash.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/EditorTestFakes.h"
#include "tests/app/sync/SyncTestSupport.h"

namespace kestrow::editor {
namespace editor_view_model_squash_test {

using fakes::FakeBridgeHost;
using resolution::SquashPlanner::BakeProjection;
using resolution::SquashPlanner::BakeRequest;
namespace Resolver = assist::AppFindReplaceResolver;

constexpr kf::Date startOfTest{.secondsSinceReference = 795268800};

// A find-and-replace directive that matches one task, and a removal that removed another.
const kf::Text shopping = u"+ buy milk\n+ old bread\n_ + old bread\n, milk | oat milk\n";
const kf::Text shoppingSquashed = u"+ buy oat milk\n";

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty string, which shows up as a failed comparison in the caller.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The view model shares this object with the test, so a field changed between two commands is what
// the second one sees.
class FakeRenderSettings final : public RenderSettingsSource {
 public:
  [[nodiscard]] bool smartTypography() const override { return smart; }
  [[nodiscard]] bool inlineFormattingDisabled() const override { return inlineOff; }
  [[nodiscard]] bool allowRemoteMedia() const override { return remote; }
  [[nodiscard]] std::string defaultTableFormatRaw() const override { return tableFormat; }
  bool smart = true;
  bool inlineOff = false;
  bool remote = true;
  std::string tableFormat = "kestrow";
};

// Fixes the typography whatever the machine's locale is. The closing single quote, U+2019, is the
// one that the curly search terms in the tests below rely on.
class EnglishQuotes final : public LocaleSettingsSource {
 public:
  [[nodiscard]] formatting::TypographyLocale typographyLocale() const override {
    return formatting::TypographyLocale{.openDoubleQuote = u'\u201C',
                                        .closeDoubleQuote = u'\u201D',
                                        .openSingleQuote = u'\u2018',
                                        .closeSingleQuote = u'\u2019',
                                        .groupingSeparator = u",",
                                        .decimalSeparator = u"."};
  }
};

// Sets one key of the application's settings for a test and puts the old value back.
class ScopedSetting {
 public:
  // The old value has to be read before the new one is applied. Members are initialized in the
  // order of their declaration, so key_ must stay declared above saved_, whose initializer reads
  // it. An empty `value` removes the key for the duration of the scope.
  ScopedSetting(std::string key, std::optional<kf::PlistValue> value)
      : key_(std::move(key)), saved_(shortcuts::appUserDefaults().object(key_)) {
    apply(value);
  }
  ~ScopedSetting() { apply(saved_); }
  // A copy would put the old value back when it dies, while the first object is still meant to
  // hold the setting.
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  void apply(const std::optional<kf::PlistValue>& value) {
    if (value) {
      shortcuts::appUserDefaults().set(key_, *value);
    } else {
      shortcuts::appUserDefaults().remove(key_);
    }
  }
  std::string key_;
  std::optional<kf::PlistValue> saved_;
};

// A vault with "Work/A", a page host over a real translator and resolves that finish only when
// told.
class EditorViewModelSquash : public ::testing::Test {
 public:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string; the path
    // is then copied out of it.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-squash-XXXXXX");
    vaultFolder = ::mkdtemp(pattern.data());
    manager = std::make_shared<vault::VaultManager>(vaultFolder,
                                                    std::make_shared<vault::WriteEchoTracker>());
    metadata = std::make_shared<vault::NoteMetadataStore>();
    store = std::make_shared<vault::VaultStore>(*metadata);
    // The loader answers with a cancellation error and the date lookup with nothing, so no note
    // can be read from disk through this cache.
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    // Both notes are written before the store loads the vault, so that it finds them there.
    std::filesystem::create_directories(file(u"A").parent_path());
    std::ofstream(file(u"A"), std::ios::binary) << kf::toUtf8(shopping);
    std::ofstream(file(u"B"), std::ios::binary) << "beta";
    store->load(*manager);

    // Passing the handoff puts off-main work under the test's control: it stays unfinished until
    // finishNext or finishAll is called.
    model = EditorViewModel::create(clock, &handoff);
    model->setDeps(Dependencies{.vaultManager = manager,
                                .vaultStore = store,
                                .parsedNoteCache = cache,
                                .noteMetadataStore = metadata});
    model->localeSettings = std::make_shared<EnglishQuotes>();
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    // Made here but not attached. A test that wants a page calls attachBridgeHost itself, and
    // before it loads a note.
    host = std::make_shared<FakeBridgeHost>();
  }

  void TearDown() override {
    // The model goes first, then the outstanding work is finished and the loop drained. Late
    // completions thus meet a model that the fixture has let go, and they run before the vault
    // folder is deleted.
    model.reset();
    handoff.finishAll();
    loop.advance(10);
    std::filesystem::remove_all(vaultFolder);
    kf::overrideLogPrivacy(std::nullopt);
  }

  [[nodiscard]] std::filesystem::path file(const kf::Text& title) const {
    return manager->fileURL(title, kf::Text(u"Work"));
  }

  // The folder and the full vault path must agree with file(), which places titles in "Work" as
  // well.
  [[nodiscard]] static Note note(const kf::Text& title, const kf::Text& body) {
    return Note{.title = title,
                .rawText = body,
                .createdAt = startOfTest,
                .updatedAt = startOfTest,
                .relativePath = kf::Text(u"Work"),
                .vaultPath = u"Work/" + title,
                .firstSeenAt = startOfTest};
  }

  // The page replaces line `line` (0-based) of the mirrored text, as typing in it does.
  void typeLine(int64_t line, const kf::Text& replacement) {
    // The message is built from the translator's own current text, so the replaced range fits what
    // the page side holds. The view model's text is not touched here; it follows through the edit
    // stream.
    host->translator_->handleInbound(
        fakes::lineTypedMessage(host->translator_->currentText(), line, replacement));
    loop.advance(0);
  }

  void load(const kf::Text& title, const kf::Text& body) {
    model->loadNote(note(title, body), std::nullopt, 0);
    settle();
  }

  // Alternates between ready main-loop work and one off-main resolve, because finishing a resolve
  // can queue more work on the loop, which can start another resolve. It stops when nothing is
  // left to finish, or after 20 rounds so that a cycle cannot hang the test. Time does not move,
  // so delayed work such as the throttled resync stays pending.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      loop.advance(0);
      if (!handoff.finishNext()) break;
    }
    loop.advance(0);
  }

  // Starts the command; `finish` runs it to its end.
  void startSquash() {
    // Cleared so that finish() cannot take the answer of an earlier command for this one. If it is
    // still empty after the advance below, the command is waiting for something.
    outcome.reset();
    kf::spawnMain([this]() -> kf::Task<void> { outcome = co_await model->squashNote(); });
    loop.advance(0);
  }
  // Pumps the loop and the handoff until the command has answered. An empty handoff does not end
  // the loop, since the command may still need a turn of the main loop. After 50 rounds it records
  // a failure and returns false.
  bool finish() {
    for (int round = 0; round < 50 && !outcome; ++round) {
      loop.advance(0);
      handoff.finishNext();
    }
    EXPECT_TRUE(outcome.has_value()) << "the command never finished";
    return outcome.value_or(false);
  }
  bool squash() {
    startSquash();
    return finish();
  }

  // Squashes `body` as the synced text of the open "Work/A".
  bool squashSynced(const kf::Text& body, const RenderSettingsSnapshot* snapshot) {
    load(u"A", body);
    const sync::SyncResult result = model->syncEngine().syncSynchronous(
        u"Work/A", body, {}, markup::ParseFlags{}, std::nullopt);
    return model->squashSyncedText(result, u"Work/A", body, snapshot);
  }

  // The loop, clock and handoff are declared above the model, so they are built before it and
  // destroyed after it.
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{startOfTest};
  sync::synctest::ManualHandoff handoff;
  std::filesystem::path vaultFolder;
  std::shared_ptr<vault::VaultManager> manager;
  std::shared_ptr<vault::NoteMetadataStore> metadata;
  std::shared_ptr<vault::VaultStore> store;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<NoteModel> noteModel;
  std::shared_ptr<FakeBridgeHost> host;
  std::shared_ptr<EditorViewModel> model;
  // Empty until the running command returns, then holds its result.
  std::optional<bool> outcome;
};

TEST_F(EditorViewModelSquash, bakesTheReplacementDropsSpentAndRemovedLinesAndGoesThroughThePage) {
  model->attachBridgeHost(host);
  load(u"A", shopping);
  // Loading the note uses the page as well, so the calls are cleared and the documents counted to
  // measure the command alone.
  host->pageServices.calls.clear();
  const size_t docsBefore = host->setDocs.size();

  EXPECT_TRUE(squash());
  ASSERT_EQ(host->setDocs.size(), docsBefore + 1);
  EXPECT_EQ(host->setDocs.back(), shoppingSquashed);
  EXPECT_EQ(host->setDocHistories.back(), UndoHistory::keep) << "the squash is one undo step";
  const std::vector<std::string> resets{"resetSpelling", "resetMediaValidity", "resetAutocomplete",
                                        "resetMediaReferences"};
  // The command's resync delivered first; then the resets, in this order.
  const std::vector<std::string>& calls = host->pageServices.calls;
  const auto first = std::find(calls.begin(), calls.end(), "resetSpelling");
  // Checked first because the range below reads four entries from this point and must not run past
  // the end.
  ASSERT_GE(calls.end() - first, 4);
  EXPECT_EQ(std::vector<std::string>(first, first + 4), resets);

  // The view model takes the text from the page's edit stream.
  settle();
  EXPECT_EQ(model->text.get(), shoppingSquashed);
  // The view model already has the new text, but the note model receives it with the throttled
  // resync, so that interval has to pass first.
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  EXPECT_EQ(noteModel->rawText.get(), shoppingSquashed);

  // Nothing is left to squash.
  EXPECT_FALSE(squash());
  EXPECT_EQ(host->setDocs.size(), docsBefore + 1);
  EXPECT_EQ(model->text.get(), shoppingSquashed);
}

TEST_F(EditorViewModelSquash, withoutAPageTheTextIsSetAndWrittenAfterTheUsualDelay) {
  load(u"A", shopping);
  EXPECT_TRUE(squash());
  EXPECT_EQ(model->text.get(), shoppingSquashed);
  // Writing takes two steps: the resync interval passes and arms the debouncer, then the body
  // write delay passes and the file changes. The checks between them show that the first step
  // alone leaves the old text on disk.
  loop.advance(EditorViewModel::resyncInterval);
  settle();
  EXPECT_TRUE(model->fileWriteDebouncer().hasPendingAction());
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(shopping)) << "not before the write delay";
  loop.advance(EditorViewModel::bodyWriteDelay);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(shoppingSquashed));
}

TEST_F(EditorViewModelSquash, aPlanWithNothingToDoLeavesTheTextButTheNoteIsBroughtUpToDate) {
  model->attachBridgeHost(host);
  load(u"A", u"+ a\n+ b");
  host->pageServices.calls.clear();
  const size_t docsBefore = host->setDocs.size();
  model->setText(u"+ a\n+ b\n+ c");  // the throttled resync has not run yet

  EXPECT_FALSE(squash());
  EXPECT_EQ(model->text.get(), u"+ a\n+ b\n+ c");
  EXPECT_EQ(noteModel->rawText.get(), u"+ a\n+ b\n+ c") << "the resync ran first";
  EXPECT_EQ(host->setDocs.size(), docsBefore);
  // The resets go with a replaced document, so a plan that changes nothing must not cause them.
  EXPECT_EQ(std::count(host->pageServices.calls.begin(), host->pageServices.calls.end(),
                       std::string("resetSpelling")),
            0);
}

TEST_F(EditorViewModelSquash, withoutAnOpenNoteNothingHappens) {
  EXPECT_FALSE(squash());
  EXPECT_TRUE(model->text.get().empty());
  EXPECT_FALSE(model->requiresNoteLinkWalkOnNextDelivery());
}

TEST_F(EditorViewModelSquash, aDirtyTreeIsNotSquashedButWhatTheSyncTouchedIsCarried) {
  struct Case {
    const char* name;
    bool dirty;
    bool squashed;
  };
  // The tree's dirty flag is set by hand below, so the two cases differ in nothing else.
  const Case cases[] = {{.name = "dirty", .dirty = true, .squashed = false},
                        {.name = "clean", .dirty = false, .squashed = true}};
  model->attachBridgeHost(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(u"A", shopping);
    ASSERT_FALSE(model->requiresNoteLinkWalkOnNextDelivery());
    sync::SyncResult result = model->syncEngine().syncSynchronous(
        u"Work/A", shopping, {}, markup::ParseFlags{}, std::nullopt);
    result.touched = document::TouchedCategories{};
    result.touched.touchedLines = {3};
    result.touched.types = {markup::ItemType::find};
    result.document->setIsDirty(c.dirty);

    // The touched lines and types must be carried even when the squash is refused. They belong to
    // a sync whose result was handed over here, and the next delivery needs them for its walk over
    // the note links.
    EXPECT_EQ(model->squashSyncedText(result, u"Work/A", shopping, nullptr), c.squashed);
    EXPECT_TRUE(model->carriedTouched().touchedLines.contains(3));
    EXPECT_TRUE(model->carriedTouched().types.contains(markup::ItemType::find));
    EXPECT_TRUE(model->requiresNoteLinkWalkOnNextDelivery());
    settle();
    EXPECT_EQ(model->text.get(), c.squashed ? shoppingSquashed : shopping);

    // The next delivery takes what was carried; each case starts afresh.
    result.document->setIsDirty(false);
    loop.advance(EditorViewModel::resyncInterval);
    settle();
    model->flushPendingChanges();
    // The flush can have written the squashed text, so the file is put back to the body that the
    // next case loads.
    std::ofstream(file(u"A"), std::ios::binary) << kf::toUtf8(shopping);
  }
}

TEST_F(EditorViewModelSquash, openingAnotherNoteDuringTheResyncCancelsTheCommand) {
  model->attachBridgeHost(host);
  load(u"A", shopping);
  // An edit the engine resolves off main, so the command's resync waits.
  typeLine(1, u"+ old breads");
  startSquash();
  ASSERT_FALSE(outcome.has_value()) << "the resync waits for its resolve";
  model->flushPendingChanges();
  model->loadNote(note(u"B", u"beta"), std::nullopt, 0);
  // Counted after the load, which may set the page's document itself; what is checked is that the
  // command adds nothing more.
  const size_t docsBefore = host->setDocs.size();

  // The command resumes after its resync, with "B" now open. Going on would put the squashed text
  // of "A" into the wrong note.
  EXPECT_FALSE(finish());
  EXPECT_EQ(model->text.get(), u"beta");
  EXPECT_EQ(host->setDocs.size(), docsBefore);
}

TEST_F(EditorViewModelSquash, aPageAheadOfTheSyncedTextKeepsItsText) {
  model->attachBridgeHost(host);
  load(u"A", shopping);
  const sync::SyncResult result = model->syncEngine().syncSynchronous(
      u"Work/A", shopping, {}, markup::ParseFlags{}, std::nullopt);
  // Typed on the page; the view model has not consumed the edit yet.
  const kf::Text typed = shopping + u"+ tea";
  // Changes the page's side alone: model->text still equals the synced text, so a comparison with
  // that would not notice the extra line.
  host->translator_->setDoc(typed);
  const size_t docsBefore = host->setDocs.size();

  // Replacing the document now would lose "+ tea". The squash is refused, and settle() then brings
  // the typed text to the view model.
  EXPECT_FALSE(model->squashSyncedText(result, u"Work/A", shopping, nullptr));
  EXPECT_EQ(host->setDocs.size(), docsBefore);
  settle();
  EXPECT_EQ(model->text.get(), typed);
}

// Smart typography shows "it's" as "it’s": a term with the curly apostrophe matches only then.
// A CSV table splits "a,b" into two cells; the pipe format keeps it one cell the term matches.
TEST_F(EditorViewModelSquash, theRenderSettingsOrElseTheStoredSettingsShapeWhatMatches) {
  const kf::Text apostrophe = u"+ it's late\n, it\u2019s | it is\n";
  const kf::Text table = u"&&\na,b\n&&\n, a,b | q\n";
  struct Case {
    const char* name;
    kf::Text body;
    // Empty means that the key is removed for the case, which is not the same as a stored false.
    std::optional<kf::PlistValue> storedSmart;
    std::optional<std::string> storedTable;
    std::optional<RenderSettingsSnapshot> snapshot;
    bool squashed;
  };
  // A value of the wrong type counts as no setting, so "NO" and 0 leave smart typography on,
  // although a conversion to Bool could turn both into false. In the table rows, the term "a,b"
  // matches while the cell stays whole and fails once CSV has split it into "a" and "b".
  const Case cases[] = {
      {.name = "no setting: smart", .body = apostrophe, .squashed = true},
      {.name = "Bool false", .body = apostrophe, .storedSmart = false, .squashed = false},
      {.name = "Bool true", .body = apostrophe, .storedSmart = true, .squashed = true},
      {.name = "a string is no Bool", .body = apostrophe, .storedSmart = "NO", .squashed = true},
      {.name = "an integer is no Bool",
       .body = apostrophe,
       .storedSmart = int64_t{0},
       .squashed = true},
      {.name = "render settings win",
       .body = apostrophe,
       .storedSmart = true,
       .snapshot = RenderSettingsSnapshot{.smartTypography = false},
       .squashed = false},
      {.name = "stored pipe format", .body = table, .storedTable = "kestrow", .squashed = true},
      {.name = "stored CSV format", .body = table, .storedTable = "csv", .squashed = false},
      {.name = "unknown stored format: pipe",
       .body = table,
       .storedTable = "spreadsheet",
       .squashed = true},
      {.name = "render settings' format wins",
       .body = table,
       .storedTable = "kestrow",
       .snapshot = RenderSettingsSnapshot{.defaultTableFormat = markup::TableFormat::csv},
       .squashed = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both guards live for one pass of the loop, so a case never sees the settings of the one
    // before it.
    const ScopedSetting smart("smartTypography", c.storedSmart);
    const ScopedSetting format(
        "defaultTableFormat",
        c.storedTable ? std::optional<kf::PlistValue>(*c.storedTable) : std::nullopt);
    EXPECT_EQ(squashSynced(c.body, c.snapshot ? &*c.snapshot : nullptr), c.squashed);
    // The return value must tell the truth: the text differs from the body exactly when true is
    // reported.
    EXPECT_EQ(model->text.get() != c.body, c.squashed);
    // Flushed so that changes still pending from this case do not run during the next one.
    model->flushPendingChanges();
  }
}

TEST_F(EditorViewModelSquash, theCommandTakesTheAttachedRenderSettingsAsItStarts) {
  // With no stored value the default would be smart, so the first refusal can come only from the
  // attached settings.
  const ScopedSetting smart("smartTypography", std::nullopt);
  const auto settings = std::make_shared<FakeRenderSettings>();
  settings->smart = false;
  model->renderSettings = settings;
  load(u"A", u"+ it's late\n, it\u2019s | it is\n");
  EXPECT_FALSE(squash());
  // Flipped without loading the note again. The second command matches, which shows that the
  // settings are read at its start and not kept from the load or the first run.
  settings->smart = true;
  EXPECT_TRUE(squash());
  EXPECT_EQ(model->text.get(), u"+ it is late\n");
}

// ---- The pieces without a view model

std::unique_ptr<document::DocumentNode> buildDocument(kf::TextView text) {
  // Built once and shared by the calls, all of which use the default prefixes.
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return builder.build(text, document::DocumentID{u"squash"});
}

// Hands out a mutable item of a const document, so that a test can mark it as removed or ignored
// without running a directive. Lines count from 0.
document::ItemNode& itemOn(const document::DocumentNode& document, int64_t line) {
  document::ItemNode* found = nullptr;
  document.forEachItem([&](document::ItemNode& item) {
    if (item.lineNumber() == line) found = &item;
  });
  EXPECT_NE(found, nullptr) << "no item on line " << line;
  return *found;
}

TEST(SquashFootnoteOrdinals, countOnlyDefinedPairsOfItemsStillShown) {
  // Line 0 has sentinels at offsets 1 and 4; line 6 lies inside a block.
  const auto document =
      buildDocument(u"+ a^ b^\n+ removed^\n+ ignored^\n+ unpaired^\n+ plain\n++\nin^\n++\n");
  itemOn(*document, 1).setIsRemoved(true);
  itemOn(*document, 2).setIsIgnored(true);
  const std::vector<search::FootnotePair> pairs{
      {.sentinelLineNumber = 0,
       .sentinelCharOffset = 1,
       .sentinelOrdinal = 1,
       .definitionLineNumber = 20},
      // No definition: the sentinel reads as 0.
      {.sentinelLineNumber = 0, .sentinelCharOffset = 4, .sentinelOrdinal = 2},
      {.sentinelLineNumber = 1,
       .sentinelCharOffset = 7,
       .sentinelOrdinal = 3,
       .definitionLineNumber = 21},
      {.sentinelLineNumber = 2,
       .sentinelCharOffset = 7,
       .sentinelOrdinal = 4,
       .definitionLineNumber = 22},
      {.sentinelLineNumber = 6,
       .sentinelCharOffset = 2,
       .sentinelOrdinal = 5,
       .definitionLineNumber = 23},
      // A definition nothing refers to, and a pair without an ordinal.
      {.definitionLineNumber = 24},
      {.sentinelLineNumber = 3,
       .sentinelCharOffset = 8,
       .sentinelOrdinal = 0,
       .definitionLineNumber = 25},
  };
  EXPECT_EQ(squash::footnoteOrdinalsByLine(*document, pairs),
            (resolution::SquashPlanner::FootnoteOrdinalsByLine{{0, {1, 0}}, {3, {0}}, {6, {5}}}));
}

class SquashResolveCallback : public ::testing::Test {
 public:
  const kf::Text path = u"Work/Tea";
  // Must name the same note as `path`: timer keys are stored in UTF-8, while the resolve inputs
  // carry UTF-16.
  const std::string pathUtf8 = "Work/Tea";
  kf::FakeClock clock{startOfTest};
  // Serves both as the resolve's timerNow and as the base of the start dates, so elapsed times
  // come out exact.
  const kf::Date now = startOfTest;
  std::shared_ptr<NoteSessionState> state = NoteSessionState::create(std::nullopt, clock);

  // Without the state, sessionState stays empty, which stands for a note whose timers have no
  // recorded start.
  [[nodiscard]] squash::ResolveInputs inputs(bool withState) const {
    squash::ResolveInputs inputs{.prefixMapping = markup::PrefixMapping::defaultMapping(),
                                 .notePath = path};
    if (withState) inputs.sessionState = state;
    // The mapping is needed in two places, and both must hold the same one.
    inputs.options.prefixMapping = inputs.prefixMapping;
    inputs.options.timerNow = now;
    return inputs;
  }

  [[nodiscard]] static markup::FindDirective replacing(kf::Text term, kf::Text replacement,
                                                       int64_t line) {
    return {
        .searchTerm = std::move(term), .replacement = std::move(replacement), .lineNumber = line};
  }

  [[nodiscard]] NoteSessionState::TimerKey key(int64_t line, std::string content) const {
    return {.vaultPath = pathUtf8, .lineNumber = line, .content = std::move(content)};
  }
};

TEST_F(SquashResolveCallback, findsTheTimersOfTheContentAndReplacementsInTheSessionState) {
  state->timerStartDates.set(
      {{key(3, "5m"), now.addingSeconds(-90)},
       {key(3, "10m"), now.addingSeconds(-500)},
       {key(3, "1m"), now.addingSeconds(-20)},
       {key(4, "7m"), now.addingSeconds(-5)},
       {{.vaultPath = "Work/Other", .lineNumber = 3, .content = "2m"}, now.addingSeconds(-5)}});
  // Paused after running 30 s: it counts as started 30 s ago.
  state->timerPausedElapsed.set({{key(3, "10m"), 30.0}});
  const BakeRequest request{
      .content = u"tea {: 5m} then {: 10m} and {: 7m} or {: 2m}",
      .scope = {.itemType = markup::ItemType::task, .lineNumber = 3},
      .directives = {replacing(u"tea", u"{: 1m}", 9), {.searchTerm = u"{: 4m}", .lineNumber = 10}},
  };
  using Key = Resolver::TimerProjectionKey;
  // The paused "10m" timer gives 30 s ago, not the 500 s of its recorded start. The other two keep
  // their recorded dates.
  EXPECT_EQ(squash::timerStartDates(request, inputs(true), now),
            (std::map<Key, kf::Date>{{Key{3, u"5m"}, now.addingSeconds(-90)},
                                     {Key{3, u"10m"}, now.addingSeconds(-30)},
                                     {Key{3, u"1m"}, now.addingSeconds(-20)}}));
  EXPECT_TRUE(squash::timerStartDates(request, inputs(false), now).empty());
}

TEST_F(SquashResolveCallback, matchesTermsAgainstTheCountdownTheReaderSees) {
  state->timerStartDates.set({{key(3, "5m"), now.addingSeconds(-90)}});
  struct Case {
    const char* name;
    bool withState;
    kf::Text term;
    bool matched;
  };
  const Case cases[] = {
      {.name = "started 90 s ago", .withState = true, .term = u"3:30", .matched = true},
      {.name = "started: not the full time", .withState = true, .term = u"5:00", .matched = false},
      {.name = "no session state", .withState = false, .term = u"5:00", .matched = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto callback = squash::makeResolveCallback(inputs(c.withState));
    const auto resolution =
        callback(BakeRequest{.content = u"steep {: 5m}",
                             .scope = {.itemType = markup::ItemType::task, .lineNumber = 3},
                             .directives = {replacing(c.term, u"x", 9)},
                             .projection = BakeProjection::renderedRow});
    // Directives are reported by their own line, here 9, not by the line of the item they matched.
    EXPECT_EQ(resolution.matchedDirectiveLines.contains(9), c.matched);
  }
}

}  // namespace editor_view_model_squash_test
}  // namespace kestrow::editor
