/*
 * Checks how the router turns a block's code and optional hint into a plan. A hint is normalized
 * and looked up in the tree-sitter and highlight.js tables; without one the detector decides.
 * Plans are kept in a `RouterCache` under the hash of the code's beginning and the normalized
 * hint. Several tests overwrite a stored plan with an unlikely one, so that getting it back proves
 * the answer came from the cache.
 */
#include <gtest/gtest.h>

#include "core/highlighting/HighlightRouter.h"
#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"

namespace kestrow::highlighting {
namespace highlight_router_test {

LanguageRegistry& stagedRegistry() {
  static LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_TEST_RESOURCES_DIR},
                     .resourceBase = KESTROW_TEST_RESOURCES_DIR});
  return registry;
}

// A router over its own cache and a detector whose highlight.js step is counted.
struct Fixture {
  // The cache and the counter come before the detector, which is built with the cache and whose
  // callback writes to the counter. The callback holds this fixture's address, so a fixture must
  // stay where it was created.
  RouterCache cache;
  int highlightJSCalls = 0;
  LanguageDetector detector{stagedRegistry(), cache, [this](kf::TextView) {
                              ++highlightJSCalls;
                              return std::optional<HighlightJSDetection>{};
                            }};
  HighlightRouter router{cache, detector};
};

const kf::Text someCode = u"x = [1, 2, 3]\nprint(x)\n";

TEST(HighlightRouter, normalizesHints) {
  struct Case {
    std::optional<kf::TextView> hint;
    std::optional<kf::Text> expected;
  };
  // Only the ends are trimmed and letters lowered; the "#" of "C#" stays. A hint that is empty
  // after trimming becomes the same as none.
  const Case cases[] = {
      {u"  Python\n", u"python"},   {u"C#", u"c#"}, {u"\t \n", std::nullopt}, {u"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint ? kf::toUtf8(*c.hint) : "(none)");
    EXPECT_EQ(HighlightRouter::normalize(c.hint), c.expected);
  }
}

TEST(HighlightRouter, routesHintsThroughBothTables) {
  struct Case {
    kf::TextView hint;
    Plan expected;
  };
  // kotlin is in the highlight.js table too, as "shell" and "c#" style aliases show for other
  // names, but a grammar takes precedence. An unknown hint ends in a plain plan.
  const Case cases[] = {
      {u"  Python\n", Plan::tree(u"python")}, {u"py", Plan::tree(u"python")},
      {u"python3", Plan::tree(u"python")},    {u"shell", Plan::tree(u"bash")},
      {u"kotlin", Plan::tree(u"kotlin")},     {u"c#", Plan::tree(u"csharp")},
      {u"docker", Plan::hljs(u"dockerfile")}, {u"Dockerfile", Plan::hljs(u"dockerfile")},
      {u"md", Plan::hljs(u"markdown")},       {u"objc", Plan::hljs(u"objectivec")},
      {u"Perl", Plan::hljs(u"perl")},         {u"ps1", Plan::hljs(u"powershell")},
      {u"vb.net", Plan::hljs(u"vbnet")},      {u"klingon", Plan::plain()},
  };
  Fixture fixture;
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.hint));
    EXPECT_EQ(fixture.router.route(someCode, c.hint), c.expected);
  }
  // No hint fell back to detection, the unknown one included.
  EXPECT_EQ(fixture.highlightJSCalls, 0);
  // Detection would have stored a plan under the key without a hint, so its absence confirms that
  // the detector was not used.
  EXPECT_FALSE(fixture.cache.plan({.contentHash = RouterCache::contentHash(someCode)}));
}

TEST(HighlightRouter, keysPlansByTheNormalizedHint) {
  Fixture fixture;
  EXPECT_EQ(fixture.router.route(someCode, u"  Python\n"), Plan::tree(u"python"));
  const RouteKey key{.contentHash = RouterCache::contentHash(someCode), .hint = u"python"};
  EXPECT_EQ(fixture.cache.plan(key), Plan::tree(u"python"));
  // One route stores exactly one plan; the raw spelling of the hint does not get an entry of its
  // own.
  EXPECT_EQ(fixture.cache.count(), 1U);
  // A stored plan is returned as it stands, whatever the tables say.
  fixture.cache.setPlan(Plan::hljs(u"perl"), key);
  EXPECT_EQ(fixture.router.route(someCode, u"PYTHON"), Plan::hljs(u"perl"));
}

TEST(HighlightRouter, detectsTheLanguageOfUnhintedCodeOnce) {
  Fixture fixture;
  const kf::Text json = u"{\"name\": \"x\", \"list\": [1, 2, 3]}";
  // This first call stores the detected plan under the key without a hint, which the next
  // statement then replaces.
  EXPECT_EQ(fixture.router.route(json, std::nullopt), Plan::tree(u"json"));
  // A blank hint is no hint: same key, answered from the cache.
  fixture.cache.setPlan(Plan::hljs(u"perl"), {.contentHash = RouterCache::contentHash(json)});
  EXPECT_EQ(fixture.router.route(json, u" \n"), Plan::hljs(u"perl"));
  EXPECT_EQ(fixture.router.route(json, u""), Plan::hljs(u"perl"));
}

TEST(HighlightRouter, sharesAPlanBetweenBlocksWithTheSameBeginning) {
  Fixture fixture;
  // The hash covers no more than the first 2048 units, so texts that differ only after them share
  // a key. The second block therefore gets the plain plan stored for the first, although its hint
  // is swift.
  const kf::Text start(2048, u'a');
  EXPECT_EQ(fixture.router.route(start + u"first", u"swift"), Plan::tree(u"swift"));
  fixture.cache.setPlan(
      Plan::plain(), {.contentHash = RouterCache::contentHash(start + u"first"), .hint = u"swift"});
  EXPECT_EQ(fixture.router.route(start + u"second", u"swift"), Plan::plain());
}

TEST(HighlightRouter, picksTheHighlightingModeByPlan) {
  EXPECT_EQ(HighlightRouter::blockHighlightingMode(Plan::tree(u"go")),
            BlockHighlightingMode::incremental);
  EXPECT_EQ(HighlightRouter::blockHighlightingMode(Plan::hljs(u"perl")),
            BlockHighlightingMode::settle);
  EXPECT_EQ(HighlightRouter::blockHighlightingMode(Plan::plain()), BlockHighlightingMode::oneShot);
}

}  // namespace highlight_router_test
}  // namespace kestrow::highlighting
