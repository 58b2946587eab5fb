/*
 * Builds document trees from small texts, hand-made items, corpus notes and generated notes, then
 * checks the nodes, identifiers, ranges and section data read back from them. Most tests give a
 * text to the build helper and walk the resulting children; the unbalanced-block test hands the
 * builder ready-made items instead, and the flat-item tests call the partial rebuild with its own
 * lines, offset and allocator. Lines count from zero and a range ends at the start of the line
 * after its last one. Later tests build one note along two routes, or compare shared contents with
 * contents read alone, so neither shortcut may change the result.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/formatting/InlineFormatter.h"
#include "core/markup/BlockParser.h"
#include "platform/base/Fs.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Lines.h"
#include "tests/support/CorpusNotes.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using markup::ItemType;
using markup::ProcessedItem;
using testing::build;
using testing::defaultBuilder;

std::vector<int64_t> startLines(const DocumentNode& document) {
  std::vector<int64_t> lines;
  for (const Node& node : document.children()) lines.push_back(node.startLine());
  return lines;
}

// Whatever way the builder reads a text without spans into runs (plain texts skip the parse),
// the runs are the formatter's parse of it, for every type, with or without inline spans.
TEST(DocumentBuilder, readsTextsWithoutSpansAsTheFormatterParsesThem) {
  // The list mixes texts with no markup at all with ones that only look plain: surrounding spaces,
  // a backslash, an unpaired marker, a tab and characters outside the basic plane. Each is a way
  // in which skipping the parse could give other runs than the parse itself.
  const kf::Text texts[] = {u"",
                            u"plain words",
                            u"  spaced  ",
                            u"a *b* c",
                            u"`code` tail",
                            u"back\\slash",
                            u"**",
                            u"\u00e9 \U0001f44d\U0001f3fd",
                            u"x\ty"};
  for (const ItemType type :
       {ItemType::plainText, ItemType::task, ItemType::heading, ItemType::code, ItemType::math}) {
    for (const kf::Text& text : texts) {
      SCOPED_TRACE(kf::toUtf8(markup::rawValue(type)) + " " + kf::toUtf8(text));
      const formatting::InlineContent content = defaultBuilder().inlineContent(type, text);
      EXPECT_EQ(content.rawText, text);
      EXPECT_EQ(content.segmentView(), formatting::InlineContent::segmentsFromSpans(
                                           formatting::InlineFormatter::parseUncached(text)));
    }
  }
}

// A text always has one line more than it has line breaks, so the empty text counts one trailing
// blank line and "a\n\n" counts two. The allocator still stands at 1 after the empty text: a line
// without a node uses up no identifier.
TEST(DocumentBuilder, makesNoNodesForEmptyLines) {
  const auto empty = build(u"");
  EXPECT_TRUE(empty->children().empty());
  EXPECT_TRUE(empty->sectionIndex().entries.empty());
  EXPECT_TRUE(empty->sectionMetadata().empty());
  EXPECT_EQ(empty->trailingBlankLines(), 1);
  EXPECT_EQ(empty->allocator().next(), 1u);

  const auto one = build(u"a\n\n");
  ASSERT_EQ(one->children().size(), 1u);
  EXPECT_EQ(one->children()[0].startLine(), 0);
  EXPECT_EQ(one->trailingBlankLines(), 2);

  const auto gaps = build(u"\n  \n+ a\n\t\n\n+ b\n");
  EXPECT_EQ(startLines(*gaps), (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(gaps->trailingBlankLines(), 1);
}

// Identifiers start at 1 and follow the lines. In the block the opener's line gives the block
// identifier 1 and the inner item gets 2; the allocator then stands at 4, not 3, because the
// closing delimiter takes one as well, though no node in the tree shows it.
TEST(DocumentBuilder, numbersNodesInLineOrderWithDelimitersTakingIdentifiers) {
  const auto items = build(u"+ a\n+ b\n+ c");
  std::vector<uint64_t> ids;
  for (const Node& node : items->children()) ids.push_back(node.id().raw);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(items->allocator().next(), 4u);

  const auto block = build(u"``\nlet x\n``");
  ASSERT_EQ(block->children().size(), 1u);
  const BlockNode* code = block->children()[0].block();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->id().raw, 1u);
  ASSERT_EQ(code->innerItems().size(), 1u);
  EXPECT_EQ(code->innerItems()[0]->id().raw, 2u);
  EXPECT_EQ(code->innerItems()[0]->parentBlockId(), NodeID{1});
  EXPECT_EQ(block->allocator().next(), 4u);
}

TEST(DocumentBuilder, givesBlocksTheirDelimitersAndRange) {
  const auto document = build(u"# Notes\n\n+ first\n``swift\nlet x = 1\n\nprint(x)\n``\n+ after");
  ASSERT_EQ(document->children().size(), 4u);
  const BlockNode* code = document->children()[2].block();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->openDelimiter(), (SourcePosition{3, 0}));
  EXPECT_EQ(code->closeDelimiter(), (SourcePosition{7, 0}));
  EXPECT_EQ(code->range(), (SourceRange{{3, 0}, {8, 0}}));
  EXPECT_EQ(code->languageHint(), u"swift");
  EXPECT_EQ(code->groupId(), u"block-3-code");
  // A code block keeps its blank line as an item; the items follow their lines.
  ASSERT_EQ(code->innerItems().size(), 3u);
  EXPECT_EQ(code->innerItems()[1]->content().rawText, u"");
  EXPECT_EQ(code->innerItems()[2]->range(), SourceRange::wholeLine(6));
  EXPECT_EQ(code->innerItems()[2]->parentBlockLanguageHint(), u"swift");
  EXPECT_EQ(code->innerItems()[2]->cachedSectionHeading(), u"Notes");
  // The language belongs to the block: an inner item reaches it through its parent-block field,
  // while its own hint stays empty.
  EXPECT_EQ(code->innerItems()[2]->ownLanguageHint(), std::nullopt);

  // Here the closing delimiter is the last line of the text, with no line break after it. The
  // range still ends at {7, 0}, a line the text does not have, so code that uses a range's end as
  // a line index must check it against the line count.
  const auto closed = build(u"a\nb\nc\n``\nx\ny\n``");
  const BlockNode* block = closed->children().back().block();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->range(), (SourceRange{{3, 0}, {7, 0}}));
  EXPECT_EQ(block->closeDelimiter(), (SourcePosition{6, 0}));
}

// Opener and closer are the same kind of item; nothing in it says which one it is. The builder
// decides by order and group: a delimiter whose group is open closes that block, and otherwise it
// opens a new one.
ProcessedItem delimiter(int64_t line, const char16_t* group) {
  return {.type = ItemType::code,
          .isBlock = true,
          .isBlockDelimiter = true,
          .lineNumber = line,
          .extras = ProcessedItem::boxedExtras({.blockGroupId = kf::Text(group)})};
}

// Belongs to a block only through its group identifier, which must equal that of the open
// delimiter for the item to become an inner item.
ProcessedItem member(int64_t line, const char16_t* group, const char16_t* text) {
  return {.type = ItemType::code,
          .isBlock = true,
          .content = text,
          .lineNumber = line,
          .extras = ProcessedItem::boxedExtras({.blockGroupId = kf::Text(group)})};
}

// Carries no group, which is what makes it end an open block in the cases below.
ProcessedItem plain(int64_t line, const char16_t* text) {
  return {.type = ItemType::plainText, .content = text, .lineNumber = line};
}

// Hands the builder item lists with missing closers or openers, made by hand to control exactly
// which delimiters are present. A block without a closer ends after its last member, or after its
// opener if it has none, and every item still reaches the tree.
TEST(DocumentBuilder, endsBlocksThatTheItemsLeaveUnbalanced) {
  // The nodes come from the items; these twelve lines give the length of the document. The
  // trailing count is twelve less the end of the last node: 12 - 10 = 2 in the first case, 12 - 5
  // = 7 in the second.
  std::vector<kf::TextView> lines(12, u"x");
  struct Case {
    const char* name;
    std::vector<ProcessedItem> items;
    std::vector<SourceRange> ranges;  // of the top-level nodes
    int64_t trailing;
  };
  const std::vector<Case> cases{
      {.name = "unclosed with items",
       .items = {delimiter(4, u"g"), member(5, u"g", u"a"), member(9, u"g", u"b")},
       .ranges = {{{4, 0}, {10, 0}}},
       .trailing = 2},
      {.name = "unclosed and empty",
       .items = {delimiter(4, u"g")},
       .ranges = {{{4, 0}, {5, 0}}},
       .trailing = 7},
      {.name = "another group's delimiter opens its own block",
       .items = {delimiter(0, u"g"), member(1, u"g", u"a"), delimiter(2, u"h"), delimiter(3, u"h")},
       .ranges = {{{0, 0}, {2, 0}}, {{2, 0}, {4, 0}}},
       .trailing = 8},
      {.name = "an item without group ends the block",
       .items = {delimiter(0, u"g"), plain(1, u"p"), member(2, u"g", u"orphan")},
       .ranges = {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{2, 0}, {3, 0}}},
       .trailing = 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document =
        defaultBuilder().build(std::span<const kf::TextView>(lines), c.items, DocumentID{u"t"});
    std::vector<SourceRange> ranges;
    for (const Node& node : document->children()) ranges.push_back(node.range());
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(document->trailingBlankLines(), c.trailing);
  }
  // The member whose opener is missing stands at top level without parent-block fields.
  const auto orphaned = defaultBuilder().build(std::span<const kf::TextView>(lines), cases[3].items,
                                               DocumentID{u"t"});
  const ItemNode* orphan = orphaned->children()[2].item();
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->parentBlockId(), std::nullopt);
  // The block cut short by the plain item records no closing position, so a reader of the tree
  // must check for one before using it.
  EXPECT_EQ(orphaned->children()[0].block()->closeDelimiter(), std::nullopt);
}

TEST(DocumentBuilder, recordsSectionsAndTheirHeadings) {
  const auto document = build(u"+ before\n# One\n+ a\n++\n# inside\n++\n+ b\n~\n+ c\n## Two\n+ d");
  const auto& entries = document->sectionIndex().entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (SectionIndex::Entry{.line = 1,
                                             .kind = SectionIndex::Entry::Kind::heading,
                                             .nodeID = document->children()[1].id(),
                                             .text = u"One"}));
  EXPECT_EQ(entries[1].kind, SectionIndex::Entry::Kind::sectionBreak);
  EXPECT_EQ(entries[1].text, std::nullopt);
  EXPECT_EQ(entries[2].line, 9);

  struct Case {
    int64_t line;
    std::optional<kf::Text> heading;
    std::optional<int64_t> headingLine;
  };
  const std::vector<Case> cases{{0, std::nullopt, std::nullopt},
                                {1, u"One", 1},
                                {2, u"One", 1},
                                {4, u"One", 1},  // inside the block
                                {6, u"One", 1},  // the heading in the block changes nothing
                                {7, std::nullopt, std::nullopt},
                                {8, std::nullopt, std::nullopt},
                                {9, u"Two", 9},
                                {10, u"Two", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ItemNode* item = nullptr;
    document->forEachItem([&](ItemNode& node) {
      if (node.range().start.line == c.line) item = &node;
    });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->cachedSectionHeading(), c.heading);
    EXPECT_EQ(item->cachedSectionHeadingLine(), c.headingLine);
  }
  EXPECT_EQ(std::get<ItemTypeData::Heading>(document->children()[7].item()->typeData().value).level,
            2);
}

// Of three lines, only the heading that carries metadata is recorded. The plain heading leaves no
// empty entry behind, and the task's metadata, though written the same way, does not count as a
// section's.
TEST(DocumentBuilder, keepsTheInlineMetadataOfHeadings) {
  const auto document = build(u"# Plain\n# Due {$ due=2024-05-01}\n+ task {$ due=2024-05-02}");
  const auto& metadata = document->sectionMetadata();
  ASSERT_EQ(metadata.size(), 1u);
  ASSERT_TRUE(metadata.contains(1));
  EXPECT_EQ(metadata.at(1).value(u"due"), u"2024-05-01");
}

TEST(DocumentBuilder, parsesTimerPayloadsByMode) {
  const auto document = build(u": 25m tea\n:alarm 7:30 Wake\n+ 25m\n::since\n2026-12-25\n::");
  const auto items = document->flattenedItems();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[0]->parsedPhases().has_value());
  EXPECT_FALSE(items[0]->parsedInstant().has_value());
  EXPECT_FALSE(items[1]->parsedPhases().has_value());
  EXPECT_TRUE(items[1]->parsedInstant().has_value());
  EXPECT_FALSE(items[2]->parsedPhases().has_value());
  EXPECT_FALSE(items[2]->parsedInstant().has_value());
  // The mode of a block's line is the block's.
  EXPECT_TRUE(items[3]->parsedInstant().has_value());
}

// One line per kind of field: the completion gets references, the move keeps its target, the find
// keeps its whole text with the bar unsplit, and the break is structural. The last two lines both
// hold a caret, but only the task reads it as a sentinel; for the other type it is ordinary text.
TEST(DocumentBuilder, fillsItemFieldsFromTheLine) {
  const auto document =
      build(u"- + milk @ Shop\n> + task @ Later\n, old | new\n~\n+ fact^ here\n/ not^ here");
  const auto items = document->flattenedItems();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0]->type(), ItemType::completion);
  EXPECT_FALSE(items[0]->references().empty());
  EXPECT_EQ(items[1]->typeData(), (ItemTypeData{ItemTypeData::Move{u"Later"}}));
  EXPECT_EQ(items[2]->typeData(), (ItemTypeData{ItemTypeData::Find{u"old | new"}}));
  EXPECT_TRUE(items[3]->isStructural());
  EXPECT_EQ(items[4]->content().sentinels.size(), 1u);
  EXPECT_TRUE(items[5]->content().sentinels.empty());
}

// A directive's primary reference is matched with its item's raw text, which it shares with the
// item's content (in a deep copy too) rather than holding a copy; its other references hold
// their own clause's text.
TEST(DocumentBuilder, aDirectivesPrimaryReferenceSharesItsItemsRawText) {
  const auto document = build(u"- + milk @ Shop\n> + task @ Later\n- + milk @ Shop\n+ plain");
  const auto copy = document->deepCopy();
  struct Case {
    std::size_t item;
    std::vector<kf::Text> matchTexts;  // primary first
  };
  const Case cases[] = {
      {.item = 0, .matchTexts = {u"+ milk", u"Shop"}},
      {.item = 1, .matchTexts = {u"task", u"Later"}},
      {.item = 2, .matchTexts = {u"+ milk", u"Shop"}},
      {.item = 3, .matchTexts = {}},
  };
  // The deep copy goes through the same checks against its own items, so copying must tie each
  // primary reference to the copied item's text again. Items 0 and 2 come from equal lines, and
  // each must share with its own item.
  for (const auto& tree : {document.get(), copy.get()}) {
    const auto items = tree->flattenedItems();
    ASSERT_EQ(items.size(), 4u);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      const ItemNode& item = *items[c.item];
      const std::vector<NodeRef>& references = item.references();
      ASSERT_EQ(references.size(), c.matchTexts.size());
      for (std::size_t k = 0; k < references.size(); ++k) {
        EXPECT_EQ(references[k].matchText.text(), c.matchTexts[k]);
        // Equal text alone would also hold for a separate copy, so sharing is checked apart from
        // it. It must be true for the first reference and false for the others.
        EXPECT_EQ(references[k].matchText.sharesWith(item.sharedRawText()), k == 0);
      }
    }
  }
}

// Moving the previous tree's counter to 57 tells a fresh identifier from one counted on from the
// three nodes. The unchanged lines keep 1, 2 and 3, though two of them moved down, and the new
// line takes 57. The new tree continues at 58 while the previous tree's allocator stays at 57, so
// building must not draw from it directly.
TEST(DocumentBuilder, carriesIdentifiersAndContinuesThePreviousAllocator) {
  const auto previous = build(u"+ one\n+ two\n+ three");
  previous->allocator() = NodeIDAllocator(57);
  const auto next = build(u"+ one\n+ new\n+ two\n+ three", previous.get());
  std::vector<uint64_t> ids;
  for (const Node& node : next->children()) ids.push_back(node.id().raw);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 57, 2, 3}));
  EXPECT_EQ(next->allocator().next(), 58u);
  EXPECT_EQ(previous->allocator().next(), 57u);
}

std::vector<ItemPtr> itemsOn(const std::vector<int64_t>& lines, kf::TextView text) {
  std::vector<ItemPtr> items;
  for (int64_t line : lines) {
    items.push_back(ItemNode::make({.id = NodeID{static_cast<uint64_t>(line) + 100},
                                    .type = ItemType::task,
                                    .content = {.rawText = kf::Text(text)},
                                    .range = SourceRange::wholeLine(line)}));
  }
  return items;
}

// The pointers do not own the items; the vector passed in must outlive their use.
std::vector<ItemNode*> pointers(const std::vector<ItemPtr>& items) {
  std::vector<ItemNode*> out;
  for (const auto& item : items) out.push_back(item.get());
  return out;
}

TEST(DocumentBuilder, carriesFlatIdentifiersByLeastDistance) {
  struct Case {
    const char* name;
    std::vector<kf::TextView> lines;
    int64_t offset;
    std::vector<int64_t> previousLines;
    std::vector<uint64_t> ids;
  };
  const std::vector<Case> cases{
      {.name = "moved down keeps its id",
       .lines = {u"+ a"},
       .offset = 13,
       .previousLines = {10},
       .ids = {110}},
      {.name = "two copies: the nearer earlier one keeps it",
       .lines = {u"+ a", u"", u"", u"", u"+ a"},
       .offset = 8,
       .previousLines = {10},
       .ids = {110, 40}},
      {.name = "two candidates: the upper one",
       .lines = {u"+ a"},
       .offset = 7,
       .previousLines = {5, 9},
       .ids = {105}},
      {.name = "fresh ids in order",
       .lines = {u"+ b", u"+ a", u"+ c"},
       .offset = 0,
       .previousLines = {1},
       .ids = {40, 101, 41}},
      {.name = "changed content is new",
       .lines = {u"+ ab"},
       .offset = 3,
       .previousLines = {3},
       .ids = {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new allocator for each case keeps fresh identifiers starting at 40, clear of the carried
    // ones above 100.
    NodeIDAllocator allocator(40);
    const auto previous = itemsOn(c.previousLines, u"a");
    const auto rebuilt =
        defaultBuilder().rebuildFlatItems(c.lines, c.offset, allocator, pointers(previous));
    ASSERT_TRUE(rebuilt.has_value());
    std::vector<uint64_t> ids;
    for (const auto& item : *rebuilt) ids.push_back(item->id().raw);
    EXPECT_EQ(ids, c.ids);
  }
}

// An empty result and no result mean different things: no lines give an empty list, while lines
// that hold a block delimiter give no value, so the caller has to handle them in another way.
TEST(DocumentBuilder, rebuildsNoFlatItemsOverBlockLines) {
  NodeIDAllocator allocator(40);
  const std::vector<kf::TextView> none;
  EXPECT_EQ(defaultBuilder().rebuildFlatItems(none, 0, allocator, {})->size(), 0u);
  const std::vector<kf::TextView> shifted{u"x", u"y", u"+ z"};
  const auto items = defaultBuilder().rebuildFlatItems(shifted, 30, allocator, {});
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[2]->range(), (SourceRange{{32, 0}, {33, 0}}));
  // Reading the next identifier does not use it up. A refused rebuild must leave the allocator as
  // it was, even for the second case, where an ordinary line comes before the delimiter; otherwise
  // each refusal would leave a gap in the numbering.
  const uint64_t next = allocator.next();
  for (const std::vector<kf::TextView>& lines :
       {std::vector<kf::TextView>{u"``", u"x", u"``"}, std::vector<kf::TextView>{u"a", u"``"},
        std::vector<kf::TextView>{u"++ Groceries"}}) {
    EXPECT_FALSE(defaultBuilder().rebuildFlatItems(lines, 0, allocator, {}).has_value());
  }
  EXPECT_EQ(allocator.next(), next);
}

// A note's text is read through the compact line table; its lines, through the owning route.
// Both must give the same tree, identifiers included.
std::vector<uint64_t> identifiers(const DocumentNode& document) {
  std::vector<uint64_t> ids;
  for (const Node& node : document.children()) {
    ids.push_back(node.id().raw);
    if (const BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems()) ids.push_back(inner->id().raw);
    }
  }
  return ids;
}

// Builds the same text along both routes with the same options and previous tree. The lines are
// views, so the text must stay alive for the whole call.
void expectSameAsLineRoute(const DocumentBuilder& builder, kf::TextView text,
                           ParseOptions options = {}, const DocumentNode* previous = nullptr) {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  const auto fromText = builder.build(text, DocumentID{u"t"}, options, previous);
  const auto fromLines =
      builder.build(std::span<const kf::TextView>(lines), DocumentID{u"t"}, options, previous);
  EXPECT_EQ(testing::treeDifference(*fromText, *fromLines), "");
  EXPECT_EQ(identifiers(*fromText), identifiers(*fromLines));
  // The list of identifiers leaves out those taken by closing delimiters; comparing the allocators
  // shows that both routes used up equally many.
  EXPECT_EQ(fromText->allocator().next(), fromLines->allocator().next());
}

TEST(DocumentBuilder, buildsTheSameTreeFromTheTextAsFromItsLines) {
  const struct {
    const char* name;
    ParseOptions options;
  } settings[] = {
      {.name = "defaults", .options = {}},
      {.name = "blocks disabled", .options = {.blocksDisabled = true}},
      {.name = "locked types",
       .options = {.lockedTypes = {ItemType::code, ItemType::task, ItemType::quotation}}},
      {.name = "locked types, blocks disabled",
       .options = {.lockedTypes = {ItemType::heading, ItemType::table}, .blocksDisabled = true}},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    std::unique_ptr<DocumentNode> previous;
    for (uint32_t seed = 0; seed < 120; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const kf::Text note = testing::generatedNote(seed, 5, 60);
      // Every other note carries identifiers from the one before it.
      expectSameAsLineRoute(defaultBuilder(), note, setting.options,
                            seed % 2 == 0 ? nullptr : previous.get());
      // The previous tree is built with default options even where the setting locks types or
      // disables blocks, so identifiers are also carried between trees that read their lines
      // differently.
      previous = build(note);
    }
  }
}

TEST(DocumentBuilder, buildsTheSameTreeFromTheTextAsFromItsLinesOnTheCorpus) {
  const DocumentBuilder builder(kestrow::corpus::corpusParser());
  int notes = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(KESTROW_SOURCE_DIR "/tests/data/corpus/notes")) {
    const auto text = kf::readTextFile(entry.path().string());
    ASSERT_TRUE(text);
    SCOPED_TRACE(entry.path().filename().string());
    // Puts a carriage return before every line feed, so that each corpus note is compared with
    // both kinds of line ending.
    kf::Text crlf;
    for (char16_t unit : *text) {
      if (unit == u'\n') crlf += u'\r';
      crlf += unit;
    }
    for (const ParseOptions& options : {ParseOptions{}, ParseOptions{.blocksDisabled = true}}) {
      expectSameAsLineRoute(builder, *text, options);
      expectSameAsLineRoute(builder, crlf, options);
    }
    ++notes;
  }
  // Without this bound, a directory with few or no notes would let the test pass having compared
  // almost nothing.
  EXPECT_GT(notes, 10);
}

TEST(DocumentBuilder, buildsTheSameTreeFromTheTextAsFromItsLinesOnGeneratedWorkLogs) {
  for (int seed : {1, 2}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto note = kestrow::corpus::generatedWorkLog(3000, seed);
    if (!note) GTEST_SKIP() << "python3 is not available to run the note generator";
    expectSameAsLineRoute(defaultBuilder(), kf::toUtf16(*note));
  }
}

// Each item's content as an item of its own would read it, next to the content the build
// shares between items with the same text read alike.
void expectContentsAsReadAlone(const DocumentBuilder& builder, kf::TextView text) {
  // The item's raw text is what gets read again, so the comparison is about everything derived
  // from it, such as segments and sentinels. A content wrongly shared between types would show up
  // here.
  const auto document = builder.build(text, DocumentID{u"t"});
  for (const ItemNode* item : document->flattenedItems()) {
    SCOPED_TRACE("line " + std::to_string(item->lineNumber()));
    EXPECT_EQ(item->content(), builder.inlineContent(item->type(), item->content().rawText));
  }
}

TEST(DocumentBuilder, sharesAContentOnlyBetweenItemsThatReadTheirTextAlike) {
  const auto document = build(
      u"+ milk^ [[Home]]\n"
      u"+ milk^ [[Home]]\n"
      u"* milk^ [[Home]]\n"
      u"``\n"
      u"milk^ [[Home]]\n"
      u"``\n"
      u"+ milk^ [[Home]]\n"
      u"+ tea");
  const auto items = document->flattenedItems();
  ASSERT_EQ(items.size(), 6u);
  for (const ItemNode* item : items) {
    EXPECT_EQ(item->content(),
              defaultBuilder().inlineContent(item->type(), item->content().rawText));
  }
  // Asks whether two items hold the very same content object, which equal contents alone do not
  // prove.
  const auto sameObject = [&](std::size_t a, std::size_t b) {
    return items[a]->sharedContent() == items[b]->sharedContent();
  };
  // Flattened items skip delimiters, so index 3 is the code line and index 4 the task after the
  // block. Sharing does not need neighbouring lines: items 0 and 4 share across the block. Item 2,
  // with its other prefix, is only checked for the right content; whether it shares is left open.
  EXPECT_TRUE(sameObject(0, 1));
  EXPECT_TRUE(sameObject(0, 4));
  EXPECT_FALSE(sameObject(0, 5));
  // A code line reads no spans nor sentinels: the same text makes another content.
  EXPECT_NE(items[3]->content(), items[0]->content());
  EXPECT_FALSE(sameObject(0, 3));

  // Every change gives the item a content of its own; the others keep theirs.
  const formatting::InlineContent before = items[0]->content();
  // Items 0, 1 and 4 share one content at this point. Replacing it, editing it in place and making
  // a changed copy of the item are three ways to alter it, and each must detach first, or item 0
  // would change along with the others.
  items[1]->setContent(defaultBuilder().inlineContent(ItemType::task, u"bread"));
  items[4]->modifyContent([](formatting::InlineContent& content) { content.sentinels.clear(); });
  EXPECT_EQ(items[0]->content(), before);
  EXPECT_EQ(items[1]->content().rawText, u"bread");
  EXPECT_TRUE(items[4]->content().sentinels.empty());
  EXPECT_FALSE(items[0]->content().sentinels.empty());
  const auto copy = items[0]->withContentSentinels({});
  EXPECT_EQ(items[0]->content(), before);
  EXPECT_TRUE(copy->content().sentinels.empty());
}

// The generated seeds run before the larger log, so they are checked even where the log cannot be
// made and the test ends as skipped.
TEST(DocumentBuilder, sharedContentsEqualTheContentsOfItemsReadAlone) {
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectContentsAsReadAlone(defaultBuilder(), testing::generatedNote(seed, 5, 80));
  }
  const auto note = kestrow::corpus::generatedWorkLog(3000, 3);
  if (!note) GTEST_SKIP() << "python3 is not available to run the note generator";
  expectContentsAsReadAlone(defaultBuilder(), kf::toUtf16(*note));
}

}  // namespace
}  // namespace kestrow::document
