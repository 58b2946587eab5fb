/*
 * Checks the path from a language hint to a usable tree-sitter configuration: the hint is matched
 * against the alias table, query files are looked up in bundle folders, and the result is kept for
 * later requests. Tests that need working queries point a registry at the staged resources. Those
 * that need missing or broken ones lay out a bundle in a temporary folder first and then create a
 * registry over it. The last test drives the bundle search alone, without a registry.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/QueryBundleLocator.h"
#include "core/highlighting/TreeSitterBackend.h"
#include "platform/base/Log.h"

namespace kestrow::highlighting {
namespace {

namespace fs = std::filesystem;

QueryLocations stagedLocations() {
  return QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_TEST_RESOURCES_DIR},
                        .resourceBase = KESTROW_TEST_RESOURCES_DIR};
}

// Owns one directory on disk for the length of a test. Declare it before the registry that reads
// from it: locals are destroyed in reverse order, so the files then outlive the registry.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrow-highlighting-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of a
    // non-const string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  [[nodiscard]] const fs::path& path() const { return path_; }

  // Parent folders are made first because an ofstream creates none. The stream is a temporary that
  // closes at the end of its statement, so the file is complete on return, and empty contents
  // still leave an existing file.
  void write(const fs::path& relative, const std::string& contents) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative) << contents;
  }

 private:
  fs::path path_;
};

TEST(LanguageRegistry, canonicalizesLowerCasedHintsOfRegisteredGrammars) {
  struct Case {
    kf::Text hint;
    std::optional<kf::Text> expected;
  };
  // Letter case is folded but spaces are not trimmed: "CXX" gives cpp, while " cxx" and "cxx "
  // give nothing.
  const Case cases[] = {
      {.hint = u"CXX", .expected = u"cpp"},        {.hint = u" cxx", .expected = std::nullopt},
      {.hint = u"cxx ", .expected = std::nullopt}, {.hint = u"C#", .expected = u"csharp"},
      {.hint = u"Py", .expected = u"python"},      {.hint = u"docker", .expected = std::nullopt},
      {.hint = u"yml", .expected = u"yaml"},       {.hint = u"perl", .expected = std::nullopt},
      {.hint = u"", .expected = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.hint));
    EXPECT_EQ(LanguageRegistry::canonicalize(c.hint), c.expected);
  }
  EXPECT_EQ(LanguageRegistry::aliases().size(), 51u);
}

TEST(LanguageRegistry, listsTheRegisteredIdentifiersInOrder) {
  const auto& ids = LanguageRegistry::registeredLanguageIDs();
  // Fatal on a mismatch, because the iterator arithmetic below needs at least four entries.
  ASSERT_EQ(ids.size(), 24u);
  EXPECT_EQ(std::vector<kf::Text>(ids.begin(), ids.begin() + 4),
            (std::vector<kf::Text>{u"bash", u"c", u"cpp", u"csharp"}));
  EXPECT_EQ(std::vector<kf::Text>(ids.end() - 2, ids.end()),
            (std::vector<kf::Text>{u"typescript", u"yaml"}));
  // An alias whose target is not a registered identifier fails here, with the hint printed.
  for (const auto& [hint, id] : LanguageRegistry::aliases()) {
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) != ids.end()) << kf::toUtf8(hint);
  }
}

TEST(LanguageRegistry, buildsEachConfigurationOnceAndCachesIt) {
  LanguageRegistry registry(stagedLocations());
  const auto typescript = registry.configuration(u"ts");
  ASSERT_NE(typescript, nullptr);
  EXPECT_EQ(typescript->displayName, "TypeScript");
  EXPECT_NE(typescript->highlights, nullptr);
  EXPECT_TRUE(registry.supports(u"TSX"));
  // Compares pointers, so a second build for the canonical name would fail even if its contents
  // were equal.
  EXPECT_EQ(registry.configuration(u"typescript"), typescript);
  EXPECT_FALSE(registry.supports(u"perl"));
}

TEST(LanguageRegistry, tellsWhetherAHintNeedsABuildWithoutBuilding) {
  LanguageRegistry registry(stagedLocations());
  EXPECT_FALSE(registry.isBuilt(u"ts"));
  // Would be true if the question just before, through the alias, had started a build.
  EXPECT_FALSE(registry.isBuilt(u"typescript")) << "asking builds nothing";
  EXPECT_TRUE(registry.isBuilt(u"perl")) << "a hint of no grammar has nothing to build";
  // Built through one spelling, the language then counts as built under its canonical name, while
  // python stays unbuilt.
  ASSERT_NE(registry.configuration(u"TS"), nullptr);
  EXPECT_TRUE(registry.isBuilt(u"typescript"));
  EXPECT_FALSE(registry.isBuilt(u"python"));
}

TEST(LanguageRegistry, leavesDockerfileToHighlightJSWithoutLoggingAMissingBundle) {
  LanguageRegistry registry(stagedLocations());
  kf::LogCapture capture;
  EXPECT_FALSE(registry.supports(u"dockerfile"));
  EXPECT_EQ(registry.configuration(u"docker"), nullptr);
  EXPECT_TRUE(registry.isBuilt(u"dockerfile")) << "a hint of no grammar has nothing to build";
  EXPECT_EQ(
      TreeSitterBackend(registry).highlight(u"FROM debian\nRUN true\n", Plan::tree(u"dockerfile")),
      std::vector<CodeHighlightSegment>{});
  EXPECT_TRUE(capture.entries().empty());
}

TEST(LanguageRegistry, keepsAConfigurationWithoutHighlightsAndLogsItOnce) {
  TemporaryFolder folder;
  // The bundle exists and has an empty locals query but no highlights query, so the configuration
  // is built with only one of the two set.
  folder.write("TreeSitterPython_TreeSitterPython.bundle/queries/locals.scm", "");
  LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = folder.path()}, .resourceBase = {}});
  kf::LogCapture capture;
  const auto python = registry.configuration(u"python");
  ASSERT_NE(python, nullptr);
  EXPECT_EQ(python->highlights, nullptr);
  EXPECT_NE(python->locals, nullptr);
  EXPECT_EQ(registry.configuration(u"py"), python);
  EXPECT_EQ(TreeSitterBackend(registry).highlight(u"if x: pass", Plan::tree(u"python")),
            std::vector<CodeHighlightSegment>{});
  // Two lookups and one highlight call have run by now, yet only one message is expected. The
  // fatal check also guards the index below.
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0],
            "LanguageRegistry: Python loaded with NO highlights query from " +
                (folder.path() / "TreeSitterPython_TreeSitterPython.bundle/queries").string() +
                " (readable=false)");
}

TEST(LanguageRegistry, aQueryThatDoesNotCompileGivesNoConfiguration) {
  TemporaryFolder folder;
  // The query is well formed but names a node type that the Go grammar lacks, so it fails when
  // compiled against that grammar.
  folder.write("TreeSitterGo_TreeSitterGo.bundle/queries/highlights.scm", "(no_such_node) @x");
  LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = folder.path()}, .resourceBase = {}});
  kf::LogCapture capture;
  EXPECT_FALSE(registry.supports(u"go"));
  EXPECT_FALSE(registry.supports(u"golang"));
  EXPECT_TRUE(capture.messages().empty());
  // Vendored folders that are missing give none without a log entry.
  EXPECT_FALSE(registry.supports(u"yaml"));
  EXPECT_TRUE(capture.messages().empty());
}

TEST(QueryBundleLocator, prefersACandidateWithReadableHighlights) {
  TemporaryFolder folder;
  const fs::path installed = folder.path() / "share";
  const fs::path code = folder.path() / "bin";
  fs::create_directories(installed / "B.bundle/queries");
  fs::create_directories(code);
  // The code folder stands for two places to search: Contents/Resources below it, and its parent,
  // which here is the temporary folder itself.
  const QueryBundleLocator::SearchRoots roots{.loadedBundles = installed, .codeFolder = code};

  // Neither readable: the first existing candidate.
  fs::create_directories(folder.path() / "B.bundle/queries");
  EXPECT_EQ(QueryBundleLocator::locate("B", roots), installed / "B.bundle");

  // Only the later one readable: that one.
  folder.write("B.bundle/queries/highlights.scm", "");
  // An empty highlights.scm is enough to count as readable; the locator does not judge its
  // contents.
  EXPECT_EQ(QueryBundleLocator::locate("B", roots), code.parent_path() / "B.bundle");

  folder.write("bin/Contents/Resources/B.bundle/Contents/Resources/queries/highlights.scm", "");
  // Two candidates are readable now, and the one below the code folder wins over the one beside
  // it.
  EXPECT_EQ(QueryBundleLocator::locate("B", roots), code / "Contents/Resources/B.bundle");
  EXPECT_EQ(QueryBundleLocator::queriesFolder(code / "Contents/Resources/B.bundle"),
            code / "Contents/Resources/B.bundle/Contents/Resources/queries");

  EXPECT_EQ(QueryBundleLocator::locate("C", roots), std::nullopt);
  // A bundle installed under its bare name counts too.
  fs::create_directories(installed / "C");
  EXPECT_EQ(QueryBundleLocator::locate("C", roots), installed / "C");
}

}  // namespace
}  // namespace kestrow::highlighting
