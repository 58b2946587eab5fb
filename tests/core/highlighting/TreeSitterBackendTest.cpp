/*
 * Runs real grammars and their queries over short snippets and checks the segments that come back.
 * Most tests go through the local highlight() helper, which builds a backend over one registry
 * shared by these tests and hands it a tree plan, so no routing takes part. Expected positions are
 * offsets into the UTF-16 text, counted by hand from each snippet. Most position checks ask only
 * whether a segment is present, so a query may add other segments without breaking them.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/TreeSitterBackend.h"

namespace kestrow::highlighting {
namespace tree_sitter_backend_test {

using themes::CodeToken;

// A function-local static is created on first use and lives until the program ends, so a grammar's
// configuration built for one test serves the later ones in the same run.
LanguageRegistry& stagedRegistry() {
  static LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_TEST_RESOURCES_DIR},
                     .resourceBase = KESTROW_TEST_RESOURCES_DIR});
  return registry;
}

// The language goes into the plan as given, so callers here pass registered identifiers such as
// "python".
std::vector<CodeHighlightSegment> highlight(kf::TextView code, const kf::Text& language) {
  return TreeSitterBackend(stagedRegistry()).highlight(code, Plan::tree(language));
}

// Compares the range and the token together: a segment at the right place with another token does
// not count.
bool contains(const std::vector<CodeHighlightSegment>& segments, CodeHighlightSegment wanted) {
  return std::find(segments.begin(), segments.end(), wanted) != segments.end();
}

TEST(TreeSitterBackend, countsRangesInUtf16CodeUnits) {
  // The emoji takes two code units, so the string covers 4 to 7, the line break is 8 and "if"
  // starts at 9. Counted in UTF-8 bytes the string would be 6 long and "if" would start at 11.
  const auto segments = highlight(u"s = '😀'\nif s: pass", u"python");
  EXPECT_TRUE(
      contains(segments, {.range = {.location = 4, .length = 4}, .token = CodeToken::string}));
  EXPECT_TRUE(
      contains(segments, {.range = {.location = 9, .length = 2}, .token = CodeToken::keyword}));
  EXPECT_TRUE(
      contains(segments, {.range = {.location = 15, .length = 4}, .token = CodeToken::keyword}));
}

TEST(TreeSitterBackend, appliesTextPredicates) {
  // The query marks builtins by name with #match?; other calls are plain functions.
  const CodeHighlightSegment len{.range = {.location = 0, .length = 3},
                                 .token = CodeToken::built_in};
  EXPECT_TRUE(contains(highlight(u"len(x)", u"python"), len));
  // The name has the same place and length as "len" above, so only the predicate on its text can
  // tell the two calls apart.
  const auto foo = highlight(u"foo(x)", u"python");
  EXPECT_FALSE(
      contains(foo, {.range = {.location = 0, .length = 3}, .token = CodeToken::built_in}));
  EXPECT_TRUE(contains(foo, {.range = {.location = 0, .length = 3}, .token = CodeToken::function}));
  // #match? "^[A-Z][A-Z_]*$" makes constants of upper-case names only.
  EXPECT_TRUE(contains(highlight(u"MAX_SIZE", u"python"),
                       {.range = {.location = 0, .length = 8}, .token = CodeToken::constant}));
  EXPECT_FALSE(contains(highlight(u"max_size", u"python"),
                        {.range = {.location = 0, .length = 8}, .token = CodeToken::constant}));
}

TEST(TreeSitterBackend, keepsNestedCaptures) {
  // The string and the escape inside it (string.escape maps to string) are both kept, the
  // enclosing one first.
  const auto segments = highlight(u"class A { String s = \"a\\nb\"; }", u"java");
  const CodeHighlightSegment string{.range = {.location = 21, .length = 6},
                                    .token = CodeToken::string};
  const CodeHighlightSegment escape{.range = {.location = 23, .length = 2},
                                    .token = CodeToken::string};
  const auto stringAt = std::find(segments.begin(), segments.end(), string);
  const auto escapeAt = std::find(segments.begin(), segments.end(), escape);
  // Both must be found before they are compared, since a missing segment leaves its iterator at
  // the end.
  ASSERT_NE(stringAt, segments.end());
  ASSERT_NE(escapeAt, segments.end());
  // Both iterators point into the same vector, so the smaller one is the segment that was emitted
  // earlier.
  EXPECT_LT(stringAt, escapeAt);
  // Python's query names its escapes "escape", which has no token.
  EXPECT_FALSE(contains(highlight(u"x = 'a\\nb'", u"python"),
                        {.range = {.location = 6, .length = 2}, .token = CodeToken::string}));
}

TEST(TreeSitterBackend, givesNothingForOtherPlansEmptyCodeOrUnknownLanguages) {
  struct Case {
    const char* name;
    kf::Text code;
    Plan plan;
  };
  // The non-empty rows use Python code that does give segments under a Python tree plan, so an
  // empty result comes from the plan or the language and not from the snippet.
  const Case cases[] = {
      {.name = "hljs", .code = u"if x: pass", .plan = Plan::hljs(u"python")},
      {.name = "plain", .code = u"if x: pass", .plan = Plan::plain()},
      {.name = "empty", .code = u"", .plan = Plan::tree(u"python")},
      {.name = "unknown", .code = u"if x: pass", .plan = Plan::tree(u"perl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(TreeSitterBackend(stagedRegistry()).highlight(c.code, c.plan).empty());
  }
}

TEST(TreeSitterBackend, everyCarriedGrammarHighlightsASample) {
  struct Case {
    kf::Text language;
    kf::Text code;
  };
  // One row for each of the 24 registered languages. Nothing compares this table with the
  // registry, so a newly registered grammar needs a row of its own.
  const Case cases[] = {
      {.language = u"swift", .code = u"let x = 1\nfunc f() {}\n"},
      {.language = u"python", .code = u"def f():\n    return 1\n"},
      {.language = u"javascript", .code = u"const x = 1; function f() { return 'a'; }"},
      {.language = u"typescript", .code = u"let x: number = 1;\ninterface A { b: string }"},
      {.language = u"json", .code = u"{\"a\": [1, true, null]}"},
      {.language = u"html", .code = u"<p class=\"a\">hi</p><!-- c -->"},
      {.language = u"css", .code = u"a.b { color: red; }"},
      {.language = u"bash", .code = u"if true; then echo hi; fi # c"},
      {.language = u"c", .code = u"int main(void) { return 0; }"},
      {.language = u"cpp", .code = u"class A {}; int main() { return 0; }"},
      {.language = u"rust", .code = u"fn main() { let x = 1; }"},
      {.language = u"go", .code = u"package main\nfunc main() {}\n"},
      {.language = u"ruby", .code = u"def f\n  1\nend\n"},
      {.language = u"java", .code = u"class A { int x = 1; }"},
      {.language = u"toml", .code = u"a = 1\n[b]\nc = \"d\"\n"},
      {.language = u"sql", .code = u"SELECT a FROM b WHERE c = 1;"},
      {.language = u"php", .code = u"<?php function f() { return 1; } ?>"},
      {.language = u"yaml", .code = u"a: 1\nb: [x, \"y\"]\n"},
      {.language = u"lua", .code = u"local x = 1\nfunction f() return 'a' end\n"},
      {.language = u"csharp", .code = u"class A { int x = 1; }"},
      {.language = u"kotlin", .code = u"fun main() { val x = 1 }"},
      {.language = u"haskell", .code = u"main :: IO ()\nmain = print 1\n"},
      {.language = u"elixir", .code = u"defmodule A do\n  def f, do: 1\nend\n"},
      {.language = u"scala", .code = u"object A { val x = 1 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.language));
    const auto segments = highlight(c.code, c.language);
    // One segment is enough: it shows that the query files were found, that the query compiled
    // against the grammar and that a capture mapped to a token.
    EXPECT_FALSE(segments.empty());
    for (const auto& segment : segments) {
      EXPECT_GE(segment.range.location, 0);
      EXPECT_GE(segment.range.length, 0);
      // The end is exclusive, so a segment may reach the very end of the code. The cast keeps the
      // comparison between signed values.
      EXPECT_LE(segment.range.end(), static_cast<int64_t>(c.code.size()));
    }
  }
}

// The SQL grammar's scanner holds an open dollar quote's tag in memory of its own; the parser
// saves and restores that state around every token. Under LeakSanitizer (the sanitizer builds) a
// tag dropped without being freed fails this test when the program ends.
TEST(TreeSitterBackend, sqlDollarQuotesLeaveNoMemoryBehind) {
  // Three shapes of quote: a named tag that is closed, the empty tag of a bare $$ pair, and a tag
  // still open when the input ends.
  const kf::Text code =
      u"CREATE FUNCTION f() RETURNS int AS $body$\n  SELECT 1;\n$body$ LANGUAGE sql;\n"
      u"DO $$ BEGIN RAISE NOTICE 'x'; END $$;\n"
      u"SELECT $tag$ unterminated";
  // Each round parses the whole text afresh. The expectation itself only asks for some segments
  // and says nothing about memory.
  for (int round = 0; round < 3; ++round) EXPECT_FALSE(highlight(code, u"sql").empty());
}

TEST(TreeSitterBackend, sharedUsesTheSharedRegistry) {
  EXPECT_EQ(&TreeSitterBackend::shared(), &TreeSitterBackend::shared());
  // A plain plan gives no segments, so the result does not depend on which query bundles the
  // shared registry can find.
  EXPECT_TRUE(TreeSitterBackend::shared().highlight(u"x", Plan::plain()).empty());
}

}  // namespace tree_sitter_backend_test
}  // namespace kestrow::highlighting
