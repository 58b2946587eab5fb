#include <vector>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"

namespace kestrow::sync {
namespace {

// The render subhash of the only item of a one-line note.
uint64_t subhashOf(kf::TextView line) {
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  const auto document = builder.build(line, document::DocumentID{u"n"});
  const auto items = document->flattenedItems();
  EXPECT_EQ(items.size(), 1u) << kf::toUtf8(line);
  return nodeRenderSubhash(*items.at(0));
}

TEST(NodeRenderSubhash, foldsWholeWordsFromTheirBases) {
  EXPECT_EQ(static_cast<uint64_t>(foldRenderSubhashes({})), 0xcbf29ce484222324ULL);
  EXPECT_EQ(static_cast<uint64_t>(foldContentSubhashes({})), 0xcbf29ce484222325ULL);
  const std::vector<uint64_t> one = {0x1234};
  EXPECT_EQ(static_cast<uint64_t>(foldRenderSubhashes(one)),
            (0xcbf29ce484222324ULL ^ 0x1234) * 0x100000001b3ULL);
  const std::vector<uint64_t> ab = {1, 2};
  const std::vector<uint64_t> ba = {2, 1};
  EXPECT_NE(foldRenderSubhashes(ab), foldRenderSubhashes(ba)) << "order counts";
}

TEST(NodeRenderSubhash, foldsBothArraysAsTheirOwnFoldsDo) {
  struct Case {
    const char* name;
    std::vector<uint64_t> content;
    std::vector<uint64_t> render;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one row", {0x1234}, {0x5678}},
      {"rows alike in both", {1, 2, 3}, {1, 2, 3}},
      {"more content rows", {7, 0, ~0ULL, 9}, {5}},
      {"more render rows", {}, {3, 1, 4, 1, 5}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const NoteFolds folds = foldNoteSubhashes(test.content, test.render);
    EXPECT_EQ(folds.content, foldContentSubhashes(test.content));
    EXPECT_EQ(folds.render, foldRenderSubhashes(test.render));
  }
}

TEST(NodeRenderSubhash, changesOnlyWithWhatTheRenderedPaneDraws) {
  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"task words", u"+ buy milk", u"+ buy bread", false},
      {"highlight words", u"! look here", u"! look there", false},
      {"bullet words", u"* one thing", u"* another thing", false},
      {"bullet becomes empty", u"* one", u"*", true},
      {"plain text becomes an address", u"see the site", u"https://example.org", true},
      {"address changes", u"https://example.org", u"https://example.com", true},
      {"heading words", u"# One", u"# Two", true},
      {"comment words", u"/ one", u"/ two", true},
      {"task with a footnote", u"+ buy milk^", u"+ buy bread^", true},
      {"task with a note link", u"+ see [[One]]", u"+ see [[Two]]", true},
      {"type", u"+ buy milk", u"! buy milk", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(subhashOf(test.before) != subhashOf(test.after), test.changes);
  }
}

TEST(NodeRenderSubhash, seesNoteLinkResolutionsAndResolutionState) {
  const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  const auto document = builder.build(u"+ see [[One]]\n+ plain task", document::DocumentID{u"n"});
  const auto items = document->flattenedItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(containsNoteLinkSegment(*items[0]));
  EXPECT_FALSE(containsNoteLinkSegment(*items[1]));

  const uint64_t before = nodeRenderSubhash(*items[0]);
  formatting::InlineContent resolved = items[0]->content();
  for (auto& segment : resolved.segments) {
    if (auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
      link->resolution = {formatting::NoteLinkResolution::Missing{}};
    }
  }
  items[0]->setContent(resolved);
  EXPECT_NE(nodeRenderSubhash(*items[0]), before) << "same text, another resolution";

  const uint64_t open = nodeRenderSubhash(*items[1]);
  items[1]->setIsCompleted(true);
  EXPECT_NE(nodeRenderSubhash(*items[1]), open);
  EXPECT_EQ(nodeContentSubhash(*items[1]), nodeContentSubhash(*items[1]));
}

}  // namespace
}  // namespace kestrow::sync
