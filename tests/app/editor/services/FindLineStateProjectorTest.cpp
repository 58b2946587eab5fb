#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/support/CorpusNotes.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using resolution::ActionLineState;
using State = ActionLineResolution::State;

std::shared_ptr<document::DocumentNode> sharedDocument(const std::u16string& text) {
  return std::shared_ptr<document::DocumentNode>(document::testing::build(text).release());
}

document::ItemNode& itemOnLine(const document::DocumentNode& document, int64_t line) {
  for (document::ItemNode* item : document.flattenedItems()) {
    if (item->range().start.line == line) return *item;
  }
  throw std::out_of_range("no item on that line");
}

// The default prefixes, no inline formatting switch, no smart typography, no vault.
FindLineStateProjector::Providers plainProviders() {
  return {.prefixMapping = [] { return markup::PrefixMapping::defaultMapping(); },
          .inlineFormattingDisabled = [] { return false; },
          .smartTypography = [] { return false; },
          .typographyLocale = [] { return formatting::TypographyLocale{}; },
          .vaultURL = [] { return std::optional<std::filesystem::path>(); },
          .disabledPrefixes = [] { return markup::ItemTypeSet{}; }};
}

class FindLineStateProjectorTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  kf::Defaults settings{"", {}};
  FindLineStateProjector projector{plainProviders(), settings};

  FindLineStateProjector::Projection project(const document::DocumentNode& document) {
    return projector.project(document, {}, {});
  }

  // Projects the document with the kept answers and checks it is judged as a fresh pass judges
  // it; gives back the fresh pass's projection.
  FindLineStateProjector::Projection expectJudgedAsFresh(const FindLineStateProjector& fresh,
                                                         const document::DocumentNode& document) {
    auto expected = fresh.project(document, {}, {});
    const auto projection = project(document);
    EXPECT_EQ(projection.lineStates, expected.lineStates);
    EXPECT_EQ(projection.displayContentByLine, expected.displayContentByLine);
    return expected;
  }
};

TEST_F(FindLineStateProjectorTest, aNoteWithoutFindItemsHasOnlyNeutralBarePrefixLines) {
  const auto document = sharedDocument(u"* apple\n,\n\\,\nplain");
  const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
  const auto projection = project(*document);
  EXPECT_TRUE(projection.displayContentByLine.empty());
  std::map<int64_t, FindLineState> expected;
  for (int64_t line : scan.bareFindPrefixLines) expected[line] = FindLineState::neutral;
  EXPECT_EQ(projection.lineStates, expected);
  EXPECT_FALSE(projection.lineStates.contains(2)) << "an escaped prefix line gets no state";
}

TEST_F(FindLineStateProjectorTest, judgesEachFindLineByWhatTheRenderedItemsShow) {
  const auto document = sharedDocument(
      u"* apple pie\n"      // 0
      u"* banana split\n"   // 1
      u"* grape\n"          // 2  removed
      u"* fig\n"            // 3  ignored
      u"! lime\n"           // 4  completed, not a task
      u"+ plum\n"           // 5  completed task
      u", apple\n"          // 6  matched, highlight only
      u", cherry\n"         // 7  unmatched
      u", \n"               // 8  empty term
      u", banana | kiwi\n"  // 9  matched, replacing
      u", grape\n"          // 10 only a removed item
      u", fig\n"            // 11 only an ignored item
      u", lime\n"           // 12 only a completed non-task
      u", plum\n"           // 13 a completed task still counts
      u", pie\n");          // 14 removed itself
  itemOnLine(*document, 2).setIsRemoved(true);
  itemOnLine(*document, 3).setIsIgnored(true);
  itemOnLine(*document, 4).setIsCompleted(true);
  itemOnLine(*document, 5).setIsCompleted(true);
  itemOnLine(*document, 14).setIsRemoved(true);

  const auto projection = project(*document);
  const std::map<int64_t, FindLineState> expected{
      {6, FindLineState::matched},    {7, FindLineState::unmatched},
      {8, FindLineState::neutral},    {9, FindLineState::matched},
      {10, FindLineState::unmatched}, {11, FindLineState::unmatched},
      {12, FindLineState::unmatched}, {13, FindLineState::matched},
  };
  EXPECT_EQ(projection.lineStates, expected);
  ASSERT_EQ(projection.displayContentByLine.size(), 1u)
      << "a highlight-only match changes no display text";
  ASSERT_TRUE(projection.displayContentByLine.contains(1));
  EXPECT_NE(projection.displayContentByLine.at(1).find(u"kiwi"), kf::Text::npos);

  // The empty term's line holds the prefix alone: its state comes through the scan as well.
  const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
  ASSERT_EQ(scan.bareFindPrefixLines, std::vector<int64_t>{8});
  const auto withScan = projector.project(*document, {}, {}, nullptr, &scan);
  EXPECT_EQ(withScan.lineStates, projection.lineStates) << "the caller's scan gives the same";
}

