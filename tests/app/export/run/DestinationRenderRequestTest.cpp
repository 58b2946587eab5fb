/*
 * Checks how an export destination's preset determines the Markdown that is rendered for it: the
 * dialect, the treatment of footnotes and the form of the front matter. A table of presets goes
 * through destinationRenderRequest, and each request is compared field by field. The destination's
 * own switches must come through unchanged.
 */
#include <gtest/gtest.h>

#include "app/export/run/ExportRun.h"

namespace kestrow::exporting {
namespace {

using interchange::FootnoteLoweringPolicy;
using rendered::RenderedMarkupFlavor;

TEST(DestinationRenderRequest, followsThePresetsDialectCapabilitiesAndFootnotes) {
  struct Case {
    const char16_t* preset;
    RenderedMarkupFlavor flavor;
    FootnoteLoweringPolicy footnotes;
    // The front matter form (1 Obsidian YAML, 2 standard YAML, 0 none); none: no options.
    std::optional<uint8_t> frontmatter;
  };
  // A value of 0 means that front matter options exist but ask for no block, whereas nullopt means
  // there are no options. The last row is a preset with no settings of its own: it gets plain
  // Markdown, untouched footnotes and no options.
  const Case cases[] = {
      {u"obsidian", RenderedMarkupFlavor::obsidian, FootnoteLoweringPolicy::gfmReference(), 1},
      {u"customFolder", RenderedMarkupFlavor::plain, FootnoteLoweringPolicy::gfmReference(), 2},
      {u"bear", RenderedMarkupFlavor::bear, FootnoteLoweringPolicy::gfmReference(), 0},
      {u"appleNotesShortcut", RenderedMarkupFlavor::plain,
       FootnoteLoweringPolicy::superscriptWithNotesSectionDefault(), 0},
      {u"notion", RenderedMarkupFlavor::notion,
       FootnoteLoweringPolicy::superscriptWithNotesSectionDefault(), 0},
      {u"todoist", RenderedMarkupFlavor::plain, FootnoteLoweringPolicy::strip(), 0},
      {u"things", RenderedMarkupFlavor::plain, FootnoteLoweringPolicy::strip(), 0},
      {u"reminders", RenderedMarkupFlavor::plain, FootnoteLoweringPolicy::strip(), 0},
      {u"someday", RenderedMarkupFlavor::plain, FootnoteLoweringPolicy::passthrough(),
       std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.preset));
    // Both switches are set by hand, so the checks below show that the request copies them
    // whatever the preset is.
    const ExportDestination destination{
        .presetId = test.preset, .includeMedia = false, .appendToDailyNote = true};
    const auto metadata = markup::MetadataValues::empty();
    const rendered::RenderedMarkdownRequest request =
        destinationRenderRequest(destination, metadata);
    EXPECT_EQ(request.flavor, test.flavor);
    EXPECT_EQ(request.footnotePolicy, test.footnotes);
    // The footnote policy can also be asked for on its own, and both routes have to agree.
    EXPECT_EQ(footnotePolicyOf(destination), test.footnotes);
    EXPECT_FALSE(request.includeMedia);
    EXPECT_TRUE(request.appendToDailyNote);
    // Must be an ASSERT: it ends the test before the options are read from a request that has
    // none.
    ASSERT_EQ(request.frontMatter.has_value(), test.frontmatter.has_value());
    if (test.frontmatter) {
      EXPECT_EQ(request.frontMatter->frontmatter, *test.frontmatter);
    }
  }
  // Obsidian is also checked for options the table doesn't cover: inline tags written with a hash,
  // and custom key-value pairs passed on.
  const auto obsidian = destinationRenderRequest({.presetId = u"obsidian"}, {});
  EXPECT_EQ(obsidian.frontMatter->inlineTagSyntax, interchange::InlineTagSyntax::hash);
  EXPECT_TRUE(obsidian.frontMatter->emitArbitraryPairs);
}

}  // namespace
}  // namespace kestrow::exporting
