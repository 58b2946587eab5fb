/*
 * Checks how capture names from tree-sitter and highlight.js become `CodeToken` values. The lookup
 * table is tested first for completeness, then `codeToken` for names given as UTF-8 or UTF-16 text
 * with their source, and last for a `HighlightRange` whose name is already split into components.
 * In each form the longest known prefix of the components decides, and a name without one gives no
 * token.
 */
#include <map>

#include <gtest/gtest.h>

#include "core/highlighting/CaptureMapper.h"

namespace kestrow::highlighting {
namespace {

using themes::CodeToken;

TEST(CaptureMapper, tableHoldsEveryNameOnceAndCoversEveryToken) {
  const auto& table = CaptureMapper::captureToToken();
  EXPECT_EQ(table.size(), 62u);
  // The map gets one key for each token that some name leads to, so its size equals the number of
  // tokens when none is left without a name.
  std::map<CodeToken, int> perToken;
  for (const auto& entry : table) ++perToken[entry.second];
  // This must come before the `built_in` lookup below: `operator[]` inserts a missing key, which
  // would hide an uncovered token from the size comparison.
  EXPECT_EQ(perToken.size(), themes::allCodeTokens().size());
  EXPECT_EQ(perToken[CodeToken::built_in], 6);
  EXPECT_EQ(table.at("operator"), CodeToken::operator_);
}

TEST(CaptureMapper, mapsByLongestKnownDottedPrefix) {
  struct Case {
    std::string name;
    CaptureSource source;
    std::optional<CodeToken> expected;
  };
  // "function.builtin.static" is unknown as a whole, so its last component is dropped and
  // "function.builtin" gives `built_in`. "variable.parameter" has a token although "variable" has
  // none, which is why "variable.member" falls through to nothing. Empty components are ignored,
  // so "..function..builtin." reads as "function.builtin". Names are case-sensitive: "Keyword"
  // finds nothing.
  const Case cases[] = {
      {.name = "function.builtin.static",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::built_in},
      {.name = "variable.member", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "variable", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "variable.parameter",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::params},
      {.name = "keyword.function",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::keyword},
      {.name = "comment.documentation",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::comment},
      {.name = "string.escape", .source = CaptureSource::treeSitter, .expected = CodeToken::string},
      {.name = "string.regexp.x",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::regexp},
      {.name = "punctuation.bracket",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::punctuation},
      {.name = "..function..builtin.",
       .source = CaptureSource::treeSitter,
       .expected = CodeToken::built_in},
      {.name = "...", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "constructor", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      // The highlight.js preparation applies to highlight.js names only.
      {.name = "hljs-built-in",
       .source = CaptureSource::highlightJS,
       .expected = CodeToken::built_in},
      {.name = "hljs-meta-keyword",
       .source = CaptureSource::highlightJS,
       .expected = CodeToken::meta},
      {.name = "hljs-selector-tag",
       .source = CaptureSource::highlightJS,
       .expected = CodeToken::tag},
      {.name = "hljs-title.function",
       .source = CaptureSource::highlightJS,
       .expected = CodeToken::function},
      {.name = "built-in", .source = CaptureSource::highlightJS, .expected = CodeToken::built_in},
      {.name = "hljs-", .source = CaptureSource::highlightJS, .expected = std::nullopt},
      {.name = "hljs-keyword", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "built-in", .source = CaptureSource::treeSitter, .expected = std::nullopt},
      {.name = "Keyword", .source = CaptureSource::treeSitter, .expected = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CaptureMapper::codeToken(c.name, c.source), c.expected);
    // The UTF-16 overload has to agree with the UTF-8 one for every case, including the empty
    // name.
    EXPECT_EQ(CaptureMapper::codeToken(kf::toUtf16(c.name), c.source), c.expected);
  }
}

// A range has no `CaptureSource`, so its components are looked up as they stand: "hljs-keyword"
// keeps its prefix and finds nothing. Empty components are still skipped, and a range without
// components gives no token.
TEST(CaptureMapper, rangeUsesItsComponentsWithoutPreparation) {
  EXPECT_EQ(CaptureMapper::codeToken(HighlightRange{.nameComponents = {"type", "builtin", "x"}}),
            CodeToken::built_in);
  EXPECT_EQ(CaptureMapper::codeToken(HighlightRange{.nameComponents = {"", "keyword", ""}}),
            CodeToken::keyword);
  EXPECT_EQ(CaptureMapper::codeToken(HighlightRange{.nameComponents = {"hljs-keyword"}}),
            std::nullopt);
  EXPECT_EQ(CaptureMapper::codeToken(HighlightRange{}), std::nullopt);
}

}  // namespace
}  // namespace kestrow::highlighting