TEST_F(FindLineStateProjectorTest, anEmptyTermIsNeutralEvenWhenOthersMatch) {
  const auto document = sharedDocument(u"* x\n, x\n, \n");
  const auto projection = project(*document);
  EXPECT_EQ(projection.lineStates.at(1), FindLineState::matched);
  EXPECT_EQ(projection.lineStates.at(2), FindLineState::neutral);
}

// The plain provider's settings are made once per pass, its derivations shared between items and
// its answers kept from one pass to the next; a provider of its own is asked item by item, anew
// each pass. Both judge every corpus note, and the same note edited, alike, and so does a pass
// run in parts (which keeps no answer for an item no term can be found in), with typography on
// and off.
TEST(FindLineStateProjectorCorpus, sharedSettingsJudgeAsSettingsMadeItemByItem) {
  kf::FakeMainLoopClock mainThread;
  kf::Defaults settings{"", {}};
  for (const bool smartTypography : {false, true}) {
    const FindLineStateProjector::Providers providers{
        .prefixMapping = [] { return markup::PrefixMapping::defaultMapping(); },
        .inlineFormattingDisabled = [] { return false; },
        .smartTypography = [smartTypography] { return smartTypography; },
        .typographyLocale = [] { return formatting::TypographyLocale{}; },
        .vaultURL = [] { return std::optional<std::filesystem::path>(); },
        .disabledPrefixes = [] { return markup::ItemTypeSet{}; }};
    const FindLineStateProjector shared(providers, settings);
    // Run in parts, a pass keeps no answer for the items no term can be found in.
    FindLineStateProjector parted(providers, settings);
    const FindLineStateProjector itemByItem(providers, settings, nullptr, plainFindEngineSettings);
    int64_t judged = 0;
    for (const kf::Text& note : corpus::corpusNoteTexts()) {
      // The note, then the same with a line put in half way (every line below moves, which the
      // kept answers must follow), then with a word put into the line after it.
      const std::size_t middle = note.find(u'\n', note.size() / 2);
      kf::Text moved = note;
      if (middle != kf::Text::npos) moved.insert(middle + 1, u"* a new line\n");
      kf::Text edited = moved;
      if (middle != kf::Text::npos) edited.insert(middle + 14, u"merge ");
      for (const kf::Text* text : std::vector<const kf::Text*>{&note, &moved, &edited}) {
        const auto document = sharedDocument(*text);
        const auto expected = itemByItem.project(*document, {}, {});
        const auto projection = shared.project(*document, {}, {});
        EXPECT_EQ(projection.lineStates, expected.lineStates);
        EXPECT_EQ(projection.displayContentByLine, expected.displayContentByLine);
        parted.beginPass(*document, {}, {});
        std::optional<FindLineStateProjector::Projection> inParts;
        while (!inParts) inParts = parted.continuePass(97);
        EXPECT_EQ(inParts->lineStates, expected.lineStates);
        EXPECT_EQ(inParts->displayContentByLine, expected.displayContentByLine);
        judged += std::ssize(expected.lineStates);
      }
    }
    EXPECT_GT(judged, 0) << "the corpus holds find lines";
  }
}

// A replaced display is kept as the part of the text it changed: the display read back, on the
// first pass and from the kept answers, is the whole replaced text wherever the change falls
// (first or last units, the whole line, shorter or longer, units alike on both sides of it).
TEST_F(FindLineStateProjectorTest, replacedDisplaysReadBackWhole) {
  const auto document = sharedDocument(
      u"* pear pie\n"      // 0
      u"* a ripe pear\n"   // 1
      u"* pear\n"          // 2
      u"* aa aa\n"         // 3
      u"* pear to pear\n"  // 4
      u", pear | blackberry\n"
      u", aa | a\n");
  const DisplayContentByLine expected{{0, u"blackberry pie"},
                                      {1, u"a ripe blackberry"},
                                      {2, u"blackberry"},
                                      {3, u"a a"},
                                      {4, u"blackberry to blackberry"}};
  EXPECT_EQ(project(*document).displayContentByLine, expected);
  EXPECT_EQ(project(*document).displayContentByLine, expected) << "from the kept answers";
}

