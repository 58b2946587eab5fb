#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Fs.h"
#include "tests/support/CorpusNotes.h"

// The block parser hands each block's two delimiters ahead of its lines, so the builder puts
// the items back in line order before it makes nodes. Whatever way it reorders them, every
// item must reach the tree once, at its own line, with its own text, and the tree must read in
// line order: delimiters, inner items and top-level items alike.
namespace kestrow::document {
namespace {

struct Seen {
  int64_t line;
  kf::Text content;
};

// The tree's items and delimiters as they are met walking it: a block's opener, its inner
// items, its closer.
std::vector<Seen> walk(const DocumentNode& document) {
  std::vector<Seen> seen;
  for (const Node& node : document.children()) {
    if (const ItemNode* item = node.item()) {
      seen.push_back({item->range().start.line, item->content().rawText});
      continue;
    }
    const BlockNode& block = *node.block();
    seen.push_back({block.openDelimiter().line, u"(open)"});
    for (const auto& inner : block.innerItems()) {
      seen.push_back({inner->range().start.line, inner->content().rawText});
    }
    if (block.closeDelimiter()) seen.push_back({block.closeDelimiter()->line, u"(close)"});
  }
  return seen;
}

void expectEveryItemOnceInLineOrder(const markup::MarkupParser& parser, const kf::Text& text) {
  const auto items =
      markup::BlockParser::processTable(parser.parseTable(text, {}, false), {}, false);
  std::map<int64_t, kf::Text> contentByLine;
  for (const auto& item : items) {
    if (item.isBlockDelimiter || DocumentBuilder::isEmptyLine(item)) continue;
    contentByLine[item.lineNumber] = item.content;
  }
  const auto document = DocumentBuilder(markup::MarkupParser::create(parser.prefixMapping()))
                            .build(text, DocumentID{u"note"});
  const std::vector<Seen> seen = walk(*document);
  for (std::size_t k = 1; k < seen.size(); ++k) {
    ASSERT_LT(seen[k - 1].line, seen[k].line) << "out of line order at " << k;
  }
  std::size_t matched = 0;
  for (const Seen& node : seen) {
    const auto found = contentByLine.find(node.line);
    if (found == contentByLine.end()) continue;  // a delimiter
    EXPECT_EQ(kf::toUtf8(node.content), kf::toUtf8(found->second)) << "line " << node.line;
    ++matched;
  }
  EXPECT_EQ(matched, contentByLine.size());
}

TEST(DocumentBuilderLineOrder, everyItemReachesTheTreeOnceAtItsLine) {
  const auto defaults = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const std::vector<kf::Text> notes = {
      u"``\ncode\n``\nafter",
      u"+ a\n``\n  one\n  two\n``\n\"\"\nquote\n\"\"\n- b",
      u"``\n``\n``\n``\n``",
      u"\"\"\n``\nx\n``\n\"\"",
  };
  for (const kf::Text& note : notes) {
    SCOPED_TRACE(kf::toUtf8(note));
    expectEveryItemOnceInLineOrder(*defaults, note);
  }
  for (const auto& entry : std::filesystem::directory_iterator(corpus::corpusDir + "/notes")) {
    const auto text = kf::readTextFile(entry.path().string());
    ASSERT_TRUE(text.has_value());
    SCOPED_TRACE(entry.path().filename().string());
    expectEveryItemOnceInLineOrder(*corpus::corpusParser(), *text);
  }
  const auto log = corpus::generatedWorkLog(3000, 5);
  if (log) expectEveryItemOnceInLineOrder(*defaults, kf::toUtf16(*log));
}

}  // namespace
}  // namespace kestrow::document
