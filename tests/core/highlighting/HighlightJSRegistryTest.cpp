/*
 * Checks the tables that name the languages left to highlight.js, and the lookup from a hint to a
 * canonical id. The sizes are pinned, so adding or removing an entry means changing the numbers
 * here as well.
 */
#include <gtest/gtest.h>

#include "core/highlighting/HighlightJSRegistry.h"

namespace kestrow::highlighting {
namespace {

TEST(HighlightJSRegistry, tablesHaveTheirSizes) {
  EXPECT_EQ(HighlightJSRegistry::languageAliases().size(), 55u);
  EXPECT_EQ(HighlightJSRegistry::canonicalIDs().size(), 24u);
  EXPECT_EQ(HighlightJSRegistry::perLanguagePacks().size(), 9u);
  // Packs and alias targets must both be canonical ids; otherwise a hint could resolve to a
  // language the rest of the table does not know.
  for (const auto& pack : HighlightJSRegistry::perLanguagePacks()) {
    EXPECT_TRUE(HighlightJSRegistry::canonicalIDs().contains(pack));
  }
  for (const auto& [hint, identifier] : HighlightJSRegistry::languageAliases()) {
    EXPECT_TRUE(HighlightJSRegistry::canonicalIDs().contains(identifier));
  }
}

TEST(HighlightJSRegistry, canonicalizesExactLowerCaseHints) {
  struct Case {
    kf::Text hint;
    std::optional<kf::Text> expected;
  };
  // The lookup neither trims nor folds case, so "Perl" and " perl" fail and callers must normalize
  // a hint first. "python" is not in this table.
  const Case cases[] = {
      {.hint = u"ps1", .expected = u"powershell"},
      {.hint = u"vb.net", .expected = u"vbnet"},
      {.hint = u"objective-c", .expected = u"objectivec"},
      {.hint = u"c#", .expected = u"csharp"},
      {.hint = u"nginxconf", .expected = u"nginx"},
      {.hint = u"perl", .expected = u"perl"},
      {.hint = u"Perl", .expected = std::nullopt},
      {.hint = u" perl", .expected = std::nullopt},
      {.hint = u"python", .expected = std::nullopt},
      {.hint = u"", .expected = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.hint));
    EXPECT_EQ(HighlightJSRegistry::canonicalize(c.hint), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::highlighting