// Items of one pass replaced to equal displays share one text (a long note repeats lines under
// many headings, each judged apart), and the kept answers hand the shared text back.
TEST_F(FindLineStateProjectorTest, equalReplacedDisplaysShareOneText) {
  const auto document = sharedDocument(
      u"# One\n"         // 0
      u"* a pear\n"      // 1
      u"# Two\n"         // 2
      u"* a pear\n"      // 3
      u"* a pear pie\n"  // 4
      u"* a pear\n"      // 5
      u", pear | plum\n");
  for (const char* pass : {"first pass", "from the kept answers"}) {
    SCOPED_TRACE(pass);
    const DisplayContentByLine displays = project(*document).displayContentByLine;
    ASSERT_EQ(displays, (DisplayContentByLine{
                            {1, u"a plum"}, {3, u"a plum"}, {4, u"a plum pie"}, {5, u"a plum"}}));
    EXPECT_TRUE(displays.at(1).sharesWith(displays.at(3)));
    EXPECT_TRUE(displays.at(1).sharesWith(displays.at(5)));
    EXPECT_FALSE(displays.at(1).sharesWith(displays.at(4)));
  }
}

// The kept answers are found by their keys once most of them were let go and the others filed
// again, also where the items come in another order than the last pass met them: the display of
// an item met unchanged is the very text the last pass handed out, not one judged anew.
TEST_F(FindLineStateProjectorTest, keptAnswersAreFoundAfterTheOthersAreLetGo) {
  const auto sections = [](const std::vector<int>& numbers) {
    kf::Text text;
    for (const int section : numbers) {
      const kf::Text number = kf::toUtf16(std::to_string(section));
      text += u"## Chapter " + number + u"\n";
      for (int line = 0; line < 12; ++line) {
        text += u"* apple " + number + u" " + kf::toUtf16(std::to_string(line)) + u"\n";
      }
    }
    return text + u", apple | pear\n";
  };
  std::vector<int> all(24);
  std::iota(all.begin(), all.end(), 0);
  (void)project(*sharedDocument(sections(all)));
  const DisplayContentByLine part =
      project(*sharedDocument(sections({2, 3, 4}))).displayContentByLine;
  const DisplayContentByLine reversed =
      project(*sharedDocument(sections({4, 3, 2}))).displayContentByLine;
  ASSERT_EQ(part.size(), 36U);
  ASSERT_EQ(reversed.size(), 36U);
  // Section 2 stands first in the part and last reversed: its item on line 1 + k moves to
  // line 27 + k, and section 4's the other way.
  for (int64_t line = 1; line <= 12; ++line) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(part.at(line).sharesWith(reversed.at(line + 26)));
    EXPECT_TRUE(part.at(line + 26).sharesWith(reversed.at(line)));
    EXPECT_TRUE(part.at(line + 13).sharesWith(reversed.at(line + 13)));
  }
}

// The kept answers hold an item's text and heading as the item shares them: an item of the same
// tree whose content, heading or display changes in place is judged again, as a fresh pass
// judges it, and one changed back is judged as at first.
TEST_F(FindLineStateProjectorTest, keptAnswersFollowItemsChangedInPlace) {
  const auto document = sharedDocument(u"* apple\n* pear\n, apple @ Errands\n, pear | plum\n");
  document::ItemNode& apple = itemOnLine(*document, 0);
  document::ItemNode& pear = itemOnLine(*document, 1);
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"as built", [] {}},
      {"under the heading", [&] { apple.setCachedSectionHeading(u"Errands"); }},
      {"under another", [&] { apple.setCachedSectionHeading(u"Shop"); }},
      {"back under it", [&] { apple.setCachedSectionHeading(u"Errands"); }},
      {"new text",
       [&] { pear.setContent(formatting::InlineContent::fromFormattedText(u"pea", {})); }},
      {"text back",
       [&] { pear.setContent(formatting::InlineContent::fromFormattedText(u"pear", {})); }},
      {"a display", [&] { pear.setDisplayContent(u"no fruit"); }},
      {"no display", [&] { pear.setDisplayContent(std::nullopt); }},
  };
  for (const auto& [name, change] : steps) {
    SCOPED_TRACE(name);
    change();
    expectJudgedAsFresh(fresh, *document);
  }
  EXPECT_EQ(project(*document).lineStates.at(3), FindLineState::matched);
}

