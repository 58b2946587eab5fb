/*
 * Checks adaptForDialect with pairs of input and expected Markdown. Bear and Ulysses each rewrite
 * blank lines, headings or tables in their own way, while the four dialects in the last test
 * return the text unchanged. The UTF-8 trace names the input of a failing pair.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/export/model/DialectAdaptation.h"

namespace kestrow::exporting {
namespace {

struct Case {
  const char16_t* input;
  const char16_t* expected;
};

void expectAdapted(ExportDialect dialect, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.input));
    EXPECT_EQ(adaptForDialect(c.input, dialect), c.expected);
  }
}

// Blank lines after a heading all go, but only one goes before it: "text\n\n\n# H" keeps one of
// its two. Elsewhere a run of blank lines shrinks to its first line, which keeps its own spaces,
// as in "a\n \n\t\nb\n".
TEST(DialectAdaptation, bearTightensBlankLinesAroundHeadings) {
  expectAdapted(ExportDialect::bear, {
                                         {u"# H\n\n\ntext", u"# H\ntext"},
                                         {u"text\n\n# H", u"text\n# H"},
                                         {u"text\n\n\n# H", u"text\n\n# H"},
                                         {u"a\n\n\n\nb", u"a\n\nb"},
                                         {u" \t", u" \t"},
                                         {u"", u""},
                                         {u"# H\n", u"# H"},
                                         {u"a\n \n\t\nb\n", u"a\n \nb\n"},
                                     });
}

// A leading "#" gains another even without a space after it. Separator rows lose their colons and
// indentation, and a table gets a blank line on each side unless one is already there.
TEST(DialectAdaptation, ulyssesShiftsHeadingsAndTidiesTables) {
  expectAdapted(ExportDialect::ulysses,
                {
                    {u"# H", u"## H"},
                    {u"#tag line", u"##tag line"},
                    {u"|:---|---:|", u"| --- | --- |"},
                    {u"|:---:|", u"| --- |"},
                    // Only a row with "---" in it counts as a separator row.
                    {u"|:-:|", u"|:-:|"},
                    {u"|-a-|---|", u"|-a-|---|"},
                    {u"  |:---|", u"| --- |"},
                    {u"  |-a-|---|", u"  |-a-|---|"},
                    {u"text\n| a |\nafter", u"text\n\n| a |\n\nafter"},
                    {u"| a |\n|---|\n\nafter", u"| a |\n| --- |\n\nafter"},
                    {u"a\n\n\nb", u"a\n\nb"},
                    {u"# T\n| a |", u"## T\n\n| a |"},
                });
}

TEST(DialectAdaptation, otherDialectsLeaveTheTextAlone) {
  // The sample holds a heading, extra blank lines, an aligned separator row and a CRLF, so a rule
  // of Bear or Ulysses applied by mistake would show.
  const kf::Text text = u"# H\n\n\n|:---|\ntext\r\n\n\n";
  for (ExportDialect dialect : {ExportDialect::plain, ExportDialect::obsidian,
                                ExportDialect::iaWriter, ExportDialect::notion}) {
    EXPECT_EQ(adaptForDialect(text, dialect), text);
  }
}

}  // namespace
}  // namespace kestrow::exporting
