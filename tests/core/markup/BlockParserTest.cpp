/*
 * Checks how parsed lines are grouped into blocks and ordinary items, how a cached grouping is
 * replayed, and how the resulting rows share their extras. Text goes through one shared parser
 * into BlockParser::process, whose result also serves as the reference for processCached. The
 * cache is filled by a first pass and replayed while the structure fingerprint matches; otherwise
 * a full pass runs again. Rows of one block hold the same extras box, so the ProcessedItem tests
 * check that changing one row leaves the other holders as they were.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"

namespace {

namespace markup = kestrow::markup;
using markup::BlockParser;
using markup::BlockStructureCache;
using markup::ItemType;
using markup::OptionalLine;
using markup::ParsedLine;
using markup::ProcessedItem;

// A callout "decision" on ";" besides the default prefixes.
std::shared_ptr<markup::MarkupParser> parser() {
  // Built on first use and then shared by the tests, which relies on parsing leaving no state
  // behind. EXPECT is used because a fatal ASSERT needs a function returning void.
  static const auto shared = [] {
    markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
    EXPECT_TRUE(mapping.setCalloutPrefix(u";", u"decision"));
    EXPECT_TRUE(mapping.setCalloutPrefix(u"?", u"question"));
    return markup::MarkupParser::create(mapping);
  }();
  return shared;
}

// The switch here governs the marks the parser puts on lines. BlockParser takes a switch of its
// own, so a test can set the two differently.
std::vector<ParsedLine> parse(const std::vector<kf::Text>& lines, bool blocksDisabled = false) {
  return parser()->parse(lines, {}, blocksDisabled);
}

// One item on one line: "<line> <type> [delim] [<group id>] [name=…] [hint=…] [callout=…]
// [esc] [indent=n] «content»".
std::string describe(const ProcessedItem& item) {
  // Optional parts are printed only when set, so an expected string without "hint=" or "callout="
  // also proves that the field is empty.
  std::string out = std::to_string(item.lineNumber) + " " + kf::toUtf8(markup::rawValue(item.type));
  if (item.isBlockDelimiter) out += " delim";
  if (item.blockGroupId()) out += " " + kf::toUtf8(*item.blockGroupId());
  // An item must be flagged as a block item exactly when it has a group id. The added text occurs
  // in no expected string, so a disagreement fails the comparison.
  if (item.isBlock != item.blockGroupId().has_value()) out += " (isBlock mismatch)";
  if (item.blockName()) out += " name=" + kf::toUtf8(*item.blockName());
  if (item.languageHint()) out += " hint=" + kf::toUtf8(*item.languageHint());
  if (item.calloutId()) out += " callout=" + kf::toUtf8(*item.calloutId());
  if (item.isEscaped) out += " esc";
  if (item.indentLevel != 0) out += " indent=" + std::to_string(item.indentLevel);
  // The quotation marks make leading and trailing spaces in the content visible.
  return out + " «" + kf::toUtf8(item.content) + "»";
}

std::vector<std::string> describeAll(const std::vector<ProcessedItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(describe(item));
  return out;
}

TEST(BlockParser, groupsLinesBetweenPairedDelimiters) {
  struct Case {
    const char* name;
    std::vector<kf::Text> lines;
    std::vector<std::string> expected;
  };
  // A delimiter carrying a hint or a name can open a block but not close one: "``swift", "x",
  // "``js" stays three plain lines. Blank lines are dropped from task and table blocks but kept in
  // code and footnote blocks. Four leading spaces become indent 2 on a bullet, while in code they
  // remain part of the content.
  const std::vector<Case> cases{
      {.name = "a hinted delimiter inside a code block is content; content follows the closer",
       .lines = {u"``swift", u"``python", u"print(1)", u"``"},
       .expected = {"0 code delim block-0-code hint=swift «»",
                    "3 code delim block-0-code hint=swift «»",
                    "1 code block-0-code hint=swift «``python»",
                    "2 code block-0-code hint=swift «print(1)»"}},
      {.name = "an opener on the last line stands for its trimmed text",
       .lines = {u"a", u"  ``  "},
       .expected = {"0 plainText «a»", "1 plainText «``»"}},
      {.name = "a hinted delimiter never closes",
       .lines = {u"``swift", u"x", u"``js"},
       .expected = {"0 plainText «``swift»", "1 plainText «x»", "2 plainText «``js»"}},
      {.name = "lines after an unclosed opener are read on their own",
       .lines = {u"``", u"+ task", u"``swift", u"y", u"``"},
       .expected = {"0 code delim block-0-code «»", "4 code delim block-0-code «»",
                    "1 code block-0-code «+ task»", "2 code block-0-code «``swift»",
                    "3 code block-0-code «y»"}},
      {.name = "a named task block drops blank lines and trims",
       .lines = {u"++ Groceries", u"milk", u"   ", u"  eggs", u"++"},
       .expected = {"0 task delim block-0-task name=Groceries «Groceries»",
                    "4 task delim block-0-task name=Groceries «»",
                    "1 task block-0-task name=Groceries «milk»",
                    "3 task block-0-task name=Groceries «eggs»"}},
      {.name = "a named opener never closes a block",
       .lines = {u"++ A", u"++ B", u"++"},
       .expected = {"0 task delim block-0-task name=A «A»", "2 task delim block-0-task name=A «»",
                    "1 task block-0-task name=A «++ B»"}},
      {.name = "bullet content keeps its indent, code content its spaces",
       .lines = {u"**", u"one", u"    two", u"**", u"``", u"    code", u"", u"``"},
       .expected = {"0 bullet delim block-0-bullet «»", "3 bullet delim block-0-bullet «»",
                    "1 bullet block-0-bullet «one»", "2 bullet block-0-bullet indent=2 «two»",
                    "4 code delim block-4-code «»", "7 code delim block-4-code «»",
                    "5 code block-4-code «    code»", "6 code block-4-code «»"}},
      {.name = "a literal block is escaped on its delimiters only",
       .lines = {u"\\\\", u"+ not a task", u"\\\\"},
       .expected = {"0 escape delim block-0-escape esc «»", "2 escape delim block-0-escape esc «»",
                    "1 escape block-0-escape «+ not a task»"}},
      {.name = "a multi-paragraph footnote keeps its blank lines",
       .lines = {u"^^", u"first", u"", u"second", u"^^"},
       .expected = {"0 footnote-definition delim block-0-footnote-definition «»",
                    "4 footnote-definition delim block-0-footnote-definition «»",
                    "1 footnote-definition block-0-footnote-definition «first»",
                    "2 footnote-definition block-0-footnote-definition «»",
                    "3 footnote-definition block-0-footnote-definition «second»"}},
      {.name = "a callout closes only on its own id",
       .lines = {u";;", u"??", u"text", u";;", u"??"},
       .expected = {"0 callout delim block-0-callout callout=decision «»",
                    "3 callout delim block-0-callout callout=decision «»",
                    "1 callout block-0-callout callout=decision «??»",
                    "2 callout block-0-callout callout=decision «text»", "4 plainText «??»"}},
      {.name = "table content is trimmed, blank lines dropped",
       .lines = {u"&&csv", u" a,b ", u"", u"&&"},
       .expected = {"0 table delim block-0-table hint=csv «»",
                    "3 table delim block-0-table hint=csv «»",
                    "1 table block-0-table hint=csv «a,b»"}},
      {.name = "empty and ordinary lines each yield an item",
       .lines = {u"", u"# Title", u""},
       .expected = {"0 plainText «»", "1 heading «Title»", "2 plainText «»"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = parse(c.lines);
    EXPECT_EQ(describeAll(BlockParser::process(lines, {}, false)), c.expected);
    // Declared inside the loop so that each case starts with an empty cache: the first cached call
    // does the full pass and the second one replays it.
    BlockStructureCache cache;
    EXPECT_EQ(describeAll(BlockParser::processCached(lines, {}, false, cache)), c.expected);
    EXPECT_EQ(describeAll(BlockParser::processCached(lines, {}, false, cache)), c.expected);
  }
}

TEST(BlockParser, blockItemsDropLineOnlyFieldsAndOrdinaryItemsKeepThem) {
  // The same text stands once inside a task block and once after it, so the two readings can be
  // compared directly.
  const auto lines = parse({u"++", u"- done @ Work", u"++", u"- done @ Work"});
  const auto items = BlockParser::process(lines, {}, false);
  ASSERT_EQ(items.size(), 4U);
  const ProcessedItem& inBlock = items[2];
  // Inside the block the prefix "- " and the "@ Work" part remain plain content, and the block's
  // type replaces the one the line would have on its own.
  EXPECT_EQ(inBlock.content, u"- done @ Work");
  EXPECT_EQ(inBlock.type, ItemType::task);
  EXPECT_FALSE(inBlock.completionTarget || inBlock.scopeLocation() || inBlock.moveDestination());
  EXPECT_EQ(inBlock.directiveScope, markup::DirectiveScope::item);
  // An ordinary line passes through unchanged, so it equals the item made directly from it.
  EXPECT_EQ(items[3], ProcessedItem::fromLine(lines[3]));
  EXPECT_EQ(items[3].type, ItemType::completion);
  EXPECT_TRUE(items[3].scopeLocation().has_value());
  // Grouping leaves sentinels and directive lines unset; they are put on rows through
  // withInlineSentinels, withResolution and setResolution.
  for (const auto& item : items) {
    EXPECT_TRUE(item.inlineSentinels().empty());
    EXPECT_FALSE(item.foldedWords || item.removedByLine() || item.completedByLine());
  }
}

TEST(BlockParser, markedLinesAreOrdinaryItemsWhenBlocksAreDisabled) {
  // Lines parsed with blocks on still carry their marks; the switch alone must decide.
  const auto lines = parse({u"``swift", u"x", u"``", u"++ Named", u"++"});
  // With blocks off there is one item per line in source order and no group id. The hint and the
  // text "Named" survive, but no longer spread to other rows.
  const std::vector<std::string> expected{"0 code hint=swift «»", "1 plainText «x»", "2 code «»",
                                          "3 task «Named»", "4 task «»"};
  // Without a marked line here, the test would pass without exercising the switch.
  ASSERT_TRUE(lines[0].isBlockDelimiter);
  EXPECT_EQ(describeAll(BlockParser::process(lines, {}, true)), expected);
  BlockStructureCache cache;
  EXPECT_EQ(describeAll(BlockParser::processCached(lines, {}, true, cache)), expected);
  EXPECT_EQ(describeAll(BlockParser::processCached(lines, {}, true, cache)), expected);
}

// Zero lines are given both to a fresh cache and to one already used, so neither path may rely on
// a first line or a first role.
TEST(BlockParser, emptyInputYieldsNothing) {
  BlockStructureCache cache;
  EXPECT_TRUE(BlockParser::process({}, {}, false).empty());
  EXPECT_TRUE(BlockParser::processCached({}, {}, false, cache).empty());
  EXPECT_TRUE(BlockParser::processCached({}, {}, false, cache).empty());
}

TEST(BlockParser, keepsRawContentForExactlySevenTypes) {
  const markup::ItemTypeSet keeping{
      ItemType::highlight,          ItemType::quotation, ItemType::code,  ItemType::comment,
      ItemType::footnoteDefinition, ItemType::callout,   ItemType::escape};
  // Walks through the full list of types, so a type added later is expected to answer false until
  // it is listed above. Table is one that answers false, which fits its content being trimmed.
  for (ItemType type : markup::allItemTypes()) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(type)));
    EXPECT_EQ(BlockParser::keepsRawContent(type), keeping.contains(type));
  }
}

TEST(BlockStructureCache, replaysWhileTheStructureHoldsAndReflectsTheNewText) {
  std::vector<kf::Text> text{u"# Notes", u"``swift", u"let a = 1", u"``", u"+ task"};
  BlockStructureCache cache;
  (void)BlockParser::processCached(parse(text), {}, false, cache);
  // Kept to show below that a replay does not alter the cache.
  const BlockStructureCache afterFullPass = cache;
  // The cache holds one role per source line; this also guards the index used further down.
  ASSERT_EQ(cache.lineRoles.size(), text.size());

  text[2] = u"let a = 2";
  text[4] = u"+ other task";
  const auto edited = parse(text);
  const auto replayed = BlockParser::processCached(edited, {}, false, cache);
  // Roles hold the structure while the content comes from the lines passed in, so the replay must
  // show "let a = 2".
  EXPECT_EQ(replayed, BlockParser::process(edited, {}, false));
  EXPECT_EQ(cache, afterFullPass);

  // A doctored role shows that the second call really replayed rather than paired again.
  auto doctored = cache;
  auto& role = std::get<BlockStructureCache::LineRole::BlockContent>(doctored.lineRoles[2].role);
  role.block.groupId = u"doctored";
  // The fingerprint in the altered copy is untouched, so the call still replays.
  const auto fromRoles = BlockParser::processCached(edited, {}, false, doctored);
  EXPECT_EQ(fromRoles[3].blockGroupId(), kf::Text(u"doctored"));
}

TEST(BlockStructureCache, structuralChangesRunAFullPass) {
  const std::vector<kf::Text> base{u"``swift", u"x", u"``", u";; Plan", u"y", u";;", u"+ t"};
  struct Case {
    const char* name;
    std::vector<kf::Text> lines;
    markup::ItemTypeSet locked;
    bool blocksDisabled = false;
  };
  // Works on a copy of the base, so a row differs from it in exactly one line.
  const auto with = [&](std::size_t index, kf::Text line) {
    auto lines = base;
    lines[index] = std::move(line);
    return lines;
  };
  auto longer = base;
  longer.push_back(u"");
  // Each row changes one thing the fingerprint must cover. No line of the base is of type math,
  // yet locking that type has to change the fingerprint: the locked set counts in itself, not
  // merely through its effect on these lines.
  const std::vector<Case> cases{
      {.name = "delimiter hint", .lines = with(0, u"``js")},
      {.name = "callout id", .lines = with(3, u"?? Plan")},
      {.name = "block name", .lines = with(3, u";; Plans")},
      {.name = "ordinary line's type", .lines = with(6, u"* t")},
      {.name = "content line's type", .lines = with(1, u"+ x")},
      {.name = "line count", .lines = longer},
      {.name = "blocks disabled", .lines = base, .blocksDisabled = true},
      {.name = "locked types", .lines = base, .locked = {ItemType::math}},
  };
  BlockStructureCache original;
  (void)BlockParser::processCached(parse(base), {}, false, original);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parser receives the blocks switch but no locked types; those reach only the block pass.
    const auto lines = parse(c.lines, c.blocksDisabled);
    // The fingerprint decides whether roles are replayed, so an unchanged value here would let an
    // outdated grouping through.
    EXPECT_NE(BlockParser::structureFingerprint(lines, c.locked, c.blocksDisabled),
              original.fingerprint);
    // A copy per row, so every call meets the cache of the base and not one refreshed by the row
    // before.
    BlockStructureCache cache = original;
    EXPECT_EQ(BlockParser::processCached(lines, c.locked, c.blocksDisabled, cache),
              BlockParser::process(lines, c.locked, c.blocksDisabled));
  }
  // Text that pairing never looks at leaves the fingerprint alone.
  EXPECT_EQ(BlockParser::structureFingerprint(parse(with(4, u"changed")), {}, false),
            original.fingerprint);
}

// An accented letter as one code point or as a letter plus a combining mark is canonically
// equivalent in Unicode, but the stored text differs. The name shown must come from the current
// lines, not from the spelling held in the cache.
TEST(BlockStructureCache, namesRetypedInAnotherNormalFormReplayTheNewSpelling) {
  BlockStructureCache cache;
  const auto composed = parse({u"++ Caf\u00e9", u"x", u"++"});
  (void)BlockParser::processCached(composed, {}, false, cache);
  const auto decomposed = parse({u"++ Cafe\u0301", u"x", u"++"});
  const auto items = BlockParser::processCached(decomposed, {}, false, cache);
  EXPECT_EQ(items, BlockParser::process(decomposed, {}, false));
  EXPECT_EQ(items[0].blockName(), kf::Text(u"Cafe\u0301"));
}

TEST(BlockStructureCache, renumberedLinesDoNotReplayStaleGroupIds) {
  BlockStructureCache cache;
  const auto lines = parse({u"``", u"x", u"``"});
  (void)BlockParser::processCached(lines, {}, false, cache);
  std::vector<ParsedLine> shifted;
  // Text, types and positions in the vector stay the same; only the line numbers move by 10.
  for (const auto& line : lines) shifted.push_back(line.withLineNumber(line.lineNumber + 10));
  const auto items = BlockParser::processCached(shifted, {}, false, cache);
  EXPECT_EQ(items, BlockParser::process(shifted, {}, false));
  EXPECT_EQ(items[0].blockGroupId(), kf::Text(u"block-10-code"));
}

// The piecewise check answers as comparing with the made id does, for the ids of neighbouring
// lines and kinds and for ids cut short or run on.
TEST(BlockParser, isBlockGroupIdAgreesWithTheMadeId) {
  // Several ids would match if the number were parsed loosely. "012", "+12" and "-0" read as valid
  // numbers but are not spelled as a made id is. 18446744073709551628 is 2^64 + 12, which wraps to
  // 12 in 64 bits, and 92233720368547758070 exceeds 64 bits altogether. The remaining ones change
  // or cut short the prefix, the separator or the type.
  const std::vector<kf::Text> ids = {BlockParser::blockGroupId(12, ItemType::code),
                                     BlockParser::blockGroupId(1, ItemType::code),
                                     BlockParser::blockGroupId(120, ItemType::code),
                                     BlockParser::blockGroupId(0, ItemType::quotation),
                                     BlockParser::blockGroupId(-3, ItemType::code),
                                     BlockParser::blockGroupId(12, ItemType::quotation),
                                     u"block-12-",
                                     u"block-12",
                                     u"block-",
                                     u"block-12-codex",
                                     u"block-012-code",
                                     u"clock-12-code",
                                     u"",
                                     u"block-9223372036854775807-code",
                                     BlockParser::blockGroupId(INT64_MIN, ItemType::code),
                                     u"block-00-code",
                                     u"block--0-code",
                                     u"block-+12-code",
                                     u"block--12-code",
                                     u"block-18446744073709551628-code",
                                     u"block-92233720368547758070-code",
                                     u"block-12--code",
                                     u"block-12code"};
  // INT64_MIN is included because its magnitude does not fit in int64_t, so negating it to compare
  // digits would overflow.
  const std::vector<int64_t> lines = {0, 1, 12, 120, -3, -12, INT64_MAX, INT64_MIN};
  for (const kf::Text& id : ids) {
    for (const int64_t line : lines) {
      for (const ItemType type : {ItemType::code, ItemType::quotation}) {
        SCOPED_TRACE(kf::toUtf8(id) + " " + std::to_string(line));
        // The expected answer comes from building the id and comparing, so wrong acceptance and
        // wrong refusal both fail. With 23 ids, 8 lines and 2 types this makes 368 checks.
        EXPECT_EQ(BlockParser::isBlockGroupId(id, line, type),
                  id == BlockParser::blockGroupId(line, type));
      }
    }
  }
}

TEST(ProcessedItem, resolutionSentinelsAndGroupAreReplacedOnACopy) {
  const auto lines = parse({u"``swift", u"let x^", u"``"});
  const auto blockItems = BlockParser::process(lines, {}, false);
  ASSERT_EQ(blockItems.size(), 3U);
  // Has no extras at all, whereas the block row beside it in the loop shares a box with its block.
  // Both starting points must behave alike.
  const ProcessedItem plain{.type = ItemType::task, .content = u"x^", .lineNumber = 3};
  for (const ProcessedItem& item : {plain, blockItems[2]}) {
    SCOPED_TRACE(kf::toUtf8(item.content));
    const auto resolved = item.withResolution(7, std::nullopt);
    EXPECT_EQ(resolved.removedByLine(), 7);
    // Clearing both lines must restore equality with the starting row, so no trace of the
    // resolution may remain.
    EXPECT_EQ(resolved.withResolution(std::nullopt, std::nullopt), item);
    const auto withSentinels = item.withInlineSentinels({{.charOffset = 1}});
    ASSERT_EQ(withSentinels.inlineSentinels().size(), 1U);
    EXPECT_NE(withSentinels, item);
    // The other extras stay as they were, and taking the sentinels away gives the row back.
    EXPECT_EQ(withSentinels.blockName(), item.blockName());
    EXPECT_EQ(withSentinels.languageHint(), item.languageHint());
    EXPECT_EQ(withSentinels.withInlineSentinels({}), item);
    EXPECT_EQ(item.withInlineSentinels({}), item);
    // The directive lines and the other extras are written apart: either leaves the other.
    EXPECT_EQ(resolved.blockName(), item.blockName());
    EXPECT_EQ(resolved.languageHint(), item.languageHint());
    // Lines and sentinels are now both set. Taking away either one must give exactly the row that
    // had only the other, whichever was added first.
    const auto both = resolved.withInlineSentinels({{.charOffset = 1}});
    EXPECT_EQ(both.removedByLine(), 7);
    EXPECT_EQ(both.inlineSentinels(), withSentinels.inlineSentinels());
    EXPECT_EQ(both.withResolution(std::nullopt, std::nullopt), withSentinels);
    EXPECT_EQ(both.withInlineSentinels({}), resolved);
    EXPECT_EQ(both.blockGroupId(), item.blockGroupId());
    // A group is written apart from the other extras, and the former one gives the row back.
    ProcessedItem regrouped = both;
    // The setter changes the row in place. Since regrouped began as a copy of both, both must keep
    // its former group, which is checked below.
    regrouped.setBlockGroupId(kf::Text(u"block-9-code"));
    EXPECT_EQ(regrouped.blockGroupId(), kf::Text(u"block-9-code"));
    EXPECT_EQ(regrouped.removedByLine(), 7);
    EXPECT_EQ(regrouped.inlineSentinels(), withSentinels.inlineSentinels());
    EXPECT_EQ(regrouped.languageHint(), item.languageHint());
    EXPECT_EQ(both.blockGroupId(), item.blockGroupId());
    // For the plain row the former group is nullopt, so this also covers removing a group while
    // other extras remain.
    regrouped.setBlockGroupId(item.blockGroupId());
    EXPECT_EQ(regrouped, both);
  }
  // When nothing is left to store, the row must hold no box rather than an empty one.
  EXPECT_FALSE(plain.withInlineSentinels({}).extras.has_value());
  EXPECT_FALSE(plain.withResolution(7, 8).withResolution(std::nullopt, std::nullopt).extras);
  ProcessedItem grouped = plain;
  grouped.setBlockGroupId(kf::Text(u"block-1-task"));
  grouped.setBlockGroupId(std::nullopt);
  EXPECT_FALSE(grouped.extras.has_value());
  // A row given its block's group again keeps sharing the block's extras.
  ProcessedItem same = blockItems[2];
  // The text equals the group the row already has, so the setter must notice that nothing changes;
  // writing anyway would split the row from its block's box.
  same.setBlockGroupId(kf::Text(*blockItems[0].blockGroupId()));
  EXPECT_TRUE(same.extras.sharesWith(blockItems[0].extras));
  // The rows of the block share its extras: a row given lines leaves the others without.
  const auto stamped = blockItems[1].withResolution(std::nullopt, 8);
  EXPECT_EQ(stamped.completedByLine(), 8);
  EXPECT_EQ(stamped.languageHint(), blockItems[0].languageHint());
  for (const ProcessedItem& row : blockItems) {
    EXPECT_FALSE(row.removedByLine() || row.completedByLine());
  }
}

// The row with a box of its own holding equal extras: it shares nothing with `row`.
ProcessedItem detached(const ProcessedItem& row) {
  ProcessedItem copy = row;
  // Copying the row alone would share the box. Constructing Extras from the contents makes a new
  // one, and the check keeps a row without extras without them.
  if (row.extras) copy.extras = ProcessedItem::Extras(*row.extras);
  return copy;
}

// A row whose directive lines move (every row below an edit that moved lines) may have its box
// written where it lies; whoever else holds the box keeps the lines it had.
TEST(ProcessedItem, directiveLinesWrittenWhereTheyLieReachNoOtherHolder) {
  const auto blockItems = BlockParser::process(parse({u"``swift", u"let x^", u"``"}), {}, false);
  ASSERT_EQ(blockItems.size(), 3U);
  const ProcessedItem plain{.type = ItemType::task, .content = u"x^", .lineNumber = 3};
  const ProcessedItem sentinels = plain.withInlineSentinels({{.charOffset = 1}});
  struct Case {
    const char* name;
    ProcessedItem row;
    // A copy of the row holds its box beside it.
    bool copyHoldsIt;
  };
  // The rows cover the ways a box can be held: by one row alone, by a row and its copy, and by the
  // rows of a block. The row taken straight from the block is not detached, because sharing is its
  // point.
  std::vector<Case> cases = {
      {"plain row with lines, alone", detached(plain.withResolution(4, std::nullopt)), false},
      {"row with sentinels and lines, alone", detached(sentinels.withResolution(4, 9)), false},
      {"row with sentinels and lines, copy beside", detached(sentinels.withResolution(4, 9)), true},
      {"block row, the block's box", blockItems[1], false},
      {"block row with lines, alone", detached(blockItems[1].withResolution(std::nullopt, 6)),
       false},
      {"block row with lines, copy beside", detached(blockItems[1].withResolution(std::nullopt, 6)),
       true},
  };
  // Applied in turn to the same row: set one line, set both, keep only the second, repeat the same
  // values, switch sides, clear both, and set both again. The repeat covers a write that changes
  // nothing, and the last step starts from a row whose lines were just cleared.
  const std::vector<std::pair<OptionalLine, OptionalLine>> moves = {{5, std::nullopt},
                                                                    {6, 10},
                                                                    {std::nullopt, 11},
                                                                    {std::nullopt, 11},
                                                                    {7, std::nullopt},
                                                                    {std::nullopt, std::nullopt},
                                                                    {8, 12}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Detached so that this snapshot does not count as another holder of the box, which would
    // spoil the cases meant to be alone.
    const ProcessedItem before = detached(c.row);
    // Moved rather than copied, since the table entry would otherwise go on holding the box beside
    // the row.
    ProcessedItem row = std::move(c.row);
    std::optional<ProcessedItem> holder;
    // A plain copy, which shares the box with the row on purpose.
    if (c.copyHoldsIt) holder = row;
    for (const auto& [removedBy, completedBy] : moves) {
      row.setResolution(removedBy, completedBy);
      // Equal to the row given the lines on a copy: the other extras stay, and a row left with
      // no extras at all holds none.
      EXPECT_EQ(row, before.withResolution(removedBy, completedBy));
      // Checked apart from equality, so that an empty box left behind is noticed.
      EXPECT_EQ(row.extras.has_value(),
                before.withResolution(removedBy, completedBy).extras.has_value());
    }
    if (holder) {
      // After seven moves on the row, the copy must still show the lines it had at the start.
      EXPECT_EQ(*holder, before);
    }
  }
  // The block's rows still share its box, without lines.
  for (std::size_t i = 0; i < blockItems.size(); ++i) {
    EXPECT_FALSE(blockItems[i].removedByLine() || blockItems[i].completedByLine()) << i;
    EXPECT_TRUE(blockItems[i].extras.sharesWith(blockItems[0].extras)) << i;
  }
}

TEST(BlockParser, theRowsOfABlockShareItsTexts) {
  // Two blocks with the same hint, so that sharing within a block can be told apart from equality
  // between blocks.
  const auto lines = parse({u"``swift", u"a", u"b", u"``", u"``swift", u"c", u"``"});
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "plain");
    BlockStructureCache cache;
    // The cache is fresh here, so this is the pass that fills it and not a replay.
    const auto items = cached ? BlockParser::processCached(lines, {}, false, cache)
                              : BlockParser::process(lines, {}, false);
    ASSERT_EQ(items.size(), 7U);
    EXPECT_EQ(items[1].languageHint(), u"swift");
    // Rows 0 to 3 are the first block: opener, closer, then two content rows. The second block
    // starts at row 4.
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_TRUE(items[i].extras.sharesWith(items[0].extras));
      EXPECT_TRUE(items[i].blockGroupId().sharesWith(items[0].blockGroupId()));
    }
    // The ids differ, block-0-code and block-4-code, so their texts cannot be one and the same.
    EXPECT_FALSE(items[4].blockGroupId().sharesWith(items[0].blockGroupId()));
    // Only equality is required between the blocks; whether they share the hint text is left open.
    EXPECT_EQ(items[5].languageHint(), items[1].languageHint());
  }
}

}  // namespace