// Directives that move past items, in the same order among themselves, reach other items than
// they did: the same items judged again under directives standing elsewhere (on both sides of
// an item, all above, all below, one by one) are judged as a fresh pass judges them.
TEST_F(FindLineStateProjectorTest, keptAnswersFollowDirectivesMovedPastTheItems) {
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  const std::vector<std::pair<const char*, std::u16string>> notes{
      {"between the items",
       u"* apple pie\n, apple | pear\n* apple tart\n* plum pie\n, pie | jam\n* apple pie\n"},
      {"all above",
       u", apple | pear\n, pie | jam\n* apple pie\n* apple tart\n* plum pie\n"
       u"* apple pie\n"},
      {"all below",
       u"* apple pie\n* apple tart\n* plum pie\n* apple pie\n, apple | pear\n"
       u", pie | jam\n"},
      {"the first one up",
       u", apple | pear\n* apple pie\n* apple tart\n* plum pie\n* apple pie\n, pie | jam\n"},
      {"the second one up",
       u", apple | pear\n* apple pie\n, pie | jam\n* apple tart\n* plum pie\n* apple pie\n"},
      {"between them again",
       u"* apple pie\n, apple | pear\n* apple tart\n* plum pie\n, pie | jam\n* apple pie\n"},
  };
  std::vector<DisplayContentByLine> displays;
  for (const auto& [name, text] : notes) {
    SCOPED_TRACE(name);
    const auto document = sharedDocument(text);
    const auto expected = expectJudgedAsFresh(fresh, *document);
    if (std::find(displays.begin(), displays.end(), expected.displayContentByLine) ==
        displays.end())
      displays.push_back(expected.displayContentByLine);
  }
  EXPECT_GT(displays.size(), 2U) << "the places of the directives change the displays";
}

// Once most kept answers are let go (a long note, then part of it), the answers kept still
// name their own heading, block and matches (the sections' lines read alike, so an answer that
// named another section's would be taken): the part, the part judged again and the part
// with its headings and blocks renamed are each judged as a fresh pass judges them.
TEST_F(FindLineStateProjectorTest, keptAnswersOutliveTheOnesLetGo) {
  const auto part = [](int first, int count, const char16_t* heading, const char16_t* block) {
    kf::Text text;
    for (int section = first; section < first + count; ++section) {
      const kf::Text number = kf::toUtf16(std::to_string(section));
      text += u"## " + kf::Text(heading) + u" " + number + u"\n";
      for (int line = 0; line < 12; ++line) {
        text += line % 4 == 0 ? u"* apple pie " : u"* pear tart ";
        text += kf::toUtf16(std::to_string(line)) + u"\n";
      }
      text += u"&& " + kf::Text(block) + u" " + number + u"\n+ apple\n+ plum\n&&\n";
    }
    return text + u", apple | quince\n, plum @ Later 3\n, tart @ Chapter 4\n";
  };
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  const std::vector<std::pair<const char*, kf::Text>> notes{
      {"the whole note", part(0, 12, u"Chapter", u"Later")},
      {"its last part", part(2, 3, u"Chapter", u"Later")},
      {"the part again", part(2, 3, u"Chapter", u"Later")},
      {"renamed", part(2, 3, u"Later", u"Chapter")},
      {"the part once more", part(2, 3, u"Chapter", u"Later")},
  };
  for (const auto& [name, text] : notes) {
    SCOPED_TRACE(name);
    const auto document = sharedDocument(text);
    const auto expected = expectJudgedAsFresh(fresh, *document);
    EXPECT_FALSE(expected.displayContentByLine.empty());
  }
}

// The kept answers hold no item of a note that is gone once a note without find lines is
// judged, and a note judged after that is judged as a fresh pass judges it.
TEST_F(FindLineStateProjectorTest, aNoteWithoutFindLinesLetsGoOfTheKeptAnswers) {
  // Held here too: the kept answers hold it while this is not its only holder.
  formatting::SharedContent content;
  {
    const auto document = sharedDocument(u"* apple\n, apple\n");
    content = itemOnLine(*document, 0).sharedContent();
    EXPECT_EQ(project(*document).lineStates.at(1), FindLineState::matched);
  }
  EXPECT_GT(content.use_count(), 1) << "kept for the next pass";
  (void)project(*sharedDocument(u"* apple\n"));
  EXPECT_EQ(content.use_count(), 1);
  EXPECT_EQ(project(*sharedDocument(u"* pear\n, apple\n")).lineStates.at(1),
            FindLineState::unmatched);
}

