/*
 * Checks that a code block travels from hint or detection, through the router's plan, to the
 * backend that plan names. `Fixture` wires a real router, detector and tree-sitter backend to a
 * fake highlight.js backend, so most tests need no worker process; the last test runs a Dockerfile
 * through the real one. Results for tree-sitter plans are compared with a direct call to
 * `TreeSitterBackend`, which keeps these tests independent of the grammars' exact segments.
 */
#include <gtest/gtest.h>

#include "core/highlighting/CodeHighlightEngine.h"
#include "core/highlighting/HighlightJSBackend.h"
#include "core/highlighting/HighlightJSContextHost.h"
#include "core/highlighting/HighlightRouter.h"
#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"
#include "core/highlighting/TreeSitterBackend.h"

namespace kestrow::highlighting {
namespace {

using themes::CodeToken;

// The registry is built on the first call and then shared by the tests of this program that ask
// for it, so they must not depend on it being fresh.
LanguageRegistry& stagedRegistry() {
  static LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_TEST_RESOURCES_DIR},
                     .resourceBase = KESTROW_TEST_RESOURCES_DIR});
  return registry;
}

// Answers every `hljs` plan with one segment whose length is the plan's language's.
class FakeHighlightJSBackend final : public HighlightBackend {
 public:
  std::vector<CodeHighlightSegment> highlight(kf::TextView, const Plan& plan) const override {
    // Plans of other kinds get nothing, so a segment from this class proves that the engine sent
    // it an `hljs` plan.
    if (plan.kind() != Plan::Kind::hljs) return {};
    return {{.range = {.location = 0, .length = static_cast<int64_t>(plan.language().size())},
             .token = CodeToken::meta}};
  }
};

struct Fixture {
  // Without highlight.js the engine gets a null backend, but the detector keeps its fixed answer:
  // plans for highlight.js can still arise, and only their execution is missing.
  explicit Fixture(LanguageRegistry& registry = stagedRegistry(), bool withHighlightJS = true)
      : detector(registry, cache,
                 [](kf::TextView) {
                   return HighlightJSDetection{u"perl", 45};
                 }),
        router(cache, detector),
        treeSitter(registry),
        engine(treeSitter, withHighlightJS ? &highlightJS : nullptr, router, registry, detector) {}

  // The order of these members matters: they are initialized as declared, and `detector`, `router`
  // and `engine` are each built from members above them. `cache` is shared by detector and router.
  RouterCache cache;
  LanguageDetector detector;
  HighlightRouter router;
  TreeSitterBackend treeSitter;
  FakeHighlightJSBackend highlightJS;
  CodeHighlightEngine engine;
};

const kf::Text json = u"{\"name\": \"x\", \"list\": [1, 2, 3]}";
const kf::Text prose = u"Dear diary, today @@@ ??? !!! %%% ^^^ nothing parsed at all.";

TEST(CodeHighlightEngine, handsEachPlanToItsBackend) {
  Fixture fixture;
  const auto swift = fixture.engine.highlight(u"let x = 1", u"Swift");
  EXPECT_EQ(swift, fixture.treeSitter.highlight(u"let x = 1", Plan::tree(u"swift")));
  EXPECT_FALSE(swift.empty());
  // The length 4 is that of "perl", not of the six-character code, so it shows that the plan's
  // language reached the backend.
  EXPECT_EQ(fixture.engine.highlight(u"my $x;", u"perl"),
            (std::vector<CodeHighlightSegment>{
                {.range = {.location = 0, .length = 4}, .token = CodeToken::meta}}));
  EXPECT_TRUE(fixture.engine.highlight(u"let x = 1", u"klingon").empty());
}

TEST(CodeHighlightEngine, withoutHighlightJSGivesNothingForItsPlans) {
  Fixture fixture(stagedRegistry(), false);
  EXPECT_TRUE(fixture.engine.highlight(u"my $x;", u"perl").empty());
  EXPECT_FALSE(fixture.engine.highlight(u"let x = 1", u"swift").empty());
}

