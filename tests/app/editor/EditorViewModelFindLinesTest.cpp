// The find lines of a long note, judged again only once typing pauses: whatever the edits, what
// the page is handed once the loop settles is what a fresh pass over the note gives, and while
// typing goes on the last states follow their items.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/vault/ParsedNoteCache.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "tests/app/editor/LinePublisher.h"
#include "tests/app/sync/SyncTestSupport.h"

namespace kestrow::editor {
namespace {

using resolution::ActionLineState;

FindLineStateProjector::Providers plainProviders() {
  return {.prefixMapping = [] { return markup::PrefixMapping::defaultMapping(); },
          .inlineFormattingDisabled = [] { return false; },
          .smartTypography = [] { return true; },
          .typographyLocale = [] { return formatting::TypographyLocale{}; },
          .vaultURL = [] { return std::optional<std::filesystem::path>(); },
          .disabledPrefixes = [] { return markup::ItemTypeSet{}; }};
}

// The page's services as far as find lines reach: judged by the program's projector, with what
// the action line and autocomplete services were last handed.
class ProjectingServices final : public EditorPageServices {
 public:
  ProjectingServices() : projector_(plainProviders(), settings_) {}
  [[nodiscard]] markup::PrefixMapping currentPrefixMapping() const override {
    return markup::PrefixMapping::defaultMapping();
  }
  void updateCodeBlocks(const std::shared_ptr<document::DocumentNode>&,
                        const EditedLines*) override {}
  [[nodiscard]] FindLineStateProjector::Projection projectFindLines(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines, bool, const std::vector<int64_t>&) override {
    ++passes;
    return projector_.project(document, footnotePairs, clauseAsPayloadLines);
  }
  // A long note's pass, judged `itemsPerPart` items a part when set.
  [[nodiscard]] std::optional<FindLineStateProjector::Projection> projectFindLinesPart(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines,
      const std::vector<int64_t>& bareFindPrefixLines, FindLinePassPart part,
      std::chrono::steady_clock::time_point deadline, const FindLineChanges* changes) override {
    if (part == FindLinePassPart::start) {
      ++passes;
      DeliveryScan scan;
      scan.containsFindItem = true;
      scan.bareFindPrefixLines = bareFindPrefixLines;
      projector_.beginPass(document, footnotePairs, clauseAsPayloadLines, &scan, changes);
    }
    ++parts;
    std::optional<FindLineStateProjector::Projection> projection =
        itemsPerPart ? projector_.continuePass(*itemsPerPart)
                     : projector_.continuePassUntil(deadline + std::chrono::hours(1));
    if (projection) {
      ++passesThrough;
      if (projector_.lastPassJudgedChangesOnly()) ++passesOverChanges;
    }
    return projection;
  }
  void updateActionLines(const ActionLineMarks& marks) override { actionLines = marks.merged(); }
  void updateMediaValidity(const document::DocumentNode&, const std::vector<document::ItemNode*>&,
                           const document::TouchedCategories&, std::optional<LineMove>,
                           const std::set<int64_t>*) override {}
  void updateNoteLinks(const std::shared_ptr<document::DocumentNode>&,
                       const std::vector<document::ItemNode*>&, bool) override {}
  void updateRemovedLines(const document::DocumentNode&, const std::vector<int64_t>&,
                          std::optional<LineMove>) override {}
  void updateSpelling(const std::shared_ptr<document::DocumentNode>&, const kf::SharedText&,
                      const document::TouchedCategories&) override {}
  void updateAutocomplete(const std::shared_ptr<document::DocumentNode>&,
                          const SharedDisplayContent& displayContentByLine,
                          const std::set<int64_t>&) override {
    displays = displayContentByLine->map();
  }
  void updateMediaReferences(const std::shared_ptr<document::DocumentNode>&,
                             const std::vector<document::ItemNode*>&) override {}
  void resetSpelling() override {}
  void holdSpellingUntilPainted() override {}
  void pagePainted() override {}
  void resetMediaValidity() override {}
  void resetAutocomplete() override {}
  void resetMediaReferences() override {}

  std::optional<std::size_t> itemsPerPart;
  int64_t passes = 0;
  // Passes through, and those of them that judged only the lines changed since the last.
  int64_t passesThrough = 0;
  int64_t passesOverChanges = 0;
  int64_t parts = 0;
  std::map<int64_t, ActionLineState> actionLines;
  DisplayContentByLine displays;

