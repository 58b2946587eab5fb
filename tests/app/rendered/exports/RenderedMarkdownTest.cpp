/*
 * Compares the Markdown of small notes across all six flavours, and then looks more closely at
 * tables, code and named math in two of them. A note is synced and rebuilt once and then rendered
 * repeatedly from the same instance. The flavour list and the expected texts are matched by
 * position, so both must keep the same order.
 */
#include <array>

#include <gtest/gtest.h>

#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

using Flavor = RenderedMarkupFlavor;
// This order is the index into each row's expected texts. Moving an entry here would compare a
// flavour with another one's text.
constexpr std::array<Flavor, 6> allFlavors{Flavor::plain, Flavor::obsidian, Flavor::iaWriter,
                                           Flavor::bear,  Flavor::ulysses,  Flavor::notion};

// Takes a loaded instance and not note text, so that several flavours can be rendered from one
// rebuild.
kf::Text markdownOf(const NoteRenderInstance& instance, Flavor flavor,
                    const RenderedExportContext& context = test::testContext()) {
  return renderedMarkdown(instance, {.flavor = flavor}, context);
}

// Small notes in each flavour, in the order plain, obsidian, iaWriter, bear, ulysses, notion.
TEST(RenderedMarkdown, smallNotesInEveryFlavour) {
  struct Case {
    const char* name;
    const char16_t* note;
    // Each row needs all six texts. One that is left out would be a null pointer, and the loop
    // below would pass it on to be converted.
    std::array<const char16_t*, 6> expected;
  };
  // Ulysses marks tasks with box characters where the other flavours write [x] and [ ]. Obsidian
  // replaces the titles of highlight and quotation groups with callout headers but keeps "##
  // Tasks". Obsidian and Ulysses space out the formula as 2 + 2 inside their math signs, while iA
  // Writer wraps it as typed. In the math block the second line uses the x set by the first, so x
  // * 2 gives 6.
  const Case cases[] = {
      {"a completed and an open task",
       u"+ Buy milk\n+ Eggs\n- Buy milk",
       {u"## Tasks\n- [x] Buy milk\n- [ ] Eggs", u"## Tasks\n- [x] Buy milk\n- [ ] Eggs",
        u"## Tasks\n- [x] Buy milk\n- [ ] Eggs", u"## Tasks\n- [x] Buy milk\n- [ ] Eggs",
        u"## Tasks\n- ☑ Buy milk\n- ☐ Eggs", u"## Tasks\n- [x] Buy milk\n- [ ] Eggs"}},
      {"highlight and quotation groups",
       u"! careful\n\" quoted",
       {u"## Important\n> **careful**\n\n## Quote\n> quoted",
        u"> [!important]\n> careful\n\n> [!quote]\n> quoted",
        u"## Important\n==careful==\n\n## Quote\n> quoted",
        u"## Important\n==careful==\n\n## Quote\n> quoted",
        u"## Important\n> **careful**\n\n## Quote\n> quoted",
        u"## Important\n> **careful**\n\n## Quote\n> quoted"}},
      {"nested bullets and numbered items",
       u"* one\n* two\n  * nested\n% first\n% second",
       {u"- one\n- two\n    - nested\n\n1. first\n2. second",
        u"- one\n- two\n    - nested\n\n1. first\n2. second",
        u"- one\n- two\n    - nested\n\n1. first\n2. second",
        u"- one\n- two\n    - nested\n\n1. first\n2. second",
        u"- one\n- two\n    - nested\n\n1. first\n2. second",
        u"- one\n- two\n    - nested\n\n1. first\n2. second"}},
      {"a rule and a math item",
       u"~\n= 2+2",
       {u"---\n\n2+2 = 4  ", u"---\n\n$2 + 2 = 4$  ", u"* * *\n\n$2+2 = 4$  ", u"---\n\n2+2 = 4  ",
        u"----\n\n$$2 + 2 = 4$$  ", u"---\n\n2+2 = 4  "}},
      {"a math block",
       u"==\nx = 3\nx * 2\n==",
       {u"x = 3  \n6", u"$x = 3$  \n$6$", u"$$x = 3$$  \n$$6$$", u"x = 3  \n6",
        u"$$x = 3$$  \n$$6$$", u"x = 3  \n6"}},
      {"a named block of tasks",
       u"++ Groceries\napples\npears\n++",
       {u"## Tasks\n**Groceries**  \n- [ ] apples\n- [ ] pears",
        u"## Tasks\n> [!note] Groceries\n> - [ ] apples\n> - [ ] pears",
        u"## Tasks\n**Groceries**  \n- [ ] apples\n- [ ] pears",
        u"## Tasks\n**Groceries**  \n- [ ] apples\n- [ ] pears",
        u"## Tasks\n**Groceries**\n\n- ☐ apples\n- ☐ pears",
        u"## Tasks\n**Groceries**  \n- [ ] apples\n- [ ] pears"}},
      {"paragraphs stay apart and a list marker is escaped",
       u"para one\npara two\n1. looks numbered",
       {u"para one\n\npara two\n\n\\1. looks numbered",
        u"para one\n\npara two\n\n\\1. looks numbered",
        u"para one\n\npara two\n\n\\1. looks numbered",
        u"para one\n\npara two\n\n\\1. looks numbered",
        u"para one\n\npara two\n\n\\1. looks numbered",
        u"para one\n\npara two\n\n\\1. looks numbered"}},
      {"two headed sections",
       u"# A\nx\n# B\ny",
       {u"# A\n\nx\n\n# B\n\ny", u"# A\n\nx\n\n# B\n\ny", u"# A\n\nx\n\n# B\n\ny",
        u"# A\n\nx\n\n# B\n\ny", u"# A\n\nx\n\n# B\n\ny", u"# A\n\nx\n\n# B\n\ny"}},
      {"comments, metadata and timers give no line",
       u"/ a comment\n$ key: value\n: 5m\nkept",
       {u"kept", u"kept", u"kept", u"kept", u"kept", u"kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded outside the flavour loop: all six results must come from the same instance, so one
    // rendering must not affect the next.
    const test::LoadedNote note = test::loadNote(c.note);
    for (size_t f = 0; f < allFlavors.size(); ++f) {
      // Shows the number of the enum value, so a failure names the flavour as well as the row.
      SCOPED_TRACE(static_cast<int>(allFlavors[f]));
      // Both sides are converted to UTF-8 only to make a mismatch readable.
      EXPECT_EQ(kf::toUtf8(markdownOf(*note.instance, allFlavors[f])), kf::toUtf8(c.expected[f]));
    }
  }
}

TEST(RenderedMarkdown, tablesCodeAndNamedMathBlocks) {
  // The table has two header cells, so the 3 in its first row is dropped and the row with only 4
  // gains an empty cell. The code block has no name and the other two blocks have one, which shows
  // both ways of starting a block.
  const test::LoadedNote note = test::loadNote(
      u"&& Prices\na | b\n1 | 2 | 3\n4\n&&\n``swift\nlet a = 1\n``\n== Sum\n3\n4\n==");
  // The table's name is followed by an empty line, while the math block's name ends in a hard
  // break and its results follow directly.
  EXPECT_EQ(kf::toUtf8(markdownOf(*note.instance, Flavor::plain)),
            "**Prices**\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n| 4 |  |\n\n"
            "```swift\nlet a = 1\n```\n\n"
            "**Sum**  \n3  \n4");
  // Both named blocks become callouts, of kind note for the table and math for the math block, and
  // each of their lines starts with "> ". The code block without a name stays outside any callout.
  EXPECT_EQ(kf::toUtf8(markdownOf(*note.instance, Flavor::obsidian)),
            "> [!note] Prices\n> | a | b |\n> | --- | --- |\n> | 1 | 2 |\n> | 4 |  |\n\n"
            "```swift\nlet a = 1\n```\n\n"
            "> [!math] Sum\n> $3$  \n> $4$");
}

}  // namespace
}  // namespace kestrow::rendered