TEST(CodeHighlightEngine, detectsTheLanguageOfUnhintedAndBlankHintedBlocks) {
  Fixture fixture;
  const auto detected = fixture.engine.highlightAutoDetected(json);
  EXPECT_EQ(detected, fixture.treeSitter.highlight(json, Plan::tree(u"json")));
  EXPECT_FALSE(detected.empty());
  // A hint of white space only counts as no hint, so it must lead to the same segments as
  // detection.
  EXPECT_EQ(fixture.engine.highlight(json, u"  \n"), detected);
  // Nothing convinces the grammars, and highlight.js names perl.
  EXPECT_EQ(fixture.engine.highlightAutoDetected(prose).size(), 1U);
}

TEST(CodeHighlightEngine, reportsOnlyTreeSitterLanguagesAsDetected) {
  Fixture fixture;
  EXPECT_EQ(fixture.engine.detectLanguage(json), u"json");
  // The prose is detected as perl by the fixed highlight.js answer, as the single segment in the
  // test above shows, yet that is not reported here.
  EXPECT_EQ(fixture.engine.detectLanguage(prose), std::nullopt);
  EXPECT_EQ(fixture.engine.detectLanguage(u"short"), std::nullopt);
}

TEST(CodeHighlightEngine, supportsHintsEitherTableCanServe) {
  struct Case {
    kf::TextView hint;
    bool withQueries;
    bool withoutQueries;
  };
  // Swift and py depend on the query files and lose support without them. kotlin keeps it because
  // highlight.js knows it too, while powershell, perl and docker need no queries at all. Case and
  // surrounding white space do not matter.
  const Case cases[] = {
      {u" Swift ", true, false},   {u"py", true, false},       {u"kotlin", true, true},
      {u"powershell", true, true}, {u"\tPERL\n", true, true},  {u"", false, false},
      {u"   ", false, false},      {u"klingon", false, false}, {u"docker", true, true},
  };
  Fixture staged;
  // Folders that do not exist leave this registry without queries, so what `missing` still
  // supports comes from the highlight.js table.
  LanguageRegistry empty(QueryLocations{.bundleRoots = {.loadedBundles = "/nonexistent"},
                                        .resourceBase = "/nonexistent"});
  Fixture missing(empty);
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.hint));
    EXPECT_EQ(staged.engine.supports(c.hint), c.withQueries);
    EXPECT_EQ(missing.engine.supports(c.hint), c.withoutQueries);
  }
}

TEST(CodeHighlightEngine, coloursADockerfileBlockThroughHighlightJS) {
  HighlightJSContextHost host(
      {.workerProgram = KESTROW_TEST_HLJS_WORKER, .scriptFolder = KESTROW_TEST_HLJS_SCRIPTS});
  host.setWatchdogTimeout(60);
  const HighlightJSBackend highlightJS(host);
  RouterCache cache;
  const LanguageDetector detector(stagedRegistry(), cache,
                                  [](kf::TextView) { return HighlightJSDetection{}; });
  const HighlightRouter router(cache, detector);
  const TreeSitterBackend treeSitter(stagedRegistry());
  const CodeHighlightEngine engine(treeSitter, &highlightJS, router, stagedRegistry(), detector);
  const kf::Text code = u"FROM ubuntu:22.04\nRUN apt-get update\n# a comment\n";
  const auto segment = [](int64_t location, int64_t length, CodeToken token) {
    return CodeHighlightSegment{.range = {.location = location, .length = length}, .token = token};
  };
  // Offsets count from the start of the whole text: the first line fills 0 to 16 and its line
  // break is 17, so RUN begins at 18. The comment begins at 37 and its 11 characters leave out the
  // final line break. "ubuntu" and the shell command get no segment.
  const std::vector<CodeHighlightSegment> expected{
      segment(0, 4, CodeToken::keyword), segment(12, 5, CodeToken::number),
      segment(18, 3, CodeToken::keyword), segment(37, 11, CodeToken::comment)};
  for (const kf::TextView hint : {u"dockerfile", u"Docker"}) {
    SCOPED_TRACE(kf::toUtf8(hint));
    EXPECT_EQ(engine.highlight(code, hint), expected);
  }
}

}  // namespace
}  // namespace kestrow::highlighting