 private:
  kf::Defaults settings_{"", {}};
  FindLineStateProjector projector_;
};

class ProjectingHost final : public EditorPageHost {
 public:
  [[nodiscard]] std::shared_ptr<BridgeEditEventTranslator> translator() const override {
    return nullptr;
  }
  [[nodiscard]] EditorPageServices& services() override { return services_; }
  ProjectingServices services_;
};

using fakes::Input;
using fakes::LinePublisher;

class EditorViewModelFindLines : public ::testing::Test {
 public:
  void SetUp() override {
    cache = vault::ParsedNoteCache::create(
        8,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [](const kf::Text&) { return std::optional<kf::Date>(); });
    model = EditorViewModel::create(clock, &handoff);
    model->setDeps(Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    model->attachBridgeHost(host);
  }
  void TearDown() override {
    model.reset();
    loop.advance(10);
  }

  // Enough items for the note to count as long, then the directives (which reach the items
  // above them).
  static std::vector<kf::Text> longNote() {
    std::vector<kf::Text> lines{u"# Groceries"};
    for (std::size_t i = 0; i < longNoteItems; ++i) lines.push_back(fruitItem(i));
    lines.insert(lines.end(),
                 {u", apple", u", zebra", u", banana | kiwi", u",", u"- apple 6", u"- banana 10"});
    return lines;
  }
  // As many items, in sections headed alternately "## Shop" and "## Market" every hundred
  // items; the caller adds the directives.
  static std::vector<kf::Text> sectionedItems() {
    std::vector<kf::Text> lines;
    for (std::size_t i = 0; i < longNoteItems; ++i) {
      if (i % 100 == 0) lines.push_back(i % 200 == 0 ? u"## Shop" : u"## Market");
      lines.push_back(fruitItem(i));
    }
    return lines;
  }
  static constexpr std::size_t longNoteItems = EditorViewModel::findLineDeferralItems + 50;
  // The item "* apple 0", "* banana 1", "* cherry 2", "* apple 3"...
  static kf::Text fruitItem(std::size_t i) {
    const char16_t* fruit = i % 3 == 0 ? u"apple" : i % 3 == 1 ? u"banana" : u"cherry";
    return u"* " + kf::Text(fruit) + u" " + kf::toUtf16(std::to_string(i));
  }
  // The line of the directive `directive` now.
  [[nodiscard]] int64_t lineOf(const kf::Text& directive) const {
    const std::vector<kf::Text>& lines = publisher->lines();
    return std::find(lines.begin(), lines.end(), directive) - lines.begin();
  }

  void load(const std::vector<kf::Text>& lines) {
    publisher = std::make_shared<LinePublisher>(lines);
    model->loadNote(Note{.title = u"Long",
                         .rawText = kf::joinLines(lines),
                         .relativePath = kf::Text(u"Work"),
                         .vaultPath = u"Work/Long"},
                    std::nullopt, 0);
    loop.advance(EditorViewModel::resyncInterval);
    model->subscribeToEditEvents(publisher);
    loop.advance(0);
  }
  // Loads the note and waits until its find lines are first judged.
  void loadJudged(const std::vector<kf::Text>& lines) {
    load(lines);
    loop.advance(EditorViewModel::findLineOpenDelay);
  }

  // The edit reaches the engine and its throttled resync runs, within the settle delay.
  void edit(int64_t from, int64_t to, std::vector<kf::Text> newLines, Input input = Input::typed) {
    publisher->replace(from, to, std::move(newLines), input);
    loop.advance(EditorViewModel::resyncInterval);
  }

  // What a fresh pass over the note as it stands hands the page.
  struct Expected {
    std::map<int64_t, ActionLineState> actionLines;
    DisplayContentByLine displays;
  };
  [[nodiscard]] Expected fresh() const {
    kf::Defaults settings{"", {}};
    const FindLineStateProjector projector(plainProviders(), settings);
    const FindLineStateProjector::Projection projection =
        projector.project(*noteModel->document, noteModel->footnotePairs.get(), {});
    return {FindLineStateProjector::mergeIntoActionLineStates(projection.lineStates,
                                                              model->actionLineStates.get()),
            projection.displayContentByLine};
  }
  void expectDeliveredAsFresh(const char* step) {
    const Expected expected = fresh();
    const ProjectingServices& services = host->services_;
    EXPECT_EQ(services.actionLines, expected.actionLines) << step;
    EXPECT_EQ(services.displays, expected.displays) << step;
    EXPECT_EQ(*model->fuzzyTargetDisplayContentByLine.get(), expected.displays) << step;
  }

  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  sync::synctest::InlineHandoff handoff;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<EditorViewModel> model;
  std::shared_ptr<NoteModel> noteModel;
  std::shared_ptr<ProjectingHost> host = std::make_shared<ProjectingHost>();
  std::shared_ptr<LinePublisher> publisher;
};

TEST_F(EditorViewModelFindLines, aLongNoteIsHandedOverFirstAndItsFindLinesJudgedAfter) {
  load(longNote());
  ASSERT_NE(noteModel->document, nullptr);
  const ProjectingServices& services = host->services_;
  EXPECT_EQ(services.passes, 0) << "no pass before the note is drawn";
  EXPECT_FALSE(services.actionLines.contains(lineOf(u", zebra")));
  EXPECT_TRUE(services.displays.empty());

  loop.advance(EditorViewModel::findLineOpenDelay);
  EXPECT_EQ(services.passes, 1);
  expectDeliveredAsFresh("opened");
}

TEST_F(EditorViewModelFindLines, settledDeliveriesAreThoseOfAFreshPassWhateverTheEdits) {
  loadJudged(longNote());
  ASSERT_NE(noteModel->document, nullptr);
  expectDeliveredAsFresh("loaded");
  ASSERT_EQ(host->services_.actionLines.at(lineOf(u", zebra")), ActionLineState::noMatch);

  // Each edit replaces `count` lines from `offset` lines below the line holding `anchor`.
  struct Step {
    const char* name;
    kf::Text anchor;
    int64_t offset;
    int64_t count;
    std::vector<kf::Text> newLines;
  };
  const Step steps[] = {
      {"a letter typed in an item", u"* apple 3", 0, 1, {u"* apple 3x"}},
      {"an item comes to match a directive", u"* banana 4", 0, 1, {u"* zebra crossing"}},
      {"Return at the top", u"# Groceries", 0, 1, {u"# Groceries", u""}},
      {"lines pasted between directives", u", zebra", 0, 1, {u", zebra", u"* kiwi", u", kiwi"}},
      {"a directive typed", u",", 0, 1, {u", cherry | plum"}},
      {"lines deleted across items", u"* apple 9", 0, 6, {u"* banana bread"}},
      {"the only zebra removed", u"* zebra crossing", 0, 1, {u"* plain"}},
      {"a directive deleted", u", apple", 0, 1, {u"* apple pasted"}},
  };
  for (const Step& step : steps) {
    const int64_t from = lineOf(step.anchor) + step.offset;
    ASSERT_LT(from, std::ssize(publisher->lines())) << step.name;
    edit(from, from + step.count - 1, step.newLines);
    loop.advance(EditorViewModel::findLineSettleDelay);
    expectDeliveredAsFresh(step.name);
  }
  EXPECT_EQ(host->services_.actionLines.at(lineOf(u", zebra")), ActionLineState::noMatch);
  EXPECT_EQ(host->services_.actionLines.at(lineOf(u", kiwi")), ActionLineState::matched);
}

// Once typing pauses, the pass judges only the lines the edits since the last one changed (and
// the sections a heading edited reaches), and carries the other items' answers, unless a
// directive changed: whichever, the page is handed what a fresh pass gives.
TEST_F(EditorViewModelFindLines, settledPassesJudgeTheChangedLinesAloneWhereTheyMay) {
  std::vector<kf::Text> lines = sectionedItems();
  lines.insert(lines.end(), {u", apple", u", zebra", u", banana | kiwi @ Shop", u","});
  loadJudged(lines);
  expectDeliveredAsFresh("loaded");

  // Each edit replaces `count` lines from the line holding `anchor`; those of one step reach
  // the engine within the settle delay.
  struct Edit {
    kf::Text anchor;
    int64_t count;
    std::vector<kf::Text> newLines;
  };
  struct Step {
    const char* name;
    std::vector<Edit> edits;
    bool changesOnly;
  };
  const Step steps[] = {
      {"a letter typed in an item", {{u"* apple 3", 1, {u"* apple 3x"}}}, true},
      {"letters typed in two items",
       {{u"* banana 4", 1, {u"* banana 4y"}}, {u"* cherry 302", 1, {u"* cherry 302z"}}},
       true},
      {"an item comes to match a directive", {{u"* banana 7", 1, {u"* zebra crossing"}}}, true},
      {"Return in an item", {{u"* cherry 5", 1, {u"* cherry 5", u"* "}}}, true},
      {"Return, then a letter on the new line",
       {{u"* apple 9", 1, {u"* apple 9", u"* a"}}, {u"* a", 1, {u"* ab"}}},
       true},
      {"Return, then the first letter on the new line",
       {{u"* apple 15", 1, {u"* apple 15", u"* "}}, {u"* ", 1, {u"* b"}}},
       true},
      {"Return after a paragraph's line, then its first letter",
       {{u"* cherry 20", 1, {u"* cherry 20", u""}}, {u"", 1, {u"b"}}},
       true},
      {"Return at a heading, then the first letter of a heading",
       {{u"## Market", 1, {u"## Market", u"## "}}, {u"## ", 1, {u"## b"}}},
       true},
      {"Return, then a directive on the new line",
       {{u"* banana 22", 1, {u"* banana 22", u""}}, {u"", 1, {u", plum"}}},
       false},
      {"items pasted",
       {{u"* banana 310", 1, {u"* banana 310", u"* banana split", u"* apple tart"}}},
       true},
      {"lines deleted across items", {{u"* apple 12", 4, {u"* apple 12 13"}}}, true},
      {"the only zebra removed", {{u"* zebra crossing", 1, {u"* plain"}}}, true},
      {"a letter typed in a heading", {{u"## Shop", 1, {u"## Shops"}}}, true},
      {"a letter typed after it", {{u"* banana 301", 1, {u"* banana 301q"}}}, true},
      {"a directive typed", {{u",", 1, {u", cherry | plum"}}}, false},
      {"a letter typed after that", {{u"* apple 321", 1, {u"* apple 321r"}}}, true},
      {"lines deleted across a section", {{u"* cherry 98", 4, {u"* cherry 98 101"}}}, true},
  };
  const ProjectingServices& services = host->services_;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const Edit& edit : step.edits) {
      const int64_t from = lineOf(edit.anchor);
      ASSERT_LT(from, std::ssize(publisher->lines()));
      this->edit(from, from + edit.count - 1, edit.newLines);
    }
    const int64_t through = services.passesThrough;
    const int64_t overChanges = services.passesOverChanges;
    loop.advance(EditorViewModel::findLineSettleDelay);
    ASSERT_EQ(services.passesThrough, through + 1);
    EXPECT_EQ(services.passesOverChanges - overChanges, step.changesOnly ? 1 : 0);
    expectDeliveredAsFresh(step.name);
  }
}

// A paste or Return that changes a heading moves the lines below it and retitles its section:
// the pass once typing pauses still judges only the lines changed and the sections whose heading
// changed, and the page is handed what a fresh pass gives, the finds scoped to a section among it.
TEST_F(EditorViewModelFindLines, settledPassesAfterEditsThatRetitleASectionJudgeItsLinesAlone) {
  std::vector<kf::Text> lines = sectionedItems();
  lines.insert(lines.end(), {u", apple", u", banana | kiwi @ Shop", u", cherry | plum @ Shops",
                             u", apple | pear @ Stalls", u","});
  loadJudged(lines);
  expectDeliveredAsFresh("loaded");

  // Each edit replaces `count` lines from the line holding `anchor`.
  struct Step {
    const char* name;
    kf::Text anchor;
    int64_t count;
    std::vector<kf::Text> newLines;
  };
  const Step steps[] = {
      {"a paste whose first line joins a heading's",
       u"## Shop",
       1,
       {u"## Shops", u"* apple tart", u"* banana split"}},
      {"the paste taken back", u"## Shops", 3, {u"## Shop"}},
      {"Return inside a heading", u"## Market", 1, {u"## Mar", u"ket"}},
      {"the lines joined again", u"## Mar", 2, {u"## Stalls"}},
      {"a heading's level changed by a paste", u"## Stalls", 1, {u"### Stalls", u"* kiwi"}},
      {"a heading pasted inside a section", u"* cherry 50", 1, {u"* cherry 50", u"## Shops"}},
      {"a heading made a plain line by a paste", u"## Shops", 1, {u"Shops", u"* pear"}},
  };
  const ProjectingServices& services = host->services_;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int64_t from = lineOf(step.anchor);
    ASSERT_LT(from, std::ssize(publisher->lines()));
    edit(from, from + step.count - 1, step.newLines);
    const int64_t through = services.passesThrough;
    const int64_t overChanges = services.passesOverChanges;
    loop.advance(EditorViewModel::findLineSettleDelay);
    ASSERT_EQ(services.passesThrough, through + 1);
    EXPECT_EQ(services.passesOverChanges, overChanges + 1);
    expectDeliveredAsFresh(step.name);
  }
}