// A pass judged a part at a time gives what a pass judged at once by a projector that keeps no
// answers gives, however small the parts and whatever the edits between passes: lines typed
// over, put in and taken out (directives, headings and blocks among them), and passes given up
// half way for the next.
TEST_F(FindLineStateProjectorTest, passesInPartsJudgeAsAFreshPassWhateverTheEdits) {
  const std::vector<kf::Text> kinds{
      u"* apple pie",   u"* pear tart", u"- plum jam", u"a ripe pear",      u"## Shop",
      u"## Later",      u"++ Market",   u"++",         u", apple | quince", u", pear",
      u", plum @ Shop", u", zebra",     u",",          u"* apple and pear", u"",
      u"+ kiwi pear"};
  std::mt19937 random(26);
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  std::vector<kf::Text> lines;
  for (int line = 0; line < 300; ++line) lines.push_back(kinds[pick(kinds.size())]);
  const auto joined = [&] {
    kf::Text text;
    for (const kf::Text& line : lines) text += line + u"\n";
    return text;
  };
  std::shared_ptr<document::DocumentNode> document = sharedDocument(joined());
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  int64_t sequence = static_cast<int64_t>(document->lastAppliedSequence());
  int64_t matched = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    const auto at = static_cast<int64_t>(pick(lines.size() - 1));
    document::EditEvent edit{.fromLine = at, .toLine = at, .sequence = sequence++};
    switch (pick(3)) {
      case 0:  // typed over
        lines[at] = kinds[pick(kinds.size())];
        edit.newLines = {lines[at]};
        break;
      case 1:  // Return
        lines.insert(lines.begin() + at + 1, kinds[pick(kinds.size())]);
        edit.newLines = {lines[at], lines[at + 1]};
        break;
      default:  // Backspace at the start of the next line
        edit.toLine = at + 1;
        lines[at] += lines[at + 1];
        lines.erase(lines.begin() + at + 1);
        edit.newLines = {lines[at]};
        break;
    }
    edit.totalLinesAfter = std::ssize(lines) + 1;
    const auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    if (std::holds_alternative<document::ASTMutator::Outcome::Fallback>(applied.outcome.value)) {
      document = sharedDocument(joined());
      sequence = static_cast<int64_t>(document->lastAppliedSequence());
    }
    const auto expected = fresh.project(*document, {}, {});
    if (step % 7 == 3) {
      // Given up a few items in.
      projector.beginPass(*document, {}, {});
      (void)projector.continuePass(pick(40));
    }
    const std::size_t budget = 1 + pick(step % 2 == 0 ? 8 : 200);
    projector.beginPass(*document, {}, {});
    std::optional<FindLineStateProjector::Projection> projection;
    int parts = 0;
    while (!(projection = projector.continuePass(budget))) ASSERT_LT(++parts, 100000);
    EXPECT_FALSE(projector.isPassUnderWay());
    EXPECT_EQ(projection->lineStates, expected.lineStates);
    EXPECT_EQ(projection->displayContentByLine, expected.displayContentByLine);
    matched +=
        std::count_if(expected.lineStates.begin(), expected.lineStates.end(),
                      [](const auto& entry) { return entry.second == FindLineState::matched; });
  }
  EXPECT_GT(matched, 0) << "the edits leave directives that match";
}

// What the caller vouches for of the item on each line: the object, its type, text, block and
// removal (not its section heading, which the pass checks itself).
struct LineFacts {
  document::NodeID id;
  markup::ItemType type = markup::ItemType::plainText;
  kf::Text text;
  std::optional<kf::Text> block;
  bool removed = false;
  bool operator==(const LineFacts&) const = default;
};

std::map<int64_t, LineFacts> factsByLine(const document::DocumentNode& document) {
  std::map<int64_t, LineFacts> facts;
  for (const document::ItemNode* item : document.flattenedItems()) {
    facts[item->range().start.line] = {.id = item->id(),
                                       .type = item->type(),
                                       .text = item->contentRawText(),
                                       .block = item->parentBlockName(),
                                       .removed = item->isRemoved()};
  }
  return facts;
}

