/*
 * Checks how a run of items is cut into chunks, how list items are numbered across those chunks,
 * and how a ChunkValue stores and compares its fields. Most expectations go through the id, which
 * joins a word for the kind, the name for a named block, and the first line, so one list of ids
 * shows both where the cuts fall and what each chunk became. Items compare by node identity, so
 * tests that expect equal chunks have to reuse the same nodes.
 */
#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/Chunks.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using markup::TableFormat;
using test::ItemSpec;
using test::makeItem;
using Kind = ChunkValue::Kind;

// Makes new nodes on each call, so two calls with the same specs give chunks that are not equal.
std::vector<ItemNodePtr> itemsOf(const std::vector<ItemSpec>& specs) {
  std::vector<ItemNodePtr> items;
  for (const auto& spec : specs) items.push_back(makeItem(spec));
  return items;
}

std::vector<kf::Text> idsOf(const std::vector<ChunkValue>& chunks) {
  std::vector<kf::Text> ids;
  for (const auto& chunk : chunks) ids.push_back(chunk.id());
  return ids;
}

// A resolved link to "One" points at "One.md"; an unresolved one keeps the default resolution.
formatting::InlineSegment link(kf::Text target, bool resolved) {
  formatting::NoteLinkSpan span{.target = target};
  if (resolved) span.resolution.value = formatting::NoteLinkResolution::Resolved{target + u".md"};
  return {span};
}

TEST(Chunks, cutsBlocksAtEveryChangeOfBlockOrKind) {
  struct Case {
    const char* name;
    std::vector<ItemSpec> items;
    std::vector<kf::Text> ids;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"two code blocks one after the other",
       {{.type = ItemType::code, .line = 1, .group = u"g1"},
        {.type = ItemType::code, .line = 2, .group = u"g1"},
        {.type = ItemType::code, .line = 4, .group = u"g2"}},
       {u"code-1", u"code-4"}},
      {"lone code lines",
       {{.type = ItemType::code, .line = 1}, {.type = ItemType::code, .line = 2}},
       {u"code-1", u"code-2"}},
      {"media outside and inside a block",
       {{.type = ItemType::media, .line = 1},
        {.type = ItemType::media, .line = 2},
        {.type = ItemType::media, .line = 4, .group = u"g"}},
       {u"loose-1", u"loose-2", u"gallery-4"}},
      {"named task block interrupted by another block",
       {{.type = ItemType::task, .line = 1, .group = u"a", .blockName = u"Todo"},
        {.type = ItemType::task, .line = 2, .group = u"b", .blockName = u"Other"},
        {.type = ItemType::task, .line = 3, .group = u"a", .blockName = u"Todo"}},
       {u"block-Todo-1", u"block-Other-2", u"block-Todo-3"}},
      {"unnamed block of tasks is loose",
       {{.type = ItemType::task, .line = 1, .group = u"a"},
        {.type = ItemType::task, .line = 2, .group = u"a"}},
       {u"loose-1", u"loose-2"}},
      {"callout-type and footnote blocks",
       {{.type = ItemType::highlight, .line = 1, .group = u"a"},
        {.type = ItemType::highlight, .line = 2, .group = u"a"},
        {.type = ItemType::quotation, .line = 3, .group = u"a"},
        {.type = ItemType::footnoteDefinition, .line = 5, .group = u"f"},
        {.type = ItemType::math, .line = 7, .group = u"m"}},
       {u"callout-1", u"callout-3", u"footnote-5", u"math-7"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(idsOf(makeChunks(itemsOf(test.items), TableFormat::kestrow)), test.ids);
  }
}

TEST(Chunks, tablesTakeTheirBlocksFormatOrTheDefault) {
  const auto items = itemsOf({
      {.type = ItemType::table,
       .line = 1,
       .text = u"a,b",
       .group = u"t",
       .blockName = u"Prices",
       .blockHint = u"csv"},
      {.type = ItemType::table, .line = 2, .text = u"1,2", .group = u"t", .blockHint = u"csv"},
      {.type = ItemType::table, .line = 3, .text = u"3,4", .group = u"t", .blockHint = u"csv"},
      {.type = ItemType::table, .line = 4, .text = u"x | y"},
      {.type = ItemType::table, .line = 5, .text = u"5 | 6"},
      {.type = ItemType::table, .line = 7, .text = u"p;q", .group = u"u", .ownHint = u"nonsense"},
  });
  const auto chunks = makeChunks(items, TableFormat::kestrow);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].kind, Kind::tableBlock);
  EXPECT_EQ(chunks[0].items.size(), 3u);
  EXPECT_EQ(chunks[0].name(), u"Prices");
  EXPECT_EQ(chunks[0].format, TableFormat::csv);
  // The column names are the first row's text split by the chunk's format: "a,b" by comma here,
  // and "x | y" by the bar in the next table.
  EXPECT_EQ(chunks[0].columns(), (std::vector<kf::Text>{u"a", u"b"}));
  EXPECT_EQ(chunks[1].items.size(), 2u);
  EXPECT_EQ(chunks[1].name(), std::nullopt);
  EXPECT_EQ(chunks[1].format, TableFormat::kestrow);
  EXPECT_EQ(chunks[1].columns(), (std::vector<kf::Text>{u"x", u"y"}));
  EXPECT_EQ(chunks[2].format, TableFormat::kestrow) << "an unknown hint falls back";
  EXPECT_EQ(chunks[2].id(), u"table-7");
}

