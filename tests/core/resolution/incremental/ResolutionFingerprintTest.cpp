#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditEvent.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/BlockParser.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/ContentHashFold.h"
#include "core/resolution/incremental/FingerprintMixer.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "platform/base/Lines.h"
#include "platform/base/Text.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

ResolutionFingerprint fingerprintOf(kf::TextView text) {
  return resolutionSubhashes(*document::testing::build(text));
}

// A text is mixed as the bytes of its UTF-8 form, lone surrogates as U+FFFD: stored fingerprints
// depend on that byte layout.
TEST(FingerprintMixer, mixesATextAsItsUtf8Bytes) {
  const kf::Text texts[] = {
      u"",
      u"plain words",
      u"caf\u00e9 \u00fc\u07ff",                           // two-byte forms, up to the last
      u"\u0800\u4eac\u90fd\uffff",                         // three-byte forms
      u"\U0001F35C and \U0010FFFF",                        // surrogate pairs
      kf::Text(1, char16_t{0xd83c}),                       // a lone high surrogate at the end
      kf::Text{char16_t{0xdc00}, u'a'},                    // a lone low surrogate
      kf::Text{char16_t{0xd83c}, u'x', char16_t{0xdf5c}},  // a high one before a non-surrogate
      kf::Text{char16_t{0xd83c}, char16_t{0xd83c}, char16_t{0xdf5c}},  // two highs, then a low
  };
  for (const kf::Text& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    FingerprintMixer mixed(3, 5);
    mixed.mixText(text);
    FingerprintMixer expected(3, 5);
    expected.mixUtf8(kf::toUtf8(text));
    EXPECT_EQ(mixed.first(), expected.first());
    EXPECT_EQ(mixed.second(), expected.second());
  }
}

TEST(ContentHashFold, foldsWholeWordsFromTheSeed) {
  using namespace ContentHashFold;
  EXPECT_EQ(fold({}), offsetBasis);
  EXPECT_EQ(fold({}, resolutionSeed), 0xcbf29ce484222326ULL);
  EXPECT_EQ(renderSeed, 0xcbf29ce484222324ULL);
  const std::array<uint64_t, 2> words{1, 0x0102030405060708ULL};
  const uint64_t first = (offsetBasis ^ 1) * prime;
  EXPECT_EQ(fold(words), (first ^ 0x0102030405060708ULL) * prime);
  // A word is one step, not eight byte steps.
  EXPECT_NE(fold(std::array<uint64_t, 1>{0x0100}), fold(std::array<uint64_t, 1>{0x0001}));
  const std::set<uint64_t> underSeeds{fold(words), fold(words, renderSeed),
                                      fold(words, resolutionSeed)};
  EXPECT_EQ(underSeeds.size(), 3u);
  static_assert(fold(std::array<uint64_t, 0>{}, 7) == 7);
}

TEST(ContentHashFold, itemHashFollowsContentNotIdentity) {
  const auto a = document::testing::build(u"+ buy milk");
  const auto b = document::testing::build(u"+ buy milk");
  const auto c = document::testing::build(u"+ buy bread");
  const auto item = [](const document::DocumentNode& d) -> const document::ItemNode& {
    return *d.children().front().item();
  };
  EXPECT_EQ(ContentHashFold::itemHash(item(*a)), ContentHashFold::itemHash(item(*b)));
  EXPECT_NE(ContentHashFold::itemHash(item(*a)), ContentHashFold::itemHash(item(*c)));
}