// The changes a caller gathers for an edit that replaced the old lines [from, oldEnd) with
// `newCount` lines: the splice, and the lines off it whose items are not what they were.
void gatherChanges(FindLineChanges& changes, const std::map<int64_t, LineFacts>& before,
                   const std::map<int64_t, LineFacts>& after, int64_t from, int64_t oldEnd,
                   int64_t newCount) {
  const int64_t delta = newCount - (oldEnd - from);
  changes.splice(from, oldEnd, delta);
  std::set<int64_t> changed;
  for (const auto& [line, facts] : before) {
    if (line >= from && line < oldEnd) continue;
    const int64_t now = line >= oldEnd ? line + delta : line;
    const auto found = after.find(now);
    if (found == after.end() || found->second != facts) changed.insert(now);
  }
  for (const auto& [line, facts] : after) {
    if (line >= from && line < from + newCount) continue;
    const int64_t then = line >= from + newCount ? line - delta : line;
    if (!before.contains(then)) changed.insert(line);
  }
  changes.changeLines(changed);
}

// A pass told the lines changed since the last, over several edits, gives what a fresh pass
// gives, whichever the edits: letters typed in items, Returns, pastes, deletions across
// sections, edits of headings (their text, under directives located by heading words or not,
// their level, a heading made of a line or a line of a heading) and of directives (which make
// it judge every item); and it judges only the changed lines, with the sections of the headings
// changed, for most of the edits that change no directive.
TEST_F(FindLineStateProjectorTest, passesOverTheChangedLinesJudgeAsAFreshPassWhateverTheEdits) {
  const std::vector<kf::Text> itemKinds{u"* apple pie",      u"* pear tart",  u"- plum jam",
                                        u"a ripe pear",      u"* plum tart",  u"+ kiwi pear",
                                        u"* apple and pear", u"* tart apples"};
  const std::vector<kf::Text> otherKinds{u"## Shop", u"## Later",      u"++ Market", u"++",
                                         u", pear",  u", plum @ Shop", u", zebra"};
  std::mt19937 random(29);
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  std::vector<kf::Text> lines;
  for (int line = 0; line < 400; ++line) {
    lines.push_back(line % 25 == 0    ? otherKinds[pick(otherKinds.size())]
                    : line % 25 == 12 ? otherKinds[pick(2)]
                                      : itemKinds[pick(itemKinds.size())]);
  }
  for (const char16_t* directive :
       {u", apple | quince", u", pear", u", tart | cake @ Shop", u", jam"})
    lines.push_back(directive);
  const auto joined = [&] {
    kf::Text text;
    for (const kf::Text& line : lines) text += line + u"\n";
    return text;
  };
  // Not a heading, a block's delimiter or a directive.
  const auto isItemLine = [&](int64_t line) {
    const kf::Text& text = lines[line];
    return !text.starts_with(u"#") && !text.starts_with(u"++") && !text.starts_with(u",");
  };
  struct Kind {
    const char* name;
    bool judgesChangesOnly;  // when no heading, block or directive is met
  };
  const Kind kinds[] = {{"a letter typed in an item", true},
                        {"Return after an item", true},
                        {"items pasted", true},
                        {"lines joined", true},
                        {"lines deleted across a section", true},
                        {"a heading typed in", true},
                        {"a directive typed over", false},
                        {"a letter typed in a heading", true},
                        {"a heading's level changed", true},
                        {"a heading turned into a plain line", true}};
  const auto isHeadingLine = [&](int64_t line) { return lines[line].starts_with(u"#"); };
  // The next heading from `line` on, else the first of the note.
  const auto headingFrom = [&](int64_t line) {
    while (line < std::ssize(lines) && !isHeadingLine(line)) ++line;
    if (line < std::ssize(lines)) return line;
    line = 0;
    while (line < std::ssize(lines) && !isHeadingLine(line)) ++line;
    return line;
  };
  const std::size_t headingKinds[] = {5, 7, 8, 9};
  std::shared_ptr<document::DocumentNode> document = sharedDocument(joined());
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  (void)project(*document);
  FindLineChanges changes(document->revision());
  int64_t sequence = static_cast<int64_t>(document->lastAppliedSequence());
  int64_t changesOnly = 0;
  int64_t mayJudgeChangesOnly = 0;
  int64_t headingChangesOnly = 0;
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE(step);
    bool itemEditsOnly = true;
    // Every fourth step edits headings alone, the one after it edits anything.
    const bool headingStep = step % 4 == 1;
    for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
      const Kind& kind = kinds[headingStep     ? headingKinds[pick(std::size(headingKinds))]
                               : step % 4 == 2 ? 4 + pick(std::size(kinds) - 4)
                                               : pick(4)];
      SCOPED_TRACE(kind.name);
      itemEditsOnly = itemEditsOnly && kind.judgesChangesOnly;
      // An item line to edit, away from the directives at the end.
      auto at = static_cast<int64_t>(pick(lines.size() - 8));
      for (int tries = 0; tries < 50 && !isItemLine(at); ++tries)
        at = static_cast<int64_t>(pick(lines.size() - 8));
      int64_t oldEnd = at + 1;
      std::vector<kf::Text> newLines;
      switch (&kind - kinds) {
        case 0:
          newLines = {lines[at] + u"s"};
          break;
        case 1:
          newLines = {lines[at], itemKinds[pick(itemKinds.size())]};
          break;
        case 2:
          newLines = {lines[at], u"* pasted pear", u"- pasted jam", u"* pasted plum"};
          break;
        case 3:  // Backspace at the start of the next line
          oldEnd = at + 2;
          newLines = {lines[at] + lines[at + 1]};
          break;
        case 4:
          oldEnd = std::min<int64_t>(at + 30, std::ssize(lines) - 6);
          newLines = {lines[at] + lines[oldEnd - 1]};
          break;
        case 5:
          newLines = {u"## Errands"};
          break;
        case 6:
          newLines = {u", apple | quince"};
          at = std::ssize(lines) - 3;
          oldEnd = at + 1;
          break;
        case 7:
          at = headingFrom(at);
          if (at == std::ssize(lines)) at = 0;
          oldEnd = at + 1;
          // A letter typed over and back in turn: the section comes and goes under the
          // directives located by its words.
          newLines = {lines[at] == u"## Shop"   ? u"## Stop"
                      : lines[at] == u"## Stop" ? u"## Shop"
                                                : lines[at] + u"s"};
          break;
        case 8:
          at = headingFrom(at);
          if (at == std::ssize(lines)) at = 0;
          oldEnd = at + 1;
          newLines = {lines[at].starts_with(u"## ") ? lines[at].substr(1) : u"#" + lines[at]};
          break;
        default:
          at = headingFrom(at);
          if (at == std::ssize(lines)) at = 0;
          oldEnd = at + 1;
          newLines = {kf::Text(lines[at].substr(lines[at].find(u' ') + 1))};
          break;
      }
      const auto before = factsByLine(*document);
      lines.erase(lines.begin() + at, lines.begin() + oldEnd);
      lines.insert(lines.begin() + at, newLines.begin(), newLines.end());
      document::EditEvent edit{.fromLine = at,
                               .toLine = oldEnd - 1,
                               .newLines = newLines,
                               .totalLinesAfter = std::ssize(lines) + 1,
                               .sequence = sequence++};
      const auto applied =
          document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
      if (std::holds_alternative<document::ASTMutator::Outcome::Fallback>(applied.outcome.value)) {
        document = sharedDocument(joined());
        sequence = static_cast<int64_t>(document->lastAppliedSequence());
        changes.changeAll();
      } else {
        gatherChanges(changes, before, factsByLine(*document), at, oldEnd, std::ssize(newLines));
      }
    }
    // For a while the location clause of the directive with one is read as part of its term.
    std::set<int64_t> clauseAsPayloadLines;
    if (step % 10 >= 5) clauseAsPayloadLines.insert(std::ssize(lines) - 2);
    const auto expected = fresh.project(*document, {}, clauseAsPayloadLines);
    const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
    projector.beginPass(*document, {}, clauseAsPayloadLines, &scan, &changes);
    std::optional<FindLineStateProjector::Projection> projection;
    int parts = 0;
    while (!(projection = projector.continuePass(1 + pick(step % 2 == 0 ? 8 : 200))))
      ASSERT_LT(++parts, 100000);
    EXPECT_EQ(projection->lineStates, expected.lineStates);
    EXPECT_EQ(projection->displayContentByLine, expected.displayContentByLine);
    if (itemEditsOnly && !changes.changesAll()) ++mayJudgeChangesOnly;
    if (projector.lastPassJudgedChangesOnly()) ++changesOnly;
    if (headingStep && projector.lastPassJudgedChangesOnly()) ++headingChangesOnly;
    changes = FindLineChanges(document->revision());
  }
  EXPECT_GT(changesOnly, 50) << "of 80 passes, " << mayJudgeChangesOnly << " after item edits";
  EXPECT_GT(headingChangesOnly, 12) << "of the 20 passes after heading edits alone";
}