TEST(Chunks, aLooseListItemThatIsOneLinkGetsAPreviewAfterIt) {
  struct Case {
    const char* name;
    ItemSpec item;
    std::optional<Kind> preview;
  };
  // The link has to be the item's whole text once outer spaces and angle brackets are gone, so a
  // following word rules the preview out. A web link needs http or https, a note link must be
  // resolved, and a task gets no preview even when its text is one link.
  const std::vector<Case> cases = {
      {"bullet web link in angle brackets",
       {.type = ItemType::bullet, .line = 3, .text = u" <https://example.org/a> "},
       Kind::linkPreview},
      {"plain text web link",
       {.type = ItemType::plainText, .line = 3, .text = u"http://x.org"},
       Kind::linkPreview},
      {"link and a word",
       {.type = ItemType::bullet, .line = 3, .text = u"https://x.org and"},
       std::nullopt},
      {"task with a link",
       {.type = ItemType::task, .line = 3, .text = u"https://x.org"},
       std::nullopt},
      {"not a web scheme",
       {.type = ItemType::bullet, .line = 3, .text = u"ftp://x.org"},
       std::nullopt},
      {"numbered resolved note link",
       {.type = ItemType::numbered,
        .line = 3,
        .text = u"[[One]]",
        .segments = {link(u"One", true)}},
       Kind::notePreview},
      {"unresolved note link",
       {.type = ItemType::numbered,
        .line = 3,
        .text = u"[[One]]",
        .segments = {link(u"One", false)}},
       std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto chunks = makeChunks({makeItem(test.item)}, TableFormat::kestrow);
    // The loose chunk is there in each case and a preview adds a second. The check must stop the
    // test on a mismatch, since chunks[1] is read below.
    ASSERT_EQ(chunks.size(), test.preview ? 2u : 1u);
    EXPECT_EQ(chunks[0].kind, Kind::loose);
    if (test.preview) {
      EXPECT_EQ(chunks[1].kind, *test.preview);
      EXPECT_EQ(chunks[1].lineNumber, 3);
      EXPECT_NE(chunks[1].id(), chunks[0].id());
    }
  }
  EXPECT_EQ(parseStandaloneURL(u"<https://example.org/a>"), u"https://example.org/a");
}

TEST(Chunks, numbersLooseItemsOverTheWholeGroup) {
  const auto items = itemsOf({
      {.type = ItemType::numbered, .line = 1, .indent = 0},
      {.type = ItemType::numbered, .line = 2, .indent = 0},
      {.type = ItemType::numbered, .line = 3, .text = u"https://x.org", .indent = 1},
      {.type = ItemType::code, .line = 4, .group = u"c"},
      {.type = ItemType::numbered, .line = 5, .indent = 1},
      {.type = ItemType::numbered, .line = 6, .indent = 0},
      {.type = ItemType::numbered, .line = 7, .indent = 1},
  });
  const auto numbering = computeNumbering(makeChunks(items, TableFormat::kestrow));
  std::vector<int64_t> indexes;
  for (const auto& indexed : numbering.indexed) indexes.push_back(indexed.looseIndex);
  EXPECT_EQ(indexes, (std::vector<int64_t>{1, 2, 1, 0, 0, 2, 3, 1}));
  EXPECT_EQ(numbering.previewLines, (std::set<int64_t>{3}));
  EXPECT_EQ(computeNumbering({}), GroupNumbering{});
}

TEST(Chunks, compareItemsByIdentityAndSwapInReplacements) {
  const auto specs = std::vector<ItemSpec>{
      {.type = ItemType::code, .line = 1, .group = u"c"},
      {.type = ItemType::code, .line = 2, .group = u"c"},
      {.type = ItemType::bullet, .line = 3},
  };
  const auto items = itemsOf(specs);
  const auto chunks = makeChunks(items, TableFormat::kestrow);
  EXPECT_EQ(makeChunks(items, TableFormat::kestrow), chunks);
  EXPECT_NE(makeChunks(itemsOf(specs), TableFormat::kestrow), chunks) << "same text, new nodes";

  const auto fresh = makeItem(specs[1]);
  // The map goes from the old node's raw pointer to its replacement. Items not in the map keep
  // their node, and the id stays because kind and first line are unchanged.
  const auto swapped = chunks[0].replacingItems({{items[1].get(), fresh}});
  EXPECT_EQ(swapped.items, (std::vector<ItemNodePtr>{items[0], fresh}));
  EXPECT_EQ(swapped.id(), chunks[0].id());
  // An empty map gives back an equal chunk.
  EXPECT_EQ(chunks[1].replacingItems({}), chunks[1]);
}

TEST(Chunks, boxedFieldsReadAndCompareAsTheirPlainValues) {
  // Fields that were never set have to read as empty or as no value.
  const ChunkValue plain;
  EXPECT_TRUE(plain.url().empty());
  EXPECT_TRUE(plain.columns().empty());
  EXPECT_EQ(plain.name(), std::nullopt);
  EXPECT_EQ(plain.language(), std::nullopt);
  EXPECT_EQ(plain.noteLink(), std::nullopt);

  ChunkValue link{.kind = Kind::linkPreview};
  link.setURL(u"https://a.org");
  const ChunkValue copy = link;
  EXPECT_EQ(copy.url(), u"https://a.org");
  EXPECT_EQ(copy, link);
  // The copy was made before this call, so the setter may not write into storage the two still
  // share.
  link.setURL(u"https://b.org");
  EXPECT_EQ(copy.url(), u"https://a.org") << "a copy keeps its own value";
  EXPECT_NE(copy, link);
  // Setting the default value must compare equal to never having set the field, or equal chunks
  // would be taken for changed ones.
  link.setURL(u"");
  EXPECT_EQ(link, (ChunkValue{.kind = Kind::linkPreview}))
      << "the default boxed or not is one value";

  ChunkValue table{.kind = Kind::tableBlock};
  table.setColumns({u"a", u"b"});
  EXPECT_EQ(table.columns().size(), 2U);
  EXPECT_EQ(table.columns()[1], u"b");
  EXPECT_EQ(table.columns(), (std::vector<kf::Text>{u"a", u"b"}));
}

TEST(Chunks, fieldsKeptInOneBoxAreSetApart) {
  // Each setter in turn: the fields set before keep their values, in the chunk and its copies.
  ChunkValue chunk{.kind = Kind::codeBlock};
  chunk.setLanguage(u"swift");
  // Taken while only the language is set, so the checks below can show that later setters do not
  // reach into it.
  const ChunkValue withLanguage = chunk;
  chunk.setName(u"Steps");
  chunk.setFunction(u"sum");
  chunk.setColumns({u"a"});
  chunk.setURL(u"https://a.org");
  chunk.setNoteLink(SoleNoteLink{.path = u"Other.md"});
  EXPECT_EQ(chunk.name(), u"Steps");
  EXPECT_EQ(chunk.language(), u"swift");
  EXPECT_EQ(chunk.function(), u"sum");
  EXPECT_EQ(chunk.columns(), (std::vector<kf::Text>{u"a"}));
  EXPECT_EQ(chunk.url(), u"https://a.org");
  ASSERT_TRUE(chunk.noteLink());
  EXPECT_EQ(chunk.noteLink()->path, u"Other.md");
  EXPECT_EQ(withLanguage.function(), std::nullopt) << "a copy made before keeps the old box";
  EXPECT_EQ(withLanguage.name(), std::nullopt);
  EXPECT_EQ(withLanguage.language(), u"swift");

  // Clearing one field must neither drop the box nor disturb the others while they still hold
  // values.
  chunk.setLanguage(std::nullopt);
  EXPECT_EQ(chunk.language(), std::nullopt);
  EXPECT_EQ(chunk.function(), u"sum");
  EXPECT_EQ(chunk.name(), u"Steps");
  chunk.setName(std::nullopt);
  EXPECT_EQ(chunk.name(), std::nullopt);
  EXPECT_EQ(chunk.url(), u"https://a.org");
  // Name and language are already cleared, so these four calls empty what remains and the chunk
  // must equal one that was never given a field.
  chunk.setFunction(std::nullopt);
  chunk.setColumns({});
  chunk.setURL(u"");
  chunk.setNoteLink(std::nullopt);
  EXPECT_EQ(chunk, ChunkValue{.kind = Kind::codeBlock}) << "every field back to its default";
}

TEST(Chunks, theKindFormatAndLineStayThroughEveryChangeOfTheItems) {
  // The three share a word with the items' count: no assignment of the items may touch them.
  const std::vector<ItemNodePtr> one = itemsOf({{.line = 1}});
  const std::vector<ItemNodePtr> three = itemsOf({{.line = 2}, {.line = 3}, {.line = 4}});
  // Lengths 0, 1 and 3 give nine pairs, so the items change between empty, one node and several in
  // each direction, and also between equal lengths.
  const std::vector<std::vector<ItemNodePtr>> lists = {{}, one, three};
  // This is 8,388,607, a number of 23 one bits, so a bit cleared by a write to the neighbouring
  // count would show up.
  const int32_t lastLine = (int32_t{1} << 23) - 1;
  for (const auto& from : lists) {
    for (const auto& to : lists) {
      SCOPED_TRACE(testing::Message() << from.size() << " -> " << to.size());
      ChunkValue chunk{.items = from, .kind = Kind::tableBlock, .format = TableFormat::html};
      chunk.lineNumber = lastLine;
      // Captures the chunk by reference, so each call looks at its state after the step named.
      const auto expectFieldsKept = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(chunk.kind, Kind::tableBlock);
        EXPECT_EQ(chunk.format, TableFormat::html);
        EXPECT_EQ(chunk.lineNumber, lastLine);
      };
      const ChunkItems other(to);
      chunk.items = other;
      expectFieldsKept("copied in");
      EXPECT_EQ(chunk.items, other);
      // Assigning from a temporary takes the move path, where the line above it took the copy
      // path.
      chunk.items = ChunkItems(from);
      expectFieldsKept("moved in");
      EXPECT_EQ(chunk.items, ChunkItems(from));
      // Adds to 0, 1 or 3 nodes, so the growth from one to two is covered. When `from` is `one`,
      // the same node is held twice, which a list allows.
      chunk.items.push_back(one.front());
      expectFieldsKept("grown");
      EXPECT_EQ(chunk.items.size(), from.size() + 1);
      ChunkValue copy = chunk;
      // Changes the items of the copy alone, then moves the whole chunk back, so the packed fields
      // have to survive a copy, an assignment of the items and a move of the chunk.
      copy.items = ChunkItems(to);
      EXPECT_EQ(copy.kind, Kind::tableBlock);
      EXPECT_EQ(copy.lineNumber, lastLine);
      chunk = std::move(copy);
      expectFieldsKept("chunk moved over");
      EXPECT_EQ(chunk.items, ChunkItems(to));
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered
