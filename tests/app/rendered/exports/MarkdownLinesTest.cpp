/*
 * Checks the Markdown of single items and of blocks by running short notes through sync, rebuild
 * and renderedMarkdown. Most expectations go through markdownOf, which loads a new note on each
 * call, so no state passes from one case to the next. Flavour, media and settings are varied one
 * at a time to show what each of them changes. The last test works on the instance directly
 * because it needs a second rebuild.
 */
#include <gtest/gtest.h>

#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

using Flavor = RenderedMarkupFlavor;

// Returns UTF-8 so that a mismatch prints as readable text. The default context is made anew for
// each call and lives until the call returns.
std::string markdownOf(kf::TextView note, Flavor flavor = Flavor::plain, bool includeMedia = true,
                       const RenderedExportContext& context = test::testContext()) {
  const test::LoadedNote loaded = test::loadNote(note);
  return kf::toUtf8(renderedMarkdown(*loaded.instance,
                                     {.flavor = flavor, .includeMedia = includeMedia}, context));
}

TEST(ItemMarkdown, linesOfSingleItems) {
  struct Case {
    const char* name;
    const char16_t* note;
    Flavor flavor;
    const char* expected;
  };
  // Output indents by four spaces a level where the note uses two, so four spaces before "deep"
  // become eight. "12 apples" needs no backslash, because a number reads as a list marker only
  // with the full stop after it. The two spaces after a math item are a Markdown hard break and
  // belong to the expected text.
  const Case cases[] = {
      {"a bullet two levels deep", u"* top\n    * deep", Flavor::plain, "- top\n        - deep"},
      {"digits and a full stop are escaped", u"1. one\n12 apples", Flavor::plain,
       "\\1. one\n\n12 apples"},
      {"other numerals count as numbers", u"٣. three", Flavor::plain, "\\٣. three"},
      {"an escaped line that reads as a heading", u"\\# hash", Flavor::plain, "\\# hash"},
      {"a web picture with a parenthesis", u"@ https://x.org/a(b).png", Flavor::plain,
       "![https://x.org/a(b).png](<https://x.org/a(b).png>)"},
      {"a local picture (its address encoded)", u"@ my pic.png", Flavor::bear,
       "![my pic.png](file:///vault/kestrow-media/my%20pic.png)"},
      {"no video for iA Writer", u"@ clip.mov\n@ pic.png", Flavor::iaWriter,
       "![pic.png](file:///vault/kestrow-media/pic.png)"},
      {"a failing math item", u"= 2+", Flavor::obsidian, "2+ (Unexpected end of expression)  "},
      {"a quantity is not wrapped in obsidian", u"= 5 kg", Flavor::obsidian, "5 kg = 5 kg  "},
      {"a conversion in plain", u"= 1 mi to km", Flavor::plain, "1 mi = 1.609344 km  "},
      {"a note link and an inline sum", u"see [[Other Note]] and {= 2*3}", Flavor::plain,
       "see [Other Note](kestrow://open?name=Other%20Note) and 6"},
      {"inline metadata is dropped", u"+ Buy milk {$ due=2024-05-01}", Flavor::plain,
       "## Tasks\n- [ ] Buy milk "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownOf(c.note, c.flavor), c.expected);
  }
  // With media left out the picture leaves no empty line behind either, so "after" is the whole
  // output.
  EXPECT_EQ(markdownOf(u"@ pic.png\nafter", Flavor::plain, false), "after");
}

TEST(ItemMarkdown, quotationsIgnoreTheirDefinitionAndCalloutsFollowTheirs) {
  ExportSettings settings = test::testSettings();
  // Every definition gets the same style, so any difference in the output comes from the item's
  // type. The highlight becomes bold italic and the quotation stays plain.
  for (markup::CalloutDefinition& definition : settings.calloutDefinitions) {
    definition.fontWeight = u"medium";
    definition.isItalic = true;
  }
  // The highlight group comes out first although the quotation is the first line of the note.
  EXPECT_EQ(markdownOf(u"\" said\n! hot", Flavor::plain, true, test::testContext(settings)),
            "## Important\n> ***hot***\n\n## Quote\n> said");
}

TEST(ItemMarkdown, smartTypographyTransformsTextButNotCode) {
  const RenderedExportContext context = test::testContext(test::testSettings(true));
  // Outside the backticks the straight quotes turn curly and the double hyphen becomes a dash; the
  // same quotes inside the code span stay straight.
  EXPECT_EQ(markdownOf(u"\"quoted\" -- `\"code\"`", Flavor::plain, true, context),
            "“quoted” — `\"code\"`");
}

TEST(MarkdownLines, obsidianCalloutRunsAndBlocks) {
  // Two loose quotations share one header; a named block in the group gets its own header after
  // an empty line, and a quotation after it opens a new run.
  EXPECT_EQ(markdownOf(u"\" a\n\" b\n\"\" Box\nx\n\"\"\n\" c", Flavor::obsidian),
            "> [!quote]\n> a\n> b\n\n> [!quote] Box\n> x\n\n> [!quote]\n> c");
  // A named code block in obsidian is a callout of kind code; without a name a table is plain.
  EXPECT_EQ(markdownOf(u"``swift Demo\nlet a = 1\n``\n&&\na | b\n&&", Flavor::obsidian),
            "> [!code] Demo\n> ```swift\n> let a = 1\n> ```\n\n| a | b |\n| --- | --- |");
  // Ulysses writes no callout: the name is a bold line of its own, and an empty line separates it
  // from the code fence.
  EXPECT_EQ(markdownOf(u"``swift Demo\nlet a = 1\n``", Flavor::ulysses),
            "**Demo**\n\n```swift\nlet a = 1\n```");
}

TEST(MarkdownLines, mathBlocksEndEveryLineButTheLastWithABreak) {
  // The two trailing spaces keep the results on separate lines within one paragraph. The last line
  // has nothing after it and so gets none.
  EXPECT_EQ(markdownOf(u"==\n1\n2\n3\n=="), "1  \n2  \n3");
  // The aggregate is now the last line, so the 3 gets a break as well, and so does the name. The
  // sum is 1 + 2 + 3 = 6 over 3 values.
  EXPECT_EQ(markdownOf(u"==sum Total\n1\n2\n3\n=="),
            "**Total**  \n1  \n2  \n3  \nsum = 6 (3 values)");
}

TEST(MarkdownLines, namedCalloutBlocksTakeAHeadingByTier) {
  // The group already has a level 2 title, so the block's name goes one level below it.
  EXPECT_EQ(markdownOf(u"!! Box\none\n!!"), "## Important\n### Box\n> one");
  ExportSettings settings = test::testSettings();
  test::LoadedNote note = test::loadNote(u"!! Box\none\n!!");
  // A stored preference with empty lists uplifts nothing, so the highlight loses its group title
  // and the block's name moves up to level 2. The rebuild that follows is given the same nodes and
  // document as the first one and is therefore forced.
  note.instance->displayPreference.set(DisplayPreference{});
  (void)note.instance->rebuild({.nodes = note.result.nodes,
                                .document = note.result.document,
                                .footnotePairs = note.result.footnotePairs,
                                .force = true});
  EXPECT_EQ(kf::toUtf8(renderedMarkdown(*note.instance, {}, test::testContext())), "## Box\n> one");
}

}  // namespace
}  // namespace kestrow::rendered
