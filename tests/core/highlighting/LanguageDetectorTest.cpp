/*
 * Checks how the language of unhinted code is found. The detector tries grammars on the text,
 * helped by signature probes, and turns the share of error bytes into a confidence; highlight.js
 * is asked through a callback when no grammar is convincing enough. `decide`, `looksLike` and
 * `errorRatio` are tested alone first, then `detect` as a whole with its cache. `Fixture` replaces
 * highlight.js with a fixed answer and counts the calls, so the tests can tell which path gave a
 * result.
 */
#include <gtest/gtest.h>

#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"

namespace kestrow::highlighting {
namespace {

using Kind = DetectorResult::Kind;

LanguageRegistry& stagedRegistry() {
  static LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_TEST_RESOURCES_DIR},
                     .resourceBase = KESTROW_TEST_RESOURCES_DIR});
  return registry;
}

// A detector over its own cache whose highlight.js answer is fixed and counted.
struct Fixture {
  // The callback captures `this` to count its calls, so a fixture must not be copied or moved.
  explicit Fixture(std::optional<HighlightJSDetection> answer = std::nullopt)
      : detector(stagedRegistry(), cache, [this, answer](kf::TextView) {
          ++highlightJSCalls;
          return answer;
        }) {}
  // Declared before `detector`, which is initialized with this cache and needs it alive as long as
  // it lives itself.
  RouterCache cache;
  int highlightJSCalls = 0;
  LanguageDetector detector;
};