TEST_F(EditorViewModelFindLines, whileTypingTheLastStatesFollowTheirItemsAndPassesWait) {
  loadJudged(longNote());
  const int64_t passesAfterLoad = host->services_.passes;
  const ProjectingServices& services = host->services_;
  const int64_t zebra = lineOf(u", zebra");

  edit(lineOf(u"* banana 4"), lineOf(u"* banana 4"), {u"* zebra crossing"});
  EXPECT_EQ(services.passes, passesAfterLoad) << "the pass waits for typing to pause";
  EXPECT_EQ(services.actionLines.at(zebra), ActionLineState::noMatch);
  // Return at the top moves every directive down a line, with its state and replaced text.
  const DisplayContentByLine displaysBefore = services.displays;
  edit(0, 0, {u"# Groceries", u""});
  EXPECT_EQ(services.passes, passesAfterLoad);
  EXPECT_EQ(services.actionLines.at(zebra), ActionLineState::matched) << "\", apple\" moved here";
  EXPECT_EQ(services.actionLines.at(zebra + 1), ActionLineState::noMatch);
  ASSERT_FALSE(displaysBefore.empty());
  DisplayContentByLine moved;
  for (const auto& [line, display] : displaysBefore) moved.emplace(line + 1, display);
  EXPECT_EQ(services.displays, moved);

  loop.advance(EditorViewModel::findLineSettleDelay);
  EXPECT_EQ(services.passes, passesAfterLoad + 1) << "one pass once typing paused";
  EXPECT_EQ(services.actionLines.at(zebra + 1), ActionLineState::matched);
  expectDeliveredAsFresh("settled");
}

