#include <gtest/gtest.h>

#include "core/highlighting/HighlightJSBackend.h"
#include "core/highlighting/HighlightJSContextHost.h"

namespace kestrow::highlighting {
namespace {

using themes::CodeToken;

CodeHighlightSegment segment(int64_t location, int64_t length, CodeToken token) {
  return {.range = {.location = location, .length = length}, .token = token};
}

TEST(HighlightJSBackend, mapsTheSpansOfRealHighlightJSOutputToTokens) {
  HighlightJSContextHost host(
      {.workerProgram = KESTROW_TEST_HLJS_WORKER, .scriptFolder = KESTROW_TEST_HLJS_SCRIPTS});
  host.setWatchdogTimeout(60);
  // "$x" is a highlight.js variable, which has no token; the quote arrives as "&#x27;" and the
  // less-than sign as "&lt;".
  const std::vector<CodeHighlightSegment> expected{segment(0, 2, CodeToken::keyword),
                                                   segment(8, 7, CodeToken::string)};
  const HighlightJSBackend backend(host);
  EXPECT_EQ(backend.highlight(u"my $x = 'a<b😀';", Plan::hljs(u"perl")), expected);
  // A substitution inside a string: the string's text either side and the substitution are all
  // `string` ("subst" maps to it), in document order.
  const std::vector<CodeHighlightSegment> interpolated{segment(4, 2, CodeToken::string),
                                                       segment(6, 4, CodeToken::string),
                                                       segment(10, 2, CodeToken::string)};
  EXPECT_EQ(backend.highlight(u"x = \"a#{b}c\"", Plan::hljs(u"ruby")), interpolated);
}

TEST(HighlightJSBackend, givesNothingWithoutAnHljsPlanCodeOrAnswer) {
  HighlightJSContextHost host(
      {.workerProgram = KESTROW_TEST_FAKE_HLJS_WORKER, .scriptFolder = "/nonexistent"});
  host.setWatchdogTimeout(60);
  const HighlightJSBackend backend(host);
  EXPECT_TRUE(backend.highlight(u"", Plan::hljs(u"perl")).empty());
  EXPECT_TRUE(backend.highlight(u"ab", Plan::tree(u"perl")).empty());
  EXPECT_TRUE(backend.highlight(u"ab", Plan::plain()).empty());
  // Empty code and other plans never reach the host.
  EXPECT_EQ(host.workerLaunchCount(), 0);
  EXPECT_TRUE(backend.highlight(u"ab", Plan::hljs(u"none")).empty());
  EXPECT_EQ(backend.highlight(u"ab", Plan::hljs(u"perl")),
            std::vector<CodeHighlightSegment>{segment(0, 2, CodeToken::keyword)});
}

}  // namespace
}  // namespace kestrow::highlighting