TEST(ResolutionFingerprint, changesOnlyWithWhatResolutionReads) {
  struct Case {
    const char* name;
    const char16_t* before;
    const char16_t* after;
    int64_t index;  // of the compared item in document order
    bool changes;
  };
  const Case cases[] = {
      {.name = "paragraph text",
       .before = u"plain one",
       .after = u"plain two",
       .index = 0,
       .changes = false},
      {.name = "paragraph line",
       .before = u"plain one",
       .after = u"+ x\nplain one",
       .index = 1,
       .changes = true},
      {.name = "paragraph to task",
       .before = u"buy milk",
       .after = u"+ buy milk",
       .index = 0,
       .changes = true},
      {.name = "task text",
       .before = u"+ buy milk",
       .after = u"+ buy bread",
       .index = 0,
       .changes = true},
      {.name = "completion target",
       .before = u"- milk",
       .after = u"- * milk",
       .index = 0,
       .changes = true},
      {.name = "move destination",
       .before = u"> + task @ Later",
       .after = u"> + task @ Soon",
       .index = 0,
       .changes = true},
      {.name = "location clause",
       .before = u"_ + task @ Shop",
       .after = u"_ + task @ Home",
       .index = 0,
       .changes = true},
      {.name = "into a named block",
       .before = u"plain\n+ a\nplain",
       .after = u"++ Groceries\n+ a\n++",
       .index = 0,
       .changes = true},
      {.name = "same note",
       .before = u"# H\n+ a\n- a",
       .after = u"# H\n+ a\n- a",
       .index = 2,
       .changes = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = fingerprintOf(c.before);
    const auto after = fingerprintOf(c.after);
    ASSERT_LT(c.index, static_cast<int64_t>(after.subhashes.size()));
    const auto beforeIndex = std::min<std::size_t>(c.index, before.subhashes.size() - 1);
    EXPECT_EQ(before.subhashes[beforeIndex] != after.subhashes[c.index], c.changes);
  }
}

TEST(ResolutionFingerprint, carriesBlockContextPerInnerItem) {
  const auto plain = fingerprintOf(u"+ before\n+ a\n+ b");
  const auto named = fingerprintOf(u"+ before\n++ Groceries\n+ a\n+ b\n++");
  const auto renamed = fingerprintOf(u"+ before\n++ Shopping\n+ a\n+ b\n++");
  ASSERT_EQ(named.subhashes.size(), 3u);
  ASSERT_EQ(named.contexts.size(), 3u);
  EXPECT_EQ(named.contexts[0], ResolutionInputNodeContext{});
  EXPECT_EQ(named.contexts[1].blockName, std::optional<kf::Text>(u"Groceries"));
  EXPECT_TRUE(named.contexts[1].blockGroupId.has_value());
  EXPECT_FALSE(named.contexts[1].compositeBlockInner);
  EXPECT_EQ(named.contexts[1], named.contexts[2]);
  EXPECT_EQ(named.subhashes[0], renamed.subhashes[0]);
  for (std::size_t k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NE(named.subhashes[k], renamed.subhashes[k]);
    EXPECT_NE(named.contexts[k], plain.contexts[k]);
  }
  const auto code = fingerprintOf(u"``swift\nlet a\n``");
  ASSERT_EQ(code.contexts.size(), 1u);
  EXPECT_TRUE(code.contexts[0].compositeBlockInner);
  // A block without inner items gives nothing.
  EXPECT_EQ(fingerprintOf(u"++ Empty\n++").subhashes.size(), 0u);
}

// After a change of the line count, the stored fingerprint moved with its rows is the one a
// full hash of the new note gives: the rows above kept, the new rows hashed, and the moved rows'
// words moved with their lines and, inside a block that moved, with its group.
TEST(ResolutionFingerprint, movedWithItsRowsEqualsAFreshHash) {
  struct Case {
    const char* name;
    const char16_t* before;
    const char16_t* after;
    FingerprintSplice splice;
  };
  const Case cases[] = {
      {.name = "a line added at top level above a block and a named block",
       .before = u"+ a\nplain\n```\nlet x\n```\n++ G\n+ b\n++\n- b",
       .after = u"+ a\nnew\nplain\n```\nlet x\n```\n++ G\n+ b\n++\n- b",
       .splice = {.first = 1, .last = 1, .inserted = 1, .delta = 1}},
      {.name = "paste inside a block, rows of the same block below",
       .before = u"\"\" Q\none\ntwo\nthree\n\"\"\n+ after",
       .after = u"\"\" Q\none\nnew a\nnew b\ntwo\nthree\n\"\"\n+ after",
       .splice = {.first = 1, .last = 1, .inserted = 2, .delta = 2}},
      {.name = "join: two rows replaced by one, every row below moved up",
       .before = u"+ a\n+ b\n+ c\n```\nlet x\n```\n+ d",
       .after = u"+ a\n+ bc\n```\nlet x\n```\n+ d",
       .splice = {.first = 1, .last = 3, .inserted = 1, .delta = -1}},
      {.name = "lines added at the end: nothing moves",
       .before = u"+ a\n+ b",
       .after = u"+ a\n+ b\n+ c\n+ d",
       .splice = {.first = 2, .last = 2, .inserted = 2, .delta = 2}},
      {.name = "a moved row whose block changed is hashed again",
       .before = u"+ x\n++ G\n+ b\n++",
       .after = u"+ x\nnew\n++ H\n+ b\n++",
       .splice = {.first = 1, .last = 1, .inserted = 1, .delta = 1}},
      {.name = "every row of a block whose context changed is hashed again",
       .before = u"+ x\n++ G\n+ b\n- c\n+ d\n++\n+ y",
       .after = u"+ x\nnew\n++ H\n+ b\n- c\n+ d\n++\n+ y",
       .splice = {.first = 1, .last = 1, .inserted = 1, .delta = 1}},
      {.name = "a return inside a block, its rows below and the next block's rows moved",
       .before = u"\"\" Q\none\ntwo\nthree\n\"\"\n```\nlet a\nlet b\nlet c\n```",
       .after = u"\"\" Q\non\ne\ntwo\nthree\n\"\"\n```\nlet a\nlet b\nlet c\n```",
       .splice = {.first = 0, .last = 1, .inserted = 2, .delta = 1}},
      {.name = "a block split in two: the rows below take the new block's group, those above "
               "keep theirs",
       .before = u"``swift\nlet a\nlet b\nlet c\n``\n+ d",
       .after = u"``swift\nlet a\n``\n``swift\nlet b\nlet c\n``\n+ d",
       .splice = {.first = 1, .last = 1, .inserted = 0, .delta = 2}},
      {.name = "rows deleted above blocks whose opening lines lose a digit",
       .before = u"+ 0\n+ 1\n+ 2\n+ 3\n+ 4\n+ 5\n+ 6\n+ 7\n+ 8\n+ 9\n```\nlet a\nlet b\n```"
                 u"\n++ G\n+ b\n- c\n++",
       .after = u"+ 0\n+ 9\n```\nlet a\nlet b\n```\n++ G\n+ b\n- c\n++",
       .splice = {.first = 1, .last = 9, .inserted = 0, .delta = -8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto after = document::testing::build(c.after);
    const ResolutionFingerprint fresh = resolutionSubhashes(*after);
    const std::optional<ResolutionFingerprint> moved =
        movedFingerprint(fingerprintOf(c.before), *after, c.splice);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, fresh);
    // The walk started at any node whose first row is at or above the first replaced one (a
    // block holding it included) gives the same fingerprint.
    const auto& children = after->children();
    std::size_t row = 0;
    for (std::size_t k = 0; k <= children.size() && row <= c.splice.first; ++k) {
      SCOPED_TRACE(k);
      FingerprintSplice started = c.splice;
      started.startNode = k;
      started.startRow = row;
      const std::optional<ResolutionFingerprint> fromNode =
          movedFingerprint(fingerprintOf(c.before), *after, started);
      ASSERT_TRUE(fromNode.has_value());
      EXPECT_EQ(*fromNode, fresh);
      if (k < children.size())
        row += children[k].item() != nullptr ? 1 : children[k].block()->innerItems().size();
    }
  }
  // Rows that do not line up with the document give nothing.
  const auto after = document::testing::build(u"+ a\nnew\n+ b");
  EXPECT_FALSE(movedFingerprint(fingerprintOf(u"+ a\n+ b"), *after,
                                {.first = 1, .last = 3, .inserted = 1, .delta = 1}));
  EXPECT_FALSE(movedFingerprint(fingerprintOf(u"+ a\n+ b\n+ c"), *after,
                                {.first = 1, .last = 1, .inserted = 1, .delta = 1}));
  // A start below the first replaced row, or past the last node, gives nothing.
  EXPECT_FALSE(movedFingerprint(
      fingerprintOf(u"+ a\n+ b"), *after,
      {.first = 1, .last = 1, .inserted = 1, .delta = 1, .startNode = 2, .startRow = 2}));
  EXPECT_FALSE(movedFingerprint(
      fingerprintOf(u"+ a\n+ b"), *after,
      {.first = 1, .last = 1, .inserted = 1, .delta = 1, .startNode = 4, .startRow = 1}));
}

// A moved block's group word is re-worded from the opening lines its group id names, so the
// parse must take back exactly what the block parser wrote and nothing else.
TEST(ResolutionFingerprint, blockGroupPartsReadOnlyTheParsersSpelling) {
  for (const int64_t line :
       {int64_t{0}, int64_t{7}, int64_t{10}, int64_t{49999}, int64_t{123456789012}}) {
    for (const markup::ItemType type :
         {markup::ItemType::code, markup::ItemType::quotation, markup::ItemType::table}) {
      const kf::Text id = markup::BlockParser::blockGroupId(line, type);
      SCOPED_TRACE(kf::toUtf8(id));
      const std::optional<BlockGroupParts> parts = blockGroupParts(id);
      ASSERT_TRUE(parts.has_value());
      EXPECT_EQ(parts->openLine, line);
      EXPECT_EQ(parts->rest, markup::rawValue(type));
    }
  }
  // Another spelling of a line would give two ids one word.
  for (const char16_t* other :
       {u"", u"block-", u"block-12", u"block--3-code", u"block-012-code", u"block-x-code",
        u"Block-1-code", u"block-1234567890123456789-code", u"block-5code"}) {
    SCOPED_TRACE(kf::toUtf8(other));
    EXPECT_FALSE(blockGroupParts(other).has_value());
  }
  EXPECT_EQ(blockGroupParts(u"block-0-")->rest, u"");
}

TEST(ResolutionFingerprint, emptyDocumentFoldsTheSettingsWordAlone) {
  const auto empty = fingerprintOf(u"");
  EXPECT_TRUE(empty.subhashes.empty());
  EXPECT_TRUE(empty.contexts.empty());
  const uint64_t folded = resolutionFold(empty.subhashes, false, false);
  EXPECT_NE(folded, ContentHashFold::resolutionSeed);
  // Appending a subhash folds one more word onto the empty document's value.
  const std::array<uint64_t, 1> one{42};
  EXPECT_NE(resolutionFold(one, false, false), folded);
}

TEST(ResolutionFingerprint, foldTellsTheFourSettingsApart) {
  const auto fingerprint = fingerprintOf(u"+ buy milk\n- milk");
  std::set<uint64_t> folds;
  for (const bool inlineOff : {false, true}) {
    for (const bool deletes : {false, true}) {
      folds.insert(resolutionFold(fingerprint.subhashes, inlineOff, deletes));
    }
  }
  EXPECT_EQ(folds.size(), 4u);
  EXPECT_EQ(resolutionFold(fingerprint.subhashes, true, false),
            resolutionFold(fingerprintOf(u"+ buy milk\n- milk").subhashes, true, false));
}

TEST(ResolutionFingerprint, oneElementPerItemOnGeneratedNotes) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const auto document = document::testing::build(document::testing::generatedNote(seed));
    std::size_t items = 0;
    for (const auto& node : document->children()) {
      items += node.item() ? 1 : node.block()->innerItems().size();
    }
    const auto fingerprint = resolutionSubhashes(*document);
    EXPECT_EQ(fingerprint.subhashes.size(), items);
    EXPECT_EQ(fingerprint.contexts.size(), items);
  }
}