// A heading edited in place is judged over the items of the sections it reaches alone, and
// gives what a fresh pass gives: the items under a heading whose words a directive's location
// names come to match or stop matching it, and those a heading no longer governs read the one
// above.
TEST_F(FindLineStateProjectorTest, aHeadingEditedInPlaceJudgesTheSectionsItReaches) {
  const std::vector<kf::Text> note{u"* tart at the top",  // 0
                                   u"* plum early",       // 1
                                   u"## Shop",            // 2
                                   u"* pear tart",        // 3
                                   u"* plum jam",         // 4
                                   u"## Later",           // 5
                                   u"* plum tart",        // 6
                                   u"* apple pie",        // 7
                                   u"## Market",          // 8
                                   u"* tart apples",      // 9
                                   u"* plum",             // 10
                                   u", tart | cake @ Shop",
                                   u", plum @ Shop",
                                   u", pie @ Later",
                                   u", pear"};
  struct Case {
    const char* name;
    int64_t line;
    kf::Text newLine;
  };
  const Case cases[] = {
      {"a letter typed in a heading a directive locates", 2, u"## Stop"},
      {"a heading comes to be located by a directive", 5, u"## Shopping"},
      {"a heading no directive locates", 8, u"## Markets"},
      {"a heading's level changed", 5, u"# Later"},
      {"a heading turned into a plain line", 5, u"Later"},
      {"the first heading turned into a plain line", 2, u"Shop"},
      {"a line turned into a heading", 3, u"## Later pear"},
      {"a line turned into a heading above the first", 0, u"## Shop early"},
  };
  const FindLineStateProjector fresh(plainProviders(), settings, nullptr, plainFindEngineSettings);
  for (const Case& edited : cases) {
    SCOPED_TRACE(edited.name);
    std::vector<kf::Text> lines = note;
    kf::Text text;
    for (const kf::Text& line : lines) text += line + u"\n";
    const auto document = sharedDocument(text);
    FindLineStateProjector kept(plainProviders(), settings);
    (void)kept.project(*document, {}, {});
    FindLineChanges changes(document->revision());
    const auto before = factsByLine(*document);
    lines[edited.line] = edited.newLine;
    const document::EditEvent edit{
        .fromLine = edited.line,
        .toLine = edited.line,
        .newLines = {edited.newLine},
        .totalLinesAfter = std::ssize(lines) + 1,
        .sequence = static_cast<int64_t>(document->lastAppliedSequence())};
    const auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    ASSERT_FALSE(
        std::holds_alternative<document::ASTMutator::Outcome::Fallback>(applied.outcome.value));
    gatherChanges(changes, before, factsByLine(*document), edited.line, edited.line + 1, 1);
    const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
    kept.beginPass(*document, {}, {}, &scan, &changes);
    const auto projection = kept.continuePass(std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE(projection);
    EXPECT_TRUE(kept.lastPassJudgedChangesOnly());
    const auto expected = fresh.project(*document, {}, {});
    EXPECT_EQ(projection->lineStates, expected.lineStates);
    EXPECT_EQ(projection->displayContentByLine, expected.displayContentByLine);
  }
}

TEST(FindLineStateMerge, findStatesReplaceActionStatesExceptNeutral) {
  const std::map<int64_t, FindLineState> find{{1, FindLineState::matched},
                                              {2, FindLineState::unmatched},
                                              {3, FindLineState::neutral},
                                              {4, FindLineState::neutral},
                                              {5, FindLineState::matched}};
  const std::map<int64_t, ActionLineState> action{{1, ActionLineState::noMatch},
                                                  {2, ActionLineState::matched},
                                                  {3, ActionLineState::negated},
                                                  {9, ActionLineState::ambiguous}};
  EXPECT_EQ(FindLineStateProjector::mergeIntoActionLineStates(find, action),
            (std::map<int64_t, ActionLineState>{{1, ActionLineState::matched},
                                                {2, ActionLineState::noMatch},
                                                {3, ActionLineState::negated},
                                                {5, ActionLineState::matched},
                                                {9, ActionLineState::ambiguous}}));
}

}  // namespace
}  // namespace kestrow::editor
