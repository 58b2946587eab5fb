/*
 * Checks how the parser caches parsed lines: what goes into a key, when a line counts as a hit or
 * a miss, and how the live count follows eviction and clearing. Each test builds its own parser,
 * so the counters start at zero and the expected totals can be exact. Totals add up over the calls
 * made on that parser, so adding or moving a call changes the later expectations.
 */
#include <thread>

#include <gtest/gtest.h>

#include "core/markup/MarkupParser.h"

namespace {

namespace markup = kestrow::markup;
using markup::ItemType;
using markup::MarkupParser;
using markup::PrefixMapping;

std::shared_ptr<MarkupParser> newDefaultParser() {
  return MarkupParser::create(PrefixMapping::defaultMapping());
}

// A key is the blocks switch (_ or B), the disabled type names sorted and joined by commas, and
// the untouched line, with colons between. Sorting makes {math, code} and {code, math} one key.
TEST(MarkupParser, cacheKeysNameTheSwitchesAndSortedDisabledTypes) {
  EXPECT_EQ(MarkupParser::cacheKey(u"  + x", {}, false), u"_::  + x");
  EXPECT_EQ(MarkupParser::cacheKey(u"+ x", {ItemType::math, ItemType::code}, false),
            u"_:code,math:+ x");
  EXPECT_EQ(MarkupParser::cacheKey(u"x", {ItemType::footnoteDefinition, ItemType::escape}, true),
            u"B:escape,footnote-definition:x");
}

TEST(MarkupParser, reparsingHitsTheCacheAndRestampsLineNumbers) {
  const auto parser = newDefaultParser();
  const std::vector<kf::Text> lines{u"# Title", u"+ buy milk", u"", u"+ buy milk"};
  const auto first = parser->parse(lines, {}, false);
  ASSERT_EQ(first.size(), 4U);
  EXPECT_EQ(first[3], first[1].withLineNumber(3));
  // The second and fourth lines hold the same text, so four lines give three misses and one hit.
  EXPECT_EQ(parser->cacheStatistics(), (MarkupParser::CacheCounters{.hits = 1, .misses = 3}));
  EXPECT_EQ(parser->cacheLiveCount(), 3);

  std::vector<kf::Text> inserted = lines;
  inserted.insert(inserted.begin(), u"* new");
  const auto second = parser->parse(inserted, {}, false);
  // The four old lines hit, 1 + 4 = 5, and the new one misses, 3 + 1 = 4. The old lines have moved
  // down by one, so a hit must take the number of the current call, not the cached one.
  EXPECT_EQ(parser->cacheStatistics(), (MarkupParser::CacheCounters{.hits = 5, .misses = 4}));
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i + 1], first[i].withLineNumber(static_cast<int64_t>(i + 1)));
  }

  parser->clearCache();
  EXPECT_EQ(parser->cacheStatistics(), MarkupParser::CacheCounters{});
  EXPECT_EQ(parser->cacheLiveCount(), 0);
  EXPECT_EQ(parser->parseCachedLine(u"# Title", 9, {}, false).lineNumber, 9);
  EXPECT_EQ(parser->cacheStatistics().misses, 1);
}

TEST(MarkupParser, theSwitchesAreKeptApartInTheCache) {
  const auto parser = newDefaultParser();
  EXPECT_TRUE(parser->parseCachedLine(u"++ Groceries", 0, {}, false).isNamedBlockOpener);
  EXPECT_EQ(parser->parseCachedLine(u"++ Groceries", 0, {}, true).type, ItemType::plainText);
  EXPECT_EQ(parser->parseCachedLine(u"+ x", 0, {ItemType::math, ItemType::code}, false).type,
            ItemType::task);
  EXPECT_EQ(parser->parseCachedLine(u"+ x", 0, {ItemType::code, ItemType::math}, false).type,
            ItemType::task);
  // The two calls on the opener differ in the blocks switch and miss separately; the two calls on
  // the task share a key, so the second one hits.
  EXPECT_EQ(parser->cacheStatistics(), (MarkupParser::CacheCounters{.hits = 1, .misses = 3}));
}

TEST(MarkupParser, parseTextSplitsAtLineFeedsOnly) {
  const auto parser = newDefaultParser();
  // The carriage return stays in the raw text and shows as a space in the content. The final line
  // feed opens a third, empty line.
  const auto lines = parser->parseText(u"a\r\n+ b\n", {}, false);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].rawText, u"a\r");
  EXPECT_EQ(lines[0].content, u"a ");
  EXPECT_EQ(lines[1].type, ItemType::task);
  EXPECT_EQ(lines[2].type, ItemType::plainText);
  EXPECT_EQ(lines[2].content, u"");
  EXPECT_EQ(lines[2].lineNumber, 2);
  EXPECT_TRUE(parser->parse(std::vector<kf::Text>{}, {}, false).empty());
}

TEST(MarkupParser, evictionKeepsTheCacheBoundedAndTheLiveCountInStep) {
  const auto parser = newDefaultParser();
  const std::size_t total = MarkupParser::cacheCountLimit + 100;
  for (std::size_t i = 0; i < total; ++i) {
    (void)parser->parseCachedLine(u"+ item " + kf::toUtf16(std::to_string(i)), 0, {}, false);
  }
  EXPECT_EQ(parser->cacheLiveCount(), static_cast<int64_t>(MarkupParser::cacheCountLimit));
  // The most recent lines are still there.
  (void)parser->parseCachedLine(u"+ item " + kf::toUtf16(std::to_string(total - 1)), 0, {}, false);
  EXPECT_EQ(parser->cacheStatistics().hits, 1);
}

TEST(MarkupParser, evictionNoticesNeverDriveTheLiveCountBelowZeroOrOutliveTheParser) {
  auto parser = newDefaultParser();
  const markup::ParserCacheEvictionObserver observer = parser->evictionObserver();
  observer.cacheWillEvict();
  EXPECT_EQ(parser->cacheLiveCount(), 0);
  (void)parser->parseCachedLine(u"x", 0, {}, false);
  // Parsing x raised the count to 1 and this notice takes it back to 0; the earlier notice met 0
  // and left it there.
  observer.cacheWillEvict();
  EXPECT_EQ(parser->cacheLiveCount(), 0);
  parser.reset();
  observer.cacheWillEvict();  // the parser is gone: nothing happens
  EXPECT_TRUE(observer.parser.expired());
}

TEST(MarkupParser, parsesTheSameLinesFromSeveralThreads) {
  const auto parser = newDefaultParser();
  std::vector<kf::Text> lines;
  // Only 50 distinct texts among 300 lines, so the threads meet on the same cache keys.
  for (int i = 0; i < 300; ++i) lines.push_back(u"+ task " + kf::toUtf16(std::to_string(i % 50)));
  const auto expected = parser->parse(lines, {}, false);
  std::vector<std::thread> threads;
  std::vector<bool> same(4, false);
  for (std::size_t t = 0; t < same.size(); ++t) {
    threads.emplace_back([&, t] { same[t] = parser->parse(lines, {}, false) == expected; });
  }
  for (auto& thread : threads) thread.join();
  for (bool ok : same) EXPECT_TRUE(ok);
}

}  // namespace