// The rows of a note as the fingerprint lists them: each item with the block holding it.
struct NoteRow {
  const document::ItemNode* item = nullptr;
  const document::BlockNode* block = nullptr;
};

std::vector<NoteRow> noteRows(const document::DocumentNode& document) {
  std::vector<NoteRow> rows;
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.item()) {
      rows.push_back({.item = item});
      continue;
    }
    for (const auto& inner : node.block()->innerItems())
      rows.push_back({.item = inner.get(), .block = node.block()});
  }
  return rows;
}

std::size_t rowsBefore(const std::vector<NoteRow>& rows, int64_t line) {
  std::size_t count = 0;
  while (count < rows.size() && rows[count].item->range().start.line < line) ++count;
  return count;
}

// The splice of replacing the lines [at, at + removed) of `before` by `added` lines, when the
// rows the edit leaves alone are what a fingerprint move takes them to be: the rows above the
// edited lines unchanged, and each row below the same item `delta` lines on (its block may be
// another). None otherwise.
std::optional<FingerprintSplice> spliceOf(const document::DocumentNode& before,
                                          const document::DocumentNode& after, int64_t at,
                                          int64_t removed, int64_t added, std::mt19937& random) {
  const std::vector<NoteRow> old = noteRows(before);
  const std::vector<NoteRow> now = noteRows(after);
  const std::size_t first = rowsBefore(old, at);
  const std::size_t last = rowsBefore(old, at + removed);
  if (rowsBefore(now, at) != first) return std::nullopt;
  const std::size_t firstMoved = rowsBefore(now, at + added);
  if (now.size() - firstMoved != old.size() - last) return std::nullopt;
  const ResolutionFingerprint oldPrint = resolutionSubhashes(before);
  const ResolutionFingerprint newPrint = resolutionSubhashes(after);
  for (std::size_t k = 0; k < first; ++k) {
    if (oldPrint.subhashes[k] != newPrint.subhashes[k] ||
        oldPrint.contexts[k] != newPrint.contexts[k])
      return std::nullopt;
  }
  for (std::size_t k = last; k < old.size(); ++k) {
    const document::ItemNode& was = *old[k].item;
    const document::ItemNode& is = *now[k - last + firstMoved].item;
    if (was.type() != is.type() || was.content().rawText != is.content().rawText ||
        is.range().start.line != was.range().start.line + added - removed)
      return std::nullopt;
  }
  // Any node whose first row is at or above the first replaced one may start the walk.
  std::vector<std::pair<std::size_t, std::size_t>> starts;
  std::size_t row = 0;
  const auto& children = after.children();
  for (std::size_t k = 0; k <= children.size() && row <= first; ++k) {
    starts.emplace_back(k, row);
    if (k < children.size())
      row += children[k].item() != nullptr ? 1 : children[k].block()->innerItems().size();
  }
  const auto& [startNode, startRow] = starts[random() % starts.size()];
  return FingerprintSplice{.first = first,
                           .last = last,
                           .inserted = firstMoved - first,
                           .delta = added - removed,
                           .startNode = startNode,
                           .startRow = startRow};
}