TEST(LanguageDetector, decidesBetweenTheGrammarAndHighlightJS) {
  using Candidate = LanguageDetector::TreeCandidate;
  struct Case {
    const char* name;
    std::optional<Candidate> tree;
    std::optional<HighlightJSDetection> highlightJS;
    DetectorResult expected;
    // False where the grammar alone settles the matter and the callback must not run.
    bool asksHighlightJS = true;
  };
  // A grammar's confidence is 1 minus its error ratio, and that of highlight.js its relevance
  // divided by 30, at most 1: 18 gives 0.6, 27 gives 0.9, and 45 would give 1.5 but is capped. At
  // 0.9 the grammar wins unasked, while at 0.8 highlight.js is consulted and the higher value
  // wins. Relevance 15 (0.5) is accepted and 12 (0.4) is not. With no usable highlight.js answer,
  // a grammar at 0.75 is kept and one at 0.65 is dropped.
  const Case cases[] = {
      {.name = "a convincing grammar wins without highlight.js",
       .tree = Candidate{u"go", 0.1},
       .highlightJS = HighlightJSDetection{u"perl", 45},
       .expected = DetectorResult::treeSitter(u"go", 0.9),
       .asksHighlightJS = false},
      {.name = "0.8 beats highlight.js at 0.6",
       .tree = Candidate{u"go", 0.2},
       .highlightJS = HighlightJSDetection{u"perl", 18},
       .expected = DetectorResult::treeSitter(u"go", 0.8)},
      {.name = "highlight.js at 0.9 beats 0.8",
       .tree = Candidate{u"go", 0.2},
       .highlightJS = HighlightJSDetection{u"perl", 27},
       .expected = DetectorResult::highlightJS(u"perl", 0.9)},
      {.name = "relevance 45 is certainty",
       .tree = std::nullopt,
       .highlightJS = HighlightJSDetection{u"perl", 45},
       .expected = DetectorResult::highlightJS(u"perl", 1.0)},
      {.name = "relevance 12 (0.4) is too weak, a fair grammar stays",
       .tree = Candidate{u"go", 0.25},
       .highlightJS = HighlightJSDetection{u"perl", 12},
       .expected = DetectorResult::treeSitter(u"go", 0.75)},
      {.name = "relevance 12 and no grammar give none",
       .tree = std::nullopt,
       .highlightJS = HighlightJSDetection{u"perl", 12},
       .expected = DetectorResult::none()},
      {.name = "a ratio of 0.35 without highlight.js gives none",
       .tree = Candidate{u"go", 0.35},
       .highlightJS = std::nullopt,
       .expected = DetectorResult::none()},
      {.name = "a ratio of 1 or more gives no confidence",
       .tree = Candidate{u"go", 1.5},
       .highlightJS = HighlightJSDetection{u"perl", 15},
       .expected = DetectorResult::highlightJS(u"perl", 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    // The highlight.js answer is passed as a callback, not a value, so that the costly question
    // can be left out; `asked` checks that it is put at most once.
    const auto result = LanguageDetector::decide(c.tree, [&] {
      ++asked;
      return c.highlightJS;
    });
    EXPECT_EQ(result.kind, c.expected.kind);
    EXPECT_EQ(result.canonicalID, c.expected.canonicalID);
    EXPECT_DOUBLE_EQ(result.confidence, c.expected.confidence);
    EXPECT_EQ(asked, c.asksHighlightJS ? 1 : 0);
  }
}

TEST(LanguageDetector, probesTextForSignatureLanguages) {
  struct Case {
    kf::TextView language;
    kf::TextView sample;
    bool expected;
  };
  // The near misses mark the limits. HTML needs two different tag names, and "div" and "DIV" are
  // one. A python shebang does not make a text bash, but "$HOME" in it does. "||" is not a pipe,
  // and ">>" needs spaces around it. YAML needs two keys, each with a space after the colon. The
  // same two lines do not pass as python.
  const Case cases[] = {
      {u"html", u"<!doctype html>", true},
      {u"html", u"<div><SPAN>x</SPAN></div>", true},
      {u"html", u"<div>a</div><DIV>b</DIV>", false},  // one tag name, twice
      {u"html", u"if (a < b && c > d)", false},
      {u"php", u"<?php echo 1;", true},
      {u"php", u"x = $_SERVER['a']", true},
      {u"php", u"$_get", false},
      {u"bash", u"#!/bin/zsh\nls", true},
      {u"bash", u"#!/usr/bin/env python\nprint(1)", false},
      {u"bash", u"#!/usr/bin/env python\nprint($HOME)", true},
      {u"bash", u"ls | wc -l", true},
      {u"bash", u"a || b", false},
      {u"bash", u"echo `date`", true},
      {u"bash", u"cat x >> y", true},
      {u"bash", u"x>>y", false},
      {u"bash", u"echo ${A}", true},
      {u"yaml", u"name: x\nkind: y\n", true},
      {u"yaml", u"name: x\n", false},
      {u"yaml", u"name:x\nkind:y\n", false},
      {u"python", u"name: x\nkind: y\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.language) + ": " + kf::toUtf8(c.sample));
    EXPECT_EQ(LanguageDetector::looksLike(c.language, c.sample), c.expected);
  }
}

TEST(LanguageDetector, weighsErrorBytesOfTheUtf16ParseAgainstUtf8Bytes) {
  Fixture fixture;
  EXPECT_EQ(fixture.detector.errorRatio(u"json", u"{\"a\": [1, 2]}"), 0.0);
  // All of an ASCII text in errors weighs two bytes per character.
  const auto ratio = fixture.detector.errorRatio(u"JSON", u"@@@@ @@@@");
  ASSERT_TRUE(ratio);
  EXPECT_GT(*ratio, 1.0);
  EXPECT_LE(*ratio, 2.0);
  // There is no ratio without a grammar: klingon is unknown, and dockerfile is left to
  // highlight.js.
  EXPECT_FALSE(fixture.detector.errorRatio(u"klingon", u"x"));
  EXPECT_FALSE(fixture.detector.errorRatio(u"dockerfile", u"FROM x"));
}

TEST(LanguageDetector, leavesShortCodeAlone) {
  Fixture fixture(HighlightJSDetection{u"perl", 45});
  EXPECT_EQ(fixture.detector.detect(u"fifteen chars!!"), DetectorResult::none());
  // Fifteen letters, each with a combining accent, make 30 UTF-16 units. The result is still none,
  // so the minimum of 16 counts visible characters, not units.
  EXPECT_EQ(fixture.detector.detect(u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                                    u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
            DetectorResult::none());
  // Short code is not even stored, so a block that is still growing is not held to an early
  // verdict.
  EXPECT_EQ(fixture.cache.count(), 0U);
  EXPECT_EQ(fixture.highlightJSCalls, 0);
  EXPECT_NE(fixture.detector.detect(u"sixteen chars!!!"), DetectorResult::none());
  EXPECT_EQ(fixture.cache.count(), 1U);
}

TEST(LanguageDetector, takesAValidJsonObjectForJsonAtOnce) {
  Fixture fixture(HighlightJSDetection{u"perl", 45});
  const kf::Text code = u"{\"name\": \"x\", \"list\": [1, 2, 3]}";
  EXPECT_EQ(fixture.detector.detect(code), DetectorResult::treeSitter(u"json", 1.0));
  // The fixed answer would have been certain perl; zero calls show that valid JSON ends the search
  // before highlight.js is asked.
  EXPECT_EQ(fixture.highlightJSCalls, 0);
  EXPECT_EQ(fixture.cache.plan({.contentHash = RouterCache::contentHash(code)}),
            Plan::tree(u"json"));
}

TEST(LanguageDetector, answersFromTheCacheForTheSameBeginning) {
  Fixture fixture(HighlightJSDetection{u"perl", 20});
  const kf::Text start = u"my @list = grep { $_ > 1 } @input;\nprint join(', ', @list), \"\\n\";\n";
  // The padding alone is longer than the 2048 units that count for the cache key, so the different
  // endings cannot change it.
  kf::Text padding(2100, u'#');
  const auto first = fixture.detector.detect(start + padding + u"one ending");
  ASSERT_NE(first.kind, Kind::none);
  const int calls = fixture.highlightJSCalls;
  const auto second = fixture.detector.detect(start + padding + u"another ending");
  EXPECT_EQ(second.kind, first.kind);
  EXPECT_EQ(second.canonicalID, first.canonicalID);
  // The cache holds a plan, which has no confidence, so a cached answer reports 1.0 whatever the
  // first score was.
  EXPECT_EQ(second.confidence, 1.0);
  EXPECT_EQ(fixture.highlightJSCalls, calls);

  fixture.detector.resetCache();
  EXPECT_EQ(fixture.cache.count(), 0U);
  // After the reset the code is examined afresh, and the original confidence comes back with the
  // kind and language.
  EXPECT_EQ(fixture.detector.detect(start + padding), first);
  EXPECT_EQ(fixture.cache.count(), 1U);
}

TEST(LanguageDetector, letsTheSignatureGrammarWithFewerErrorsWin) {
  Fixture fixture;
  const kf::Text code = u"<?php echo $title; ?>\n<html><body><p>Hello</p></body></html>\n";
  ASSERT_TRUE(LanguageDetector::looksLike(u"php", code));
  ASSERT_TRUE(LanguageDetector::looksLike(u"html", code));
  const auto html = fixture.detector.errorRatio(u"html", code);
  const auto php = fixture.detector.errorRatio(u"php", code);
  ASSERT_TRUE(html && php);
  const auto result = fixture.detector.detect(code);
  EXPECT_EQ(result.kind, Kind::treeSitter);
  // The winner is worked out from the measured ratios, not fixed, so a grammar update may change
  // it without breaking the test. On a tie html is expected.
  EXPECT_EQ(result.canonicalID, *php < *html ? u"php" : u"html");
  EXPECT_DOUBLE_EQ(result.confidence, 1 - std::min(*html, *php));
}

TEST(LanguageDetector, storesPlainWhenNothingConvinces) {
  Fixture fixture(HighlightJSDetection{u"perl", 12});
  const kf::Text code = u"Dear diary, today @@@ ??? !!! %%% ^^^ nothing parsed at all.";
  // The callback names perl with relevance 12, which is 0.4 and too weak, so it is asked once and
  // then passed over. The plain plan is stored so that the same text need not be examined again.
  EXPECT_EQ(fixture.detector.detect(code), DetectorResult::none());
  EXPECT_EQ(fixture.highlightJSCalls, 1);
  EXPECT_EQ(fixture.cache.plan({.contentHash = RouterCache::contentHash(code)}), Plan::plain());
}

}  // namespace
}  // namespace kestrow::highlighting
