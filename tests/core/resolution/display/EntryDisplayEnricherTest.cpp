#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {
namespace {

using markup::FindDirective;
using markup::ItemType;
using markup::PrefixMapping;
using search::FindReplaceEngine::EngineSettings;
using Entry = ResolutionEntry<int64_t>;
using Memo = ResolutionDisplayMemo;

Entry entry(int64_t line, ItemType type, kf::Text content) {
  return {.id = line, .line = entryLine(line), .type = type, .content = std::move(content)};
}

FindDirective replace(kf::Text term, kf::Text replacement, int64_t line) {
  return {.searchTerm = std::move(term), .replacement = std::move(replacement), .lineNumber = line};
}

EngineSettings settings() {
  return EngineSettings::engineBuilt(PrefixMapping::defaultMapping(), false);
}

std::vector<std::optional<kf::Text>> displays(const std::vector<Entry>& entries) {
  std::vector<std::optional<kf::Text>> result;
  for (const Entry& e : entries) result.push_back(e.displayContent());
  return result;
}

// A note exercising several masks: tasks, bullets, a block, two sections, a rule and lines that
// are never enriched, under directives of different reach.
struct Note {
  std::vector<Entry> entries;
  std::vector<FindDirective> directives;
  SectionHeadings headings;
};

Note shoppingNote() {
  Note note;
  note.entries = {entry(0, ItemType::heading, u"Shopping list"),
                  entry(1, ItemType::task, u"buy milk"),
                  entry(2, ItemType::bullet, u"milk and bread"),
                  entry(3, ItemType::task, u"buy bread"),
                  entry(4, ItemType::plainText, u"milk"),
                  entry(5, ItemType::heading, u"Work"),
                  entry(6, ItemType::task, u"buy milk"),
                  entry(7, ItemType::quotation, u"milk in a block"),
                  entry(8, ItemType::quotation, u"inner milk"),
                  entry(9, ItemType::horizontalRule, u""),
                  entry(10, ItemType::heading, u"")};
  note.entries[7].setBlockName(u"Dairy");
  note.entries[8].compositeBlockInner = true;
  FindDirective tasksOnly = replace(u"buy", u"get", 20);
  tasksOnly.targetType = ItemType::task;
  FindDirective inShop = replace(u"bread", u"loaf", 21);
  inShop.locationHeading = u"shop";
  note.directives = {replace(u"milk", u"oat milk", 22), tasksOnly, inShop};
  for (int64_t line = 1; line <= 4; ++line) note.headings[line] = u"Shopping list";
  for (int64_t line = 6; line <= 10; ++line) note.headings[line] = u"Work";
  return note;
}

TEST(EntryDisplayEnricher, eligibility) {
  struct Case {
    ItemType type;
    kf::Text content;
    bool compositeBlockInner = false;
    bool eligible;
  };
  const Case cases[] = {
      {.type = ItemType::task, .content = u"a", .eligible = true},
      {.type = ItemType::bullet, .content = u"", .eligible = true},
      {.type = ItemType::heading, .content = u"a", .eligible = true},
      {.type = ItemType::heading, .content = u"", .eligible = false},
      {.type = ItemType::horizontalRule, .content = u"a", .eligible = true},
      {.type = ItemType::horizontalRule, .content = u"", .eligible = false},
      {.type = ItemType::task, .content = u"a", .compositeBlockInner = true, .eligible = false},
      {.type = ItemType::completion, .content = u"a", .eligible = false},
      {.type = ItemType::removal, .content = u"a", .eligible = false},
      {.type = ItemType::move, .content = u"a", .eligible = false},
      {.type = ItemType::writeTo, .content = u"a", .eligible = false},
      {.type = ItemType::comment, .content = u"a", .eligible = false},
      {.type = ItemType::find, .content = u"a", .eligible = false},
      {.type = ItemType::metadata, .content = u"a", .eligible = false},
      {.type = ItemType::plainText, .content = u"a", .eligible = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.type)) + " '" + kf::toUtf8(c.content) + "'");
    EXPECT_EQ(isEligible(c.type, c.content, c.compositeBlockInner), c.eligible);
  }
}