// A long series of random line edits, each fingerprint moved from the one moved before it (so
// that the shared block entries are split, renamed and dropped again and again), equals the
// fingerprint hashed afresh, row by row and context by context.
TEST(ResolutionFingerprint, movedThroughRandomEditsEqualsAFreshHash) {
  const std::vector<kf::Text> pieces{u"+ a",    u"plain", u"- a",  u"``swift", u"let x",
                                     u"``",     u"++ G",  u"+ b",  u"++",      u"++ H",
                                     u"\"\" Q", u"one",   u"\"\"", u"# H",     u""};
  std::size_t moves = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<kf::Text> lines;
    for (int k = 0; k < 40; ++k) lines.push_back(pieces[random() % pieces.size()]);
    auto before = document::testing::build(kf::joinLines(lines));
    std::optional<ResolutionFingerprint> chained;
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(step);
      const auto removed = std::min<int64_t>(random() % 3, std::ssize(lines));
      const int64_t at = static_cast<int64_t>(random() % (lines.size() - removed + 1));
      const auto added = static_cast<int64_t>(random() % 4);
      std::vector<kf::Text> next(lines.begin(), lines.begin() + at);
      for (int64_t k = 0; k < added; ++k) next.push_back(pieces[random() % pieces.size()]);
      next.insert(next.end(), lines.begin() + at + removed, lines.end());
      if (next.empty()) next.push_back(u"plain");
      auto after = document::testing::build(kf::joinLines(next));
      const ResolutionFingerprint fresh = resolutionSubhashes(*after);
      const std::optional<FingerprintSplice> splice =
          spliceOf(*before, *after, at, removed, added, random);
      if (splice && chained) {
        SCOPED_TRACE(kf::toUtf8(kf::joinLines(next)));
        std::optional<ResolutionFingerprint> moved =
            movedFingerprint(std::move(*chained), *after, *splice);
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(moved->subhashes, fresh.subhashes);
        EXPECT_EQ(moved->contexts, fresh.contexts);
        const std::vector<NoteRow> rows = noteRows(*after);
        ASSERT_EQ(moved->contexts.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
          ASSERT_EQ(moved->contexts[k], ResolutionInputNodeContext::of(rows[k].block)) << k;
        chained = std::move(moved);
        ++moves;
      } else {
        chained = fresh;
      }
      lines = std::move(next);
      before = std::move(after);
    }
  }
  // Most edits keep the rows around them, so the route above is the one exercised.
  EXPECT_GT(moves, 12u * 150u / 2);
}