// While typing goes on, each replaced display stays with its item, whichever edit moved the
// lines: above, between or below the displays, taking lines in or out, or the item itself.
TEST_F(EditorViewModelFindLines, whileTypingReplacedDisplaysFollowTheirItemsWhateverTheEdits) {
  loadJudged(longNote());
  const ProjectingServices& services = host->services_;
  int64_t passes = services.passes;
  ASSERT_GT(services.displays.size(), 100U);
  // Each edit replaces `count` lines from the line holding `anchor`; typing pauses after some,
  // and the displays the pass hands over then follow the later edits too.
  struct Step {
    const char* name;
    kf::Text anchor;
    int64_t count;
    std::vector<kf::Text> newLines;
    bool pauseAfter = false;
    Input input = Input::typed;
  };
  const Step steps[] = {
      {"Return at the top", u"# Groceries", 1, {u"# Groceries", u""}},
      {"Return between displayed items", u"* apple 300", 1, {u"* apple 300", u""}, true},
      {"lines pasted", u"* cherry 500", 1, {u"* cherry 500", u"* one", u"* two", u"* three"}},
      {"lines joined", u"* apple 600", 2, {u"* apple 600 banana 601"}, true},
      {"a displayed item deleted with its neighbours", u"* cherry 701", 3, {u"* cherry"}},
      {"Return in a displayed item", u"* banana 802", 1, {u"* banana", u"802"}},
      {"Return before a displayed item", u"* banana 901", 1, {u"", u"* banana 901"}},
      {"an item composed among displayed ones",
       u"* apple 903",
       1,
       {u"* apple 903 \u3042"},
       false,
       Input::composed},
      {"Return below the last item", u", apple", 1, {u"", u", apple"}},
      {"the first line typed in", u"# Groceries", 1, {u"# Groceries list"}},
      {"a displayed item typed in", u"* banana 1000", 1, {u"* banana 1000 ripe"}},
      {"then a Return above it", u"* apple 999", 1, {u"* apple 999", u""}},
      {"a displayed item made a heading", u"* banana 1003", 1, {u"## banana 1003"}},
      {"then a Return above it too", u"* apple 1002", 1, {u"* apple 1002", u""}},
      // A heading retitles the items below it: their rows are made afresh off the lines pasted.
      {"a heading pasted among displayed items",
       u"* apple 1200",
       1,
       {u"* apple 1200", u"## Aisle", u"* banana kiwi"}},
      {"then a Return between the heading and the displays", u"## Aisle", 1, {u"## Aisle", u""}},
      {"lines deleted above displays moved by several edits", u"* cherry 1199", 2, {u"* cherry"}},
      {"the heading taken out", u"## Aisle", 1, {u"no heading"}},
      {"a replacing directive added",
       u"* cherry 1100",
       1,
       {u"* cherry 1100", u", cherry | plum"},
       true},
      {"the last line typed in", u"- banana 10", 1, {u"- banana 10 more"}},
      {"a Return in the last line", u"- banana 10 more", 1, {u"- banana 10", u"more"}},
      {"a replacing directive removed", u", banana | kiwi", 1, {u"plain words"}, true},
      {"then a Return at the top", u"# Groceries list", 1, {u"# Groceries list", u""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int64_t from = lineOf(step.anchor);
    ASSERT_LT(from, std::ssize(publisher->lines()));
    // The items shown with a replaced display, by identifier: where they stand after the edit
    // is where their displays go. An item on the lines edited may be made anew, and its display
    // then waits for the next pass.
    std::map<document::NodeID, kf::SharedText> shown;
    std::set<document::NodeID> edited;
    std::map<int64_t, document::NodeID> idOfLine;
    for (const document::ItemNode* item : noteModel->document->flattenedItems()) {
      const int64_t line = item->range().start.line;
      idOfLine.emplace(line, item->id());
      if (line >= from && line < from + step.count) edited.insert(item->id());
    }
    for (const auto& [line, display] : services.displays) shown.emplace(idOfLine.at(line), display);
    edit(from, from + step.count - 1, step.newLines, step.input);
    DisplayContentByLine expected;
    DisplayContentByLine displays = services.displays;
    for (const document::ItemNode* item : noteModel->document->flattenedItems()) {
      const auto found = shown.find(item->id());
      if (found == shown.end() || item->isRemoved()) continue;
      const int64_t line = item->range().start.line;
      if (!edited.contains(item->id())) {
        expected.emplace(line, found->second);
      } else if (const auto kept = displays.find(line); kept != displays.end()) {
        EXPECT_EQ(kept->second, found->second) << "on line " << line;
        displays.erase(kept);
      }
    }
    EXPECT_EQ(services.passes, passes) << "typing has not paused";
    EXPECT_EQ(displays, expected);
    EXPECT_EQ(model->fuzzyTargetDisplayContentByLine.get()->map(), services.displays)
        << "the item suggestions read the displays the page's services were handed";
    if (step.pauseAfter) {
      loop.advance(EditorViewModel::findLineSettleDelay);
      EXPECT_EQ(services.passes, ++passes);
      expectDeliveredAsFresh(step.name);
    }
  }
  loop.advance(EditorViewModel::findLineSettleDelay);
  expectDeliveredAsFresh("settled");
}

// While typing goes on, each judged find line keeps its state on its item's line, whichever edit
// moved the lines: above, between or below the directives, taking lines in or out, or the
// directive itself. A directive edited since the last pass, or beside the lines edited, may lose
// its state until the next.
TEST_F(EditorViewModelFindLines, whileTypingFindStatesFollowTheirItemsWhateverTheEdits) {
  // Directives among the items as well as below them, matched and not.
  std::vector<kf::Text> lines = longNote();
  for (const int64_t at : {450, 300, 150}) {
    lines.insert(lines.begin() + at, {u", cherry", u", quince " + kf::toUtf16(std::to_string(at))});
  }
  loadJudged(lines);
  const ProjectingServices& services = host->services_;
  int64_t passes = services.passes;
  struct Step {
    const char* name;
    kf::Text anchor;
    int64_t count;
    std::vector<kf::Text> newLines;
    bool pauseAfter = false;
    Input input = Input::typed;
  };
  const Step steps[] = {
      {"Return at the top", u"# Groceries", 1, {u"# Groceries", u""}},
      {"Return between directives", u"* apple 300", 1, {u"* apple 300", u""}},
      {"lines pasted above a directive",
       u", quince 300",
       1,
       {u"* one", u"* two", u", quince 300"},
       true},
      {"a directive typed in", u", quince 450", 1, {u", quince 4500"}},
      {"then a Return above it", u"* banana 10", 1, {u"* banana 10", u""}},
      {"a directive split", u", cherry", 1, {u", che", u"rry"}},
      {"lines joined below the directives", u"- apple 6", 2, {u"- apple 6 banana 10"}},
      {"an item deleted between directives", u"* cherry 305", 2, {u"* apple 306"}},
      {"an item deleted above the directives", u"* cherry 8", 2, {u"* cherry 8"}},
      {"a directive deleted", u", quince 4500", 2, {u"* cherry 449"}},
      {"lines deleted across a directive", u"* banana 298", 2, {u"* banana"}},
      {"an item composed between directives",
       u"* apple 303",
       1,
       {u"* apple 303 \u3042"},
       false,
       Input::composed},
      {"a line composed at the top",
       u"# Groceries",
       1,
       {u"# Groceries \u3042"},
       false,
       Input::composed},
      {"Return below the last directive", u"- apple 6 banana 10", 1, {u"", u"- apple 6 banana 10"}},
      {"a directive's prefix deleted", u", quince 150", 1, {u"quince 150"}},
      {"then a Return above it", u"* banana 100", 1, {u"* banana 100", u""}},
      {"a directive added", u"* apple 201", 1, {u"* apple 201", u", banana 202"}},
      {"the first line typed in", u"# Groceries \u3042", 1, {u"# Groceries list"}},
      {"then lines pasted above the directives",
       u"* cherry 20",
       1,
       {u"* cherry 20", u"* one more", u"* two more"},
       true},
      {"the last line typed in", u"- apple 6 banana 10", 1, {u"- apple 6 banana 10 kiwi"}},
      {"a Return in the last line", u"- apple 6 banana 10 kiwi", 1, {u"- apple 6", u"banana 10"}},
      {"a directive removed with the lines around it",
       u"* apple 201",
       3,
       {u"* apple 201 banana 202"}},
  };
  // The directives edited since the last pass, by identifier.
  std::set<document::NodeID> edited;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int64_t from = lineOf(step.anchor);
    ASSERT_LT(from, std::ssize(publisher->lines()));
    // The state handed over for each directive, by identifier.
    std::map<document::NodeID, ActionLineState> judged;
    for (const document::ItemNode* item : noteModel->document->flattenedItems()) {
      if (item->type() != markup::ItemType::find) continue;
      const int64_t line = item->range().start.line;
      // A directive beside the lines edited may be made anew with them.
      if (line >= from - 1 && line <= from + step.count) edited.insert(item->id());
      if (const auto state = services.actionLines.find(line); state != services.actionLines.end())
        judged.emplace(item->id(), state->second);
    }
    ASSERT_GE(judged.size(), 4U);
    edit(from, from + step.count - 1, step.newLines, step.input);
    EXPECT_EQ(services.passes, passes) << "typing has not paused";
    for (const document::ItemNode* item : noteModel->document->flattenedItems()) {
      const auto state = judged.find(item->id());
      if (state == judged.end() || edited.contains(item->id()) || item->isRemoved()) continue;
      const int64_t line = item->range().start.line;
      ASSERT_TRUE(services.actionLines.contains(line))
          << "on line " << line << " " << kf::toUtf8(item->content().rawText) << " from " << from
          << " near " << services.actionLines.contains(line - 1)
          << services.actionLines.contains(line + 1);
      EXPECT_EQ(services.actionLines.at(line), state->second) << "on line " << line;
    }
    if (step.pauseAfter) {
      loop.advance(EditorViewModel::findLineSettleDelay);
      EXPECT_EQ(services.passes, ++passes);
      expectDeliveredAsFresh(step.name);
      edited.clear();
    }
  }
  loop.advance(EditorViewModel::findLineSettleDelay);
  expectDeliveredAsFresh("settled");
}

// A long note's pass judged a few items a part, a part a turn: nothing is handed over until the
// pass is through, and an edit while it is under way has it begun afresh on the edited note.
TEST_F(EditorViewModelFindLines, aPassInPartsHandsOverWhatAFreshPassGivesOnceThrough) {
  ProjectingServices& services = host->services_;
  services.itemsPerPart = 100;
  load(longNote());
  // Up to the turn of the first part.
  for (double waited = 0; services.parts == 0 && waited < EditorViewModel::findLineOpenDelay;
       waited += EditorViewModel::findLinePartGap / 4) {
    loop.advance(EditorViewModel::findLinePartGap / 4);
  }
  ASSERT_EQ(services.passes, 1);
  EXPECT_EQ(services.parts, 1);
  EXPECT_TRUE(services.displays.empty()) << "handed over once through";
  EXPECT_FALSE(services.actionLines.contains(lineOf(u", zebra")));

  edit(lineOf(u"* banana 4"), lineOf(u"* banana 4"), {u"* zebra crossing"});
  loop.advance(EditorViewModel::findLineSettleDelay);
  loop.advance(1.0);
  EXPECT_GT(services.parts, 2 * services.passes);
  EXPECT_EQ(services.actionLines.at(lineOf(u", zebra")), ActionLineState::matched);
  expectDeliveredAsFresh("edited while under way");

  // Typing paused: the next pass too is judged in parts, from the kept answers.
  const int64_t passes = services.passes;
  edit(lineOf(u"* zebra crossing"), lineOf(u"* zebra crossing"), {u"* banana 4"});
  loop.advance(EditorViewModel::findLineSettleDelay + 1.0);
  EXPECT_EQ(services.passes, passes + 1);
  EXPECT_EQ(services.actionLines.at(lineOf(u", zebra")), ActionLineState::noMatch);
  expectDeliveredAsFresh("edited back");
}

TEST_F(EditorViewModelFindLines, aNewPageHostIsHandedTheActionLinesThoughNoneChanged) {
  loadJudged(longNote());
  const auto next = std::make_shared<ProjectingHost>();
  model->attachBridgeHost(next);
  edit(lineOf(u"* apple 3"), lineOf(u"* apple 3"), {u"* apple 3x"});
  loop.advance(EditorViewModel::findLineSettleDelay);
  ASSERT_FALSE(next->services_.actionLines.empty());
  EXPECT_EQ(next->services_.actionLines, host->services_.actionLines);
  EXPECT_EQ(next->services_.actionLines.at(lineOf(u", zebra")), ActionLineState::noMatch);
}

TEST_F(EditorViewModelFindLines, movedFindLinesKeepTheirStateInAndOutOfBlocks) {
  // The items the directives change stand at the top level or inside a block; a Return above
  // them all moves each find line and replaced display a line down with what it was judged.
  struct Case {
    const char* name;
    std::vector<kf::Text> tail;
  };
  const Case cases[] = {
      {"top level", {u"* apple pie", u", apple | pear", u", zebra", u", banana | kiwi"}},
      {"items inside a block",
       {u"++ Market", u"* apple pie", u"* banana split", u"++", u", apple | pear", u", zebra"}},
      {"a block between directives",
       {u", banana | kiwi", u"++ Market", u"* apple pie", u", zebra", u"++", u", apple | pear",
        u"* cherry banana"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<kf::Text> lines = longNote();
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    loadJudged(lines);
    expectDeliveredAsFresh("loaded");
    const ProjectingServices& services = host->services_;
    const std::map<int64_t, ActionLineState> statesBefore = services.actionLines;
    const DisplayContentByLine displaysBefore = services.displays;
    ASSERT_FALSE(displaysBefore.empty());

    edit(0, 0, {u"# Groceries", u""});
    for (const kf::Text& line : c.tail) {
      const int64_t now = lineOf(line);
      if (const auto before = statesBefore.find(now - 1); before != statesBefore.end()) {
        ASSERT_TRUE(services.actionLines.contains(now)) << kf::toUtf8(line);
        EXPECT_EQ(services.actionLines.at(now), before->second) << kf::toUtf8(line);
      }
    }
    DisplayContentByLine moved;
    for (const auto& [line, display] : displaysBefore) moved.emplace(line + 1, display);
    EXPECT_EQ(services.displays, moved);
    EXPECT_TRUE(moved.contains(lineOf(u"* apple pie"))) << "the replaced item moved with the rest";

    loop.advance(EditorViewModel::findLineSettleDelay);
    expectDeliveredAsFresh("settled");
  }
}

}  // namespace
}  // namespace kestrow::editor