TEST(EntryDisplayEnricher, enrichesWhatTheDirectivesReach) {
  Note note = shoppingNote();
  note.entries[3].setDisplayContent(u"kept");
  enrich(note.entries, note.directives, note.headings, settings());
  const std::vector<std::optional<kf::Text>> expected = {
      std::nullopt,            // "Shopping list": no directive term occurs
      u"get oat milk",         // every directive reaches it
      u"oat milk and loaf",    // "shop" is in "Shopping list", whatever the case
      u"get loaf",             // "buy" for tasks, "bread" in the shop section
      std::nullopt,            // plain text is never enriched
      std::nullopt,            // heading without a term
      u"get oat milk",         // "Work" does not contain "shop"
      u"oat milk in a block",  // a named block
      std::nullopt,            // inner line of a composite block
      std::nullopt,            // empty rule
      std::nullopt};           // empty heading
  EXPECT_EQ(displays(note.entries), expected);
}

TEST(EntryDisplayEnricher, leavesEntriesTheDirectivesDoNotChange) {
  struct Case {
    const char* name;
    FindDirective directive;
    Entry entry;
    std::optional<kf::Text> heading;
  };
  FindDirective blockOnly = replace(u"milk", u"x", 5);
  blockOnly.locationBlockName = u"dairy";
  FindDirective emptyTermWithLocation = replace(u"", u"x", 5);
  emptyTermWithLocation.locationHeading = u"Shop";
  FindDirective shopOnly = replace(u"milk", u"x", 5);
  shopOnly.locationHeading = u"Shop";
  Entry hadDisplay = entry(1, ItemType::task, u"buy bread");
  hadDisplay.setDisplayContent(u"earlier");
  const Case cases[] = {
      {"directive on the same line", replace(u"milk", u"x", 1), entry(1, ItemType::task, u"milk")},
      {"directive above", replace(u"milk", u"x", 0), entry(1, ItemType::task, u"milk")},
      {"empty term", emptyTermWithLocation, entry(1, ItemType::task, u"milk"), u"Shop"},
      {"item in no section", shopOnly, entry(1, ItemType::task, u"milk")},
      {"item in no block", blockOnly, entry(1, ItemType::task, u"milk")},
      {"no match keeps the old display", replace(u"milk", u"x", 5), hadDisplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries = {c.entry};
    SectionHeadings headings;
    if (c.heading) headings[c.entry.line] = *c.heading;
    enrich(entries, {c.directive}, headings, settings());
    EXPECT_EQ(entries[0], c.entry);
    Memo memo(8);
    enrichWithMemo(entries, Program::fromDirectives({c.directive}), headings,
                   PrefixMapping::defaultMapping(), false, memo);
    EXPECT_EQ(entries[0], c.entry);
  }
  // The block requirement is met once the entry has a block.
  std::vector<Entry> inBlock = {entry(1, ItemType::task, u"milk")};
  inBlock[0].setBlockName(u"Dairy shelf");
  enrich(inBlock, {blockOnly}, {}, settings());
  EXPECT_EQ(inBlock[0].displayContent(), u"x");
}

TEST(EntryDisplayEnricher, memoisedPassGivesTheDirectResult) {
  const Note note = shoppingNote();
  std::vector<Entry> direct = note.entries;
  enrich(direct, note.directives, note.headings, settings());

  Memo memo(64);
  const Program program = Program::fromDirectives(note.directives);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<Entry> memoised = note.entries;
    enrichWithMemo(memoised, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
    EXPECT_EQ(memoised, direct);
  }
  // Seven entries are eligible and reached (the two "buy milk" tasks under different directive
  // lists); the two headings hold no directive's term, so five are looked up: the first round
  // computes each, the second only reads.
  const Memo::Statistics statistics = memo.statistics();
  EXPECT_EQ(statistics.entryCount, 5U);
  EXPECT_EQ(statistics.misses, 5);
  EXPECT_EQ(statistics.hits, 5);

  std::vector<Entry> oneByOne = note.entries;
  for (Entry& e : oneByOne) {
    enrichEntryWithMemo(e, program, sectionHeadingOf(e, note.headings),
                        PrefixMapping::defaultMapping(), false, memo);
  }
  EXPECT_EQ(oneByOne, direct);
}

// Items that miss under different directive lists and come to equal displays hold one box: the
// two "buy milk" tasks are looked up apart (under "Shopping list" the loaf directive reaches,
// under "Work" it does not) and both show "get oat milk". A later pass that reads the memo hands
// back that box too.
TEST(EntryDisplayEnricher, equalDisplaysOfAPassShareOneBox) {
  const Note note = shoppingNote();
  Memo memo(64);
  const Program program = Program::fromDirectives(note.directives);
  for (const char* round : {"misses", "hits"}) {
    SCOPED_TRACE(round);
    std::vector<Entry> memoised = note.entries;
    enrichWithMemo(memoised, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
    const auto& first = memoised[1].displayContent();
    const auto& second = memoised[6].displayContent();
    const auto& other = memoised[3].displayContent();
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(*first, u"get oat milk");
    EXPECT_EQ(&*first, &*second);
    EXPECT_NE(&*first, &*other);
  }
  EXPECT_EQ(memo.statistics().entryCount, 5U);
}

// An item is kept out of the memo only when no reaching directive's term can occur in it as it
// shows: ASCII items without a term, plain or with emphasis and code markers, are answered
// without an entry, and give the direct result all the same.
TEST(EntryDisplayEnricher, itemsNoReachingTermCanTouchTakeNoMemoEntry) {
  struct Case {
    const char* name;
    Entry item;
    bool memoised = false;
  };
  const Case cases[] = {
      {.name = "no term", .item = entry(1, ItemType::task, u"buy bread")},
      {.name = "no term, in capitals", .item = entry(1, ItemType::bullet, u"BUY BREAD")},
      {.name = "a term", .item = entry(1, ItemType::task, u"buy MILK"), .memoised = true},
      {.name = "the term of a directive for another type",
       .item = entry(1, ItemType::task, u"tea")},
      {.name = "the term of a directive for its type",
       .item = entry(1, ItemType::bullet, u"tea"),
       .memoised = true},
      {.name = "a term above the item only", .item = entry(60, ItemType::task, u"buy milk")},
      {.name = "markers, no term", .item = entry(1, ItemType::task, u"buy *bread* `now`")},
      {.name = "a term split by markers",
       .item = entry(1, ItemType::task, u"buy mi*l*k"),
       .memoised = true},
      {.name = "a link", .item = entry(1, ItemType::task, u"buy [[bread]]"), .memoised = true},
      {.name = "not ASCII", .item = entry(1, ItemType::task, u"caf\u00e9"), .memoised = true},
  };
  // "tea" is only found by a directive for bullets.
  FindDirective bulletsOnly = replace(u"tea", u"coffee", 50);
  bulletsOnly.targetType = ItemType::bullet;
  const Program program = Program::fromDirectives({replace(u"milk", u"oat", 50), bulletsOnly});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memo memo(8);
    std::vector<Entry> direct = {c.item};
    enrich(direct, program.directives, {}, settings());
    std::vector<Entry> memoised = {c.item};
    enrichWithMemo(memoised, program, {}, PrefixMapping::defaultMapping(), false, memo);
    EXPECT_EQ(memoised, direct);
    EXPECT_EQ(memo.statistics().entryCount, c.memoised ? 1U : 0U);
    EXPECT_EQ(memo.statistics().misses, c.memoised ? 1 : 0);
  }
}

// A pass given the owners of the entries' texts answers as one that copies them, and leaves a
// memo that answers alike; its new keys hold the owners' texts, except where an owner holds
// another text than its entry (that key is copied) or there is no owner at all.
TEST(EntryDisplayEnricher, memoisedPassWithContentOwnersGivesTheCopyingResult) {
  const Note note = shoppingNote();
  const Program program = Program::fromDirectives(note.directives);
  std::vector<Memo::OwnedText> owners;
  for (const Entry& e : note.entries) owners.push_back(kf::SharedText(kf::Text(e.content)));
  // Line 3's owner holds another text: the pass must not key "buy bread" by it.
  owners[3] = kf::SharedText(u"buy cheese");
  owners[6] = {};

  Memo copying(64);
  std::vector<Entry> copied = note.entries;
  enrichWithMemo(copied, program, note.headings, PrefixMapping::defaultMapping(), false, copying);
  Memo sharing(64);
  std::vector<Entry> shared = note.entries;
  enrichWithMemo(shared, program, note.headings, PrefixMapping::defaultMapping(), false, sharing,
                 owners);
  EXPECT_EQ(shared, copied);
  EXPECT_EQ(sharing.statistics(), copying.statistics());
  EXPECT_EQ(sharing.entryBytes(), copying.entryBytes());
  // Five keys are stored (see memoisedPassGivesTheDirectResult): all but those of line 3 (its
  // owner holds another text) and line 6 (no owner) hold their owner's text.
  const auto keptOwners = [&] {
    long kept = 0;
    for (const Memo::OwnedText& owner : owners)
      kept += owner.holders() != 0 ? owner.holders() - 1 : 0;
    return kept;
  };
  EXPECT_EQ(keptOwners(), 3);
  EXPECT_EQ(owners[3].holders(), 1u);
  // Both memos answer a later pass alike, from what they hold.
  for (Memo* memo : {&copying, &sharing}) {
    std::vector<Entry> again = note.entries;
    enrichWithMemo(again, program, note.headings, PrefixMapping::defaultMapping(), false, *memo);
    EXPECT_EQ(again, copied);
    EXPECT_EQ(memo->statistics().misses, 5);
    EXPECT_EQ(memo->statistics().hits, 5);
  }
  // Owners for another list of entries are not read.
  Memo mismatched(64);
  std::vector<Entry> fewer = note.entries;
  enrichWithMemo(fewer, program, note.headings, PrefixMapping::defaultMapping(), false, mismatched,
                 std::span<const Memo::OwnedText>(owners).first(2));
  EXPECT_EQ(fewer, copied);
  EXPECT_EQ(keptOwners(), 3);
}

// Past the two mask words the memo keys an item by the whole program and the bits of its subset:
// the same answers as the engine run directly, item for item, and a second pass only reads.
// The shopping note under a program past the mask words: fillers on lines between the items, so
// that items see different tails of the program; a few rewrite what the others leave, one only
// in tasks, one only under the "Work" heading.
Note shoppingNotePastTheMaskWidth() {
  Note note = shoppingNote();
  for (int k = 0; k < 140; ++k) {
    const int64_t line = 1 + k % 12;
    FindDirective filler = replace(u"zz" + kf::toUtf16(std::to_string(k)), u"y", line);
    if (k % 20 == 3) filler = replace(u"bread", u"toast", line);
    if (k % 20 == 7) filler = replace(u"oat", u"soy", line);
    if (k % 20 == 11) {
      filler = replace(u"milk", u"cream", line);
      filler.targetType = ItemType::task;
    }
    if (k % 20 == 15) {
      filler = replace(u"in a", u"from the", line);
      filler.locationHeading = u"work";
    }
    note.directives.push_back(std::move(filler));
  }
  std::stable_sort(note.directives.begin(), note.directives.end(),
                   [](const auto& a, const auto& b) { return a.lineNumber < b.lineNumber; });
  return note;
}

TEST(EntryDisplayEnricher, memoisedPassPastTheMaskWidthGivesTheDirectResult) {
  const Note note = shoppingNotePastTheMaskWidth();
  ASSERT_GT(note.directives.size(), maxPreparedDirectives);
  std::vector<Entry> direct = note.entries;
  enrich(direct, note.directives, note.headings, settings());
  ASSERT_NE(displays(direct), displays(note.entries));

  Memo memo(256);
  const Program program = Program::fromDirectives(note.directives);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<Entry> memoised = note.entries;
    enrichWithMemo(memoised, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
    EXPECT_EQ(memoised, direct);
  }
  const Memo::Statistics statistics = memo.statistics();
  EXPECT_GT(statistics.misses, 0);
  EXPECT_EQ(statistics.hits, statistics.misses);

  std::vector<Entry> oneByOne = note.entries;
  for (Entry& e : oneByOne) {
    enrichEntryWithMemo(e, program, sectionHeadingOf(e, note.headings),
                        PrefixMapping::defaultMapping(), false, memo);
  }
  EXPECT_EQ(oneByOne, direct);
}

// `note` with `lines` pasted before line `at`: the entries, headings and directives from there
// on moved down, the pasted entries (on lines at, at + 1, ...) in the section of the entry
// before them.
Note pasted(const Note& note, int64_t at, std::vector<Entry> lines) {
  const auto delta = static_cast<int64_t>(lines.size());
  const auto moved = [&](int64_t line) { return line >= at ? line + delta : line; };
  Note result;
  for (Entry e : note.entries) {
    e.id = e.line = moved(e.line);
    result.entries.push_back(std::move(e));
  }
  for (Entry& e : lines) result.entries.push_back(std::move(e));
  std::sort(result.entries.begin(), result.entries.end(),
            [](const Entry& a, const Entry& b) { return a.line < b.line; });
  for (FindDirective directive : note.directives) {
    directive.lineNumber = moved(directive.lineNumber);
    result.directives.push_back(std::move(directive));
  }
  for (const auto& [line, heading] : note.headings) result.headings[moved(line)] = heading;
  if (const auto above = note.headings.find(at - 1); above != note.headings.end()) {
    for (int64_t line = at; line < at + delta; ++line) result.headings[line] = above->second;
  }
  return result;
}

// A paste moves every line below it, directives included: the entries the paste left alone are
// answered from the memo (only the pasted task is computed), and the displays are the engine's
// for the moved note, whether the program is made afresh or moved in place.
TEST(EntryDisplayEnricher, linesMovedByAPasteKeepTheirMemoisedDisplays) {
  struct Case {
    const char* name;
    Note note;
    int64_t at;
  };
  const Case cases[] = {
      {"above every directive, in a section", shoppingNote(), 3},
      {"at the top", shoppingNote(), 0},
      {"past the mask width, among the directives", shoppingNotePastTheMaskWidth(), 6},
  };
  enum class Made { afresh, movedInPlace };
  for (const Case& c : cases) {
    for (const Made made : {Made::afresh, Made::movedInPlace}) {
      SCOPED_TRACE(testing::Message() << c.name << (made == Made::afresh ? ", afresh" : ", moved"));
      Memo memo(1024);
      Program program = Program::fromDirectives(c.note.directives);
      std::vector<Entry> before = c.note.entries;
      enrichWithMemo(before, program, c.note.headings, PrefixMapping::defaultMapping(), false,
                     memo);
      const Memo::Statistics first = memo.statistics();

      const Note after = pasted(c.note, c.at,
                                {entry(c.at, ItemType::plainText, u"pasted words"),
                                 entry(c.at + 1, ItemType::task, u"pasted milk")});
      std::vector<Entry> direct = after.entries;
      enrich(direct, after.directives, after.headings, settings());
      if (made == Made::afresh) {
        program = Program::fromDirectives(after.directives);
      } else {
        program.moveLines(c.at, 2);
      }
      std::vector<Entry> memoised = after.entries;
      enrichWithMemo(memoised, program, after.headings, PrefixMapping::defaultMapping(), false,
                     memo);
      EXPECT_EQ(memoised, direct);
      const Memo::Statistics second = memo.statistics();
      EXPECT_EQ(second.misses - first.misses, 1);
      EXPECT_EQ(second.hits - first.hits, first.hits + first.misses);
    }
  }
}

// A pass asked for items it prepared earlier, however many items ago and in whatever order, gives
// each the display the engine gives it, from the key and reaching directives worked out when the
// item was prepared.
TEST(EntryDisplayEnricher, preparedItemsGiveTheDirectResultInAnyOrder) {
  struct Case {
    const char* name;
    Note note;
  };
  const Case cases[] = {{.name = "within the mask words", .note = shoppingNote()},
                        {.name = "past the mask words", .note = shoppingNotePastTheMaskWidth()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Entry>& entries = c.note.entries;
    std::vector<Entry> direct = entries;
    enrich(direct, c.note.directives, c.note.headings, settings());
    ASSERT_NE(displays(direct), displays(entries));
    const Program program = Program::fromDirectives(c.note.directives);
    std::vector<std::size_t> lineOrder(entries.size());
    for (std::size_t i = 0; i < lineOrder.size(); ++i) lineOrder[i] = i;
    const std::vector<std::size_t> reversed(lineOrder.rbegin(), lineOrder.rend());
    std::vector<std::size_t> shuffled = lineOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto& [order, displayOrder] :
         {std::pair{"line order", lineOrder}, {"reversed", reversed}, {"shuffled", shuffled}}) {
      SCOPED_TRACE(order);
      // A fresh memo: every item misses and reads its scope.
      Memo memo(64);
      MemoisedDisplayPass pass(program, PrefixMapping::defaultMapping(), false, memo);
      std::vector<MemoisedDisplayPass::PreparedItem> prepared;
      for (const Entry& e : entries) {
        const auto& blockName = e.blockName();
        prepared.push_back(pass.prepare(e.type, e.line, e.content,
                                        sectionHeadingIn(e, c.note.headings),
                                        blockName ? &*blockName : nullptr, e.compositeBlockInner));
      }
      for (const std::size_t i : displayOrder) {
        SCOPED_TRACE(testing::Message() << "line " << entries[i].line);
        EXPECT_EQ(std::optional<kf::Text>(pass.displayOf(prepared[i])),
                  std::optional<kf::Text>(direct[i].displayContent()));
      }
    }
  }
}

// Past the mask words, the directives' heading and block clauses are tested once per name and
// distinct clause, and only against the clauses whose folded text can occur in the name. Notes
// of many sections and blocks under many clauses, with names that match a clause only through
// case folding (ß and ss, ligatures, accented capitals) or not at all, must come out exactly as
// the engine run item by item gives them.
TEST(EntryDisplayEnricher, manyClausedDirectivesPastTheMaskWidthGiveTheDirectResult) {
  const std::vector<kf::Text> names = {
      u"Errands 13", u"errands 1", u"Hiring — week 15", u"HIRING — WEEK 15", u"Café notes",
      u"CAFÉ",       u"Straße",    u"STRASSE",          u"\uFB01le box",     u"FILE",
      u"Ideas 17",   u"ideas",     u"İstanbul",         u"Pending\r\nlist",  u"x"};
  const std::vector<kf::Text> clauses = {
      u"errands", u"Errands 13", u"— week",  u"café", u"strasse", u"ß",        u"file",
      u"ideas 1", u"istanbul",   u"nowhere", u"x",    u"ING —",   u"\r\nlist", u""};
  const std::vector<kf::Text> terms = {u"milk", u"bread", u"week", u"call", u"box",
                                       u"tea",  u"rice",  u"fig",  u"oil",  u"jam"};
  const std::vector<ItemType> types = {ItemType::task, ItemType::bullet, ItemType::quotation,
                                       ItemType::code, ItemType::heading};
  // Names that no clause reaches share one mask: sections under them, one after another, share
  // the subsets found for the previous section until a named section or a directive line.
  const std::vector<kf::Text> unreached = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday"};
  struct Case {
    uint32_t seed;
    int directiveCount;
    bool blockClauses;
    bool unreachedNames = false;
  };
  for (const Case& c :
       {Case{.seed = 1, .directiveCount = 129, .blockClauses = false},
        Case{.seed = 2, .directiveCount = 200, .blockClauses = true},
        Case{.seed = 3, .directiveCount = 400, .blockClauses = true},
        Case{.seed = 4, .directiveCount = 150, .blockClauses = true, .unreachedNames = true},
        Case{.seed = 5, .directiveCount = 300, .blockClauses = false, .unreachedNames = true}}) {
    SCOPED_TRACE(c.seed);
    std::mt19937 random(c.seed);
    const auto pick = [&random](const auto& list) -> const auto& {
      return list[random() % list.size()];
    };
    Note note;
    std::optional<kf::Text> heading;
    constexpr int64_t lineCount = 300;
    for (int64_t line = 0; line < lineCount; ++line) {
      const ItemType type = pick(types);
      const auto headingName = [&] {
        return c.unreachedNames && random() % 3 != 0 ? pick(unreached) : pick(names);
      };
      Entry e = entry(line, type,
                      type == ItemType::heading
                          ? headingName()
                          : pick(terms) + u" and " + pick(terms) + u" in " + pick(names));
      if (type == ItemType::heading) {
        heading = e.content;
      } else if (heading) {
        note.headings[line] = *heading;
      }
      if ((type == ItemType::quotation || type == ItemType::code) && random() % 3 != 0) {
        e.setBlockName(c.unreachedNames && random() % 2 == 0 ? pick(unreached) : pick(names));
      }
      note.entries.push_back(std::move(e));
    }
    for (int k = 0; k < c.directiveCount; ++k) {
      FindDirective d = replace(pick(terms), u"<" + kf::toUtf16(std::to_string(k)) + u">",
                                static_cast<int64_t>(random() % (lineCount + 20)));
      // Mostly claused, so that an unclaused directive for the same term rarely gets there
      // first and hides what the clauses decide.
      if (random() % 8 != 0) d.locationHeading = pick(clauses);
      if (c.blockClauses && random() % 3 == 0) d.locationBlockName = pick(clauses);
      if (random() % 5 == 0) d.targetType = pick(types);
      note.directives.push_back(std::move(d));
    }
    std::stable_sort(note.directives.begin(), note.directives.end(),
                     [](const auto& a, const auto& b) { return a.lineNumber < b.lineNumber; });
    ASSERT_GT(note.directives.size(), maxPreparedDirectives);

    std::vector<Entry> direct = note.entries;
    enrich(direct, note.directives, note.headings, settings());
    ASSERT_NE(displays(direct), displays(note.entries));
    Memo memo(4096);
    const Program program = Program::fromDirectives(note.directives);
    std::vector<Entry> memoised = note.entries;
    enrichWithMemo(memoised, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
    // The reference ignoring every clause differs: the clauses decide items here.
    std::vector<Entry> unclaused = note.entries;
    std::vector<FindDirective> withoutClauses = note.directives;
    for (FindDirective& d : withoutClauses) d.locationHeading = d.locationBlockName = std::nullopt;
    enrich(unclaused, withoutClauses, note.headings, settings());
    ASSERT_NE(displays(direct), displays(unclaused));
    for (std::size_t i = 0; i < direct.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(memoised[i].displayContent(), direct[i].displayContent());
    }
    // A pass asked out of line order (runs going down, then back up, then jumping) counts the
    // directive lines above each item afresh wherever it goes back.
    std::vector<Entry> shuffled = note.entries;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    enrichWithMemo(shuffled, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
    for (const Entry& e : shuffled) {
      SCOPED_TRACE(e.line);
      EXPECT_EQ(e.displayContent(), direct[static_cast<std::size_t>(e.line)].displayContent());
    }
  }
}

TEST(EntryDisplayEnricher, equalItemsShareAnEntryAcrossNotesButNotAcrossConfigurations) {
  Memo memo(64);
  const auto run = [&](int64_t line, const PrefixMapping& mapping, bool inlineFormattingDisabled) {
    std::vector<Entry> entries = {entry(line, ItemType::task, u"buy milk")};
    enrichWithMemo(entries, Program::fromDirectives({replace(u"milk", u"tea", 50)}), {}, mapping,
                   inlineFormattingDisabled, memo);
    return entries[0].displayContent();
  };
  EXPECT_EQ(run(1, PrefixMapping::defaultMapping(), false), u"buy tea");
  // Another note, another line: same content, type, directive list and configuration.
  EXPECT_EQ(run(7, PrefixMapping::defaultMapping(), false), u"buy tea");
  EXPECT_EQ(memo.statistics().hits, 1);
  EXPECT_EQ(memo.statistics().entryCount, 1U);

  PrefixMapping otherMapping = PrefixMapping::defaultMapping();
  otherMapping.setEscapeCharacter(std::nullopt);
  EXPECT_EQ(run(1, PrefixMapping::defaultMapping(), true), u"buy tea");
  EXPECT_EQ(run(1, otherMapping, false), u"buy tea");
  EXPECT_EQ(memo.statistics().hits, 1);
  EXPECT_EQ(memo.statistics().entryCount, 3U);
}

// The memo's key for a top-level task of `content` under `program`, as the memoised pass
// computes it; nothing when the program does not apply to tasks.
std::optional<Memo::Key> taskKeyOf(Memo& memo, const Program& program, const kf::Text& content) {
  const auto selection = Program::appliedFingerprint(
      *program.prepared, itemScope(ItemType::task, 1, std::nullopt, std::nullopt));
  if (!selection) return std::nullopt;
  return Memo::Key{.content = content,
                   .itemType = ItemType::task,
                   .appliedProgramToken = memo.appliedProgramToken(
                       selection->fingerprint, selection->mask, *program.prepared),
                   .configToken = memo.configToken(PrefixMapping::defaultMapping(), false)};
}

TEST(EntryDisplayEnricher, aHitAnswersWithTheMemoisedValue) {
  Memo memo(8);
  const Program program = Program::fromDirectives({replace(u"milk", u"tea", 50)});
  std::vector<Entry> entries = {entry(1, ItemType::task, u"buy milk")};
  enrichWithMemo(entries, program, {}, PrefixMapping::defaultMapping(), false, memo);
  ASSERT_EQ(memo.statistics().entryCount, 1U);
  // Overwrite the only entry through its key: the next pass must read it, not recompute.
  const std::optional<Memo::Key> found = taskKeyOf(memo, program, u"buy milk");
  ASSERT_TRUE(found.has_value());
  const Memo::Key& key = *found;
  memo.store(key, Memo::NoMatch{});
  ASSERT_EQ(memo.statistics().entryCount, 1U);

  std::vector<Entry> again = {entry(1, ItemType::task, u"buy milk")};
  enrichWithMemo(again, program, {}, PrefixMapping::defaultMapping(), false, memo);
  EXPECT_EQ(again[0].displayContent(), std::nullopt);
}

TEST(EntryDisplayEnricher, entriesHoldTheMemoisedTextItselfAndKeepItWhenTheMemoMovesOn) {
  Memo memo(8);
  const Program program = Program::fromDirectives({replace(u"milk", u"tea", 50)});
  std::vector<Entry> entries = {entry(1, ItemType::task, u"buy milk"),
                                entry(2, ItemType::task, u"buy milk")};
  enrichWithMemo(entries, program, {}, PrefixMapping::defaultMapping(), false, memo);
  ASSERT_EQ(entries[0].displayContent(), u"buy tea");
  // The hit on line 2 holds the very text the miss on line 1 stored.
  EXPECT_TRUE(entries[0].displayContent().sharesWith(entries[1].displayContent()));

  const std::optional<Memo::Key> found = taskKeyOf(memo, program, u"buy milk");
  ASSERT_TRUE(found.has_value());
  const Memo::Key& key = *found;
  const auto held = memo.lookupShared({.content = key.content,
                                       .itemType = key.itemType,
                                       .appliedProgramToken = key.appliedProgramToken,
                                       .configToken = key.configToken});
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(held->sharesWith(entries[0].displayContent()));

  // A new value for the key reaches later passes only; an emptied memo takes nothing away.
  memo.store(key, Memo::Display{.text = u"buy coffee"});
  std::vector<Entry> later = {entry(3, ItemType::task, u"buy milk")};
  enrichWithMemo(later, program, {}, PrefixMapping::defaultMapping(), false, memo);
  memo.clearEntries();
  EXPECT_EQ(later[0].displayContent(), u"buy coffee");
  EXPECT_EQ(entries[0].displayContent(), u"buy tea");
  EXPECT_EQ(entries[1].displayContent(), u"buy tea");
  EXPECT_EQ(**held, u"buy tea");
}

TEST(EntryDisplayEnricher, programsBeyondTheMaskAreMemoisedByTheWholeProgram) {
  Note note = shoppingNote();
  while (note.directives.size() < 129) {
    note.directives.push_back(
        replace(u"zz" + kf::toUtf16(std::to_string(note.directives.size())), u"x", 30));
  }
  std::vector<Entry> direct = note.entries;
  enrich(direct, note.directives, note.headings, settings());
  ASSERT_EQ(direct[1].displayContent(), u"get oat milk");

  const Program program = Program::fromDirectives(note.directives);
  ASSERT_TRUE(program.prepared.has_value());
  Memo memo(64);
  std::vector<Entry> viaMemo = note.entries;
  enrichWithMemo(viaMemo, program, note.headings, PrefixMapping::defaultMapping(), false, memo);
  EXPECT_EQ(viaMemo, direct);
  Entry single = note.entries[1];
  enrichEntryWithMemo(single, program, u"Shopping list", PrefixMapping::defaultMapping(), false,
                      memo);
  EXPECT_EQ(single, direct[1]);
  // The single entry is the pass's own first task again: one hit, nothing computed twice.
  const Memo::Statistics statistics = memo.statistics();
  EXPECT_EQ(statistics.hits, 1);
  EXPECT_EQ(statistics.misses, static_cast<int64_t>(statistics.entryCount));
  EXPECT_GT(statistics.entryCount, 0U);
}

TEST(EntryDisplayEnricher, concurrentPassesMatchTheSerialResult) {
  Note note = shoppingNote();
  // More distinct items than the memo holds, so threads also evict under one another.
  for (int64_t i = 0; i < 24; ++i) {
    note.entries.push_back(
        entry(11 + i, ItemType::task, u"buy milk no " + kf::toUtf16(std::to_string(i % 12))));
  }
  for (FindDirective& directive : note.directives) directive.lineNumber += 100;
  std::vector<Entry> serial = note.entries;
  enrich(serial, note.directives, note.headings, settings());

  Memo memo(8);
  const Program program = Program::fromDirectives(note.directives);
  constexpr int threadCount = 4;
  constexpr int rounds = 20;
  std::vector<std::vector<std::vector<Entry>>> results(threadCount);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < threadCount; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < rounds; ++round) {
          std::vector<Entry> entries = note.entries;
          enrichWithMemo(entries, program, note.headings, PrefixMapping::defaultMapping(),
                         /*inlineFormattingDisabled=*/(round % 5) == 4, memo);
          results[static_cast<std::size_t>(t)].push_back(std::move(entries));
        }
      });
    }
  }
  std::vector<Entry> serialDisabled = note.entries;
  enrich(serialDisabled, note.directives, note.headings,
         EngineSettings::engineBuilt(PrefixMapping::defaultMapping(), true));
  for (int t = 0; t < threadCount; ++t) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " round " << round);
      EXPECT_EQ(results[static_cast<std::size_t>(t)][static_cast<std::size_t>(round)],
                (round % 5) == 4 ? serialDisabled : serial);
    }
  }
  EXPECT_LE(memo.statistics().entryCount, 8U);
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