// Random edits applied in place to trees of lines of `pieces`, which `regroup` gives the groups
// of their blocks after every change, each fingerprint moved from the one before and checked
// against one hashed afresh; how many were moved.
template <class Regroup>
std::size_t movesWithTheTreesEdits(const std::vector<kf::Text>& pieces, const Regroup& regroup) {
  const auto built = [&](const std::vector<kf::Text>& lines) {
    auto tree = document::testing::build(kf::joinLines(lines));
    regroup(*tree);
    return tree;
  };
  std::size_t moves = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<kf::Text> lines;
    for (int k = 0; k < 40; ++k) lines.push_back(pieces[random() % pieces.size()]);
    auto tree = built(lines);
    ResolutionFingerprint fingerprint = resolutionSubhashes(*tree);
    for (int step = 0; step < 100; ++step) {
      SCOPED_TRACE(step);
      const auto from = static_cast<int64_t>(random() % lines.size());
      const int64_t to = std::min<int64_t>(std::ssize(lines) - 1, from + random() % 2);
      std::vector<kf::Text> added;
      for (uint32_t k = random() % 4; k > 0; --k) added.push_back(pieces[random() % pieces.size()]);
      if (added.empty() && to - from + 1 == std::ssize(lines)) added.push_back(u"plain");
      std::vector<kf::Text> next(lines.begin(), lines.begin() + from);
      next.insert(next.end(), added.begin(), added.end());
      next.insert(next.end(), lines.begin() + to + 1, lines.end());
      const auto before = built(lines);
      const document::EditEvent edit{.fromLine = from,
                                     .toLine = to,
                                     .newLines = added,
                                     .totalLinesAfter = std::ssize(next),
                                     .sequence = step};
      document::ASTMutator::apply(*tree, edit, document::testing::defaultBuilder());
      lines = std::move(next);
      if (tree->isDirty()) {
        tree = built(lines);
        fingerprint = resolutionSubhashes(*tree);
        continue;
      }
      regroup(*tree);
      const ResolutionFingerprint fresh = resolutionSubhashes(*tree);
      const std::optional<FingerprintSplice> splice =
          spliceOf(*before, *tree, from, to - from + 1, std::ssize(added), random);
      if (!splice) {
        fingerprint = fresh;
        continue;
      }
      SCOPED_TRACE(kf::toUtf8(kf::joinLines(lines)));
      std::optional<ResolutionFingerprint> moved =
          movedFingerprint(std::move(fingerprint), *tree, *splice);
      EXPECT_TRUE(moved.has_value());
      if (!moved) return moves;
      EXPECT_EQ(moved->subhashes, fresh.subhashes);
      EXPECT_EQ(moved->contexts, fresh.contexts);
      if (moved->contexts != fresh.contexts) return moves;
      fingerprint = std::move(*moved);
      ++moves;
    }
  }
  return moves;
}

// The same through edits applied to one live tree in place, whose record of each windowed edit
// vouches for the nodes it moved: their rows move without the nodes being read, and still equal
// the fingerprint hashed afresh. Edits the tree does not apply in place rebuild it. Blocks whose
// group is spelled otherwise than by the parser (their rows cannot be re-worded from an opening
// line) make the rows below them be walked instead. A group spelled as the parser spells one but
// ending in no block type's name moves with its opening line as the parser's do.
TEST(ResolutionFingerprint, movedWithTheTreesEditsEqualsAFreshHash) {
  const std::vector<kf::Text> pieces{u"+ a", u"plain", u"- a", u"``swift", u"let x",
                                     u"``",  u"++ G",  u"+ b", u"++",      u"\"\" Q",
                                     u"one", u"\"\"",  u"# H", u""};
  struct Setup {
    const char* name;
    // The group given to every quotation block, from its opening line; none keeps the parser's.
    kf::Text (*quotationGroup)(int64_t openLine) = nullptr;
    std::size_t fewestMoves;
  };
  const Setup setups[] = {{.name = "groups as the parser spells them", .fewestMoves = 12 * 100 / 6},
                          {.name = "quotations grouped otherwise",
                           .quotationGroup = [](int64_t) { return kf::Text(u"own-group"); },
                           .fewestMoves = 50},
                          {.name = "quotations spelled as the parser does, ending in another name",
                           .quotationGroup =
                               [](int64_t openLine) {
                                 return u"block-" + kf::toUtf16(std::to_string(openLine)) + u"-own";
                               },
                           .fewestMoves = 12 * 100 / 6}};
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    const std::size_t moves = movesWithTheTreesEdits(pieces, [&](document::DocumentNode& tree) {
      if (setup.quotationGroup == nullptr) return;
      for (const document::Node& node : tree.children()) {
        document::BlockNode* block = node.block();
        if (block != nullptr && block->type() == markup::ItemType::quotation)
          block->setGroupId(setup.quotationGroup(block->range().start.line));
      }
    });
    // Many random edits make the tree fall back or touch the rows around them; a good share of
    // them still go through the moved route.
    EXPECT_GT(moves, setup.fewestMoves);
  }
}

}  // namespace
}  // namespace kestrow::resolution
