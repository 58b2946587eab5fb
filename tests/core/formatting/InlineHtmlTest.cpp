/*
 * Pins the exact HTML that inline note text turns into: escaped text, note links, formats and
 * embedded spans. Whole strings are compared, so even a changed space or attribute order fails.
 * Where spans matter, a context supplies the scanner and the callbacks that turn a link target,
 * formula or timer into output. The fake context answers in visible forms such as H(B) and =[1],
 * so a row shows what a callback was handed. Tests that need other settings alter their own copy
 * of it.
 */
#include <gtest/gtest.h>

#include "core/formatting/InlineHtml.h"
#include "tests/core/formatting/FakeSpanScanner.h"

namespace {

using namespace kestrow::formatting;
using kestrow::formatting::testing::fakeContext;

// Non-ASCII scalars become decimal references: the surrogate pair for U+1F600 is joined first and
// gives 128512, not two numbers. U+007F is still ASCII and passes through, as does the apostrophe.
// A lone surrogate is no scalar, so it comes out as U+FFFD, which is 65533.
TEST(HtmlEscaped, escapesMarkupAndEveryNonAsciiScalar) {
  struct Case {
    std::u16string text;
    std::u16string escaped;
  };
  const Case cases[] = {
      {u"a < b & \"c\" > d", u"a &lt; b &amp; &quot;c&quot; &gt; d"},
      {u"it's", u"it's"},
      {u"é", u"&#233;"},
      {u"\U0001F600", u"&#128512;"},
      {u"\u00A0\u007F", u"&#160;\u007F"},
      {std::u16string{u'a', char16_t{0xDC00}}, u"a&#65533;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.escaped));
    EXPECT_EQ(htmlEscaped(c.text), c.escaped);
  }
}

// Names are percent-encoded as UTF-8 bytes, so é gives %C3%A9. Characters that would break the
// query, such as & # + and =, are encoded, while / : and ~ stay. An empty heading counts as none
// and adds no heading parameter. A lone surrogate has no UTF-8 form and is copied unchanged.
TEST(InlineExportContext, buildsNoteLinkUrls) {
  struct Case {
    std::u16string name;
    std::optional<std::u16string_view> heading;
    std::u16string href;
  };
  const Case cases[] = {
      {u"My Note", u"Part 1", u"kestrow://open?name=My%20Note&heading=Part%201"},
      {u"A&B", std::nullopt, u"kestrow://open?name=A%26B"},
      {u"A&B", u"", u"kestrow://open?name=A%26B"},
      {u"Plan (v2)?#+=", std::nullopt, u"kestrow://open?name=Plan%20%28v2%29%3F%23%2B%3D"},
      {u"Projects/Plan: ~it's*,;@$!", std::nullopt,
       u"kestrow://open?name=Projects/Plan:%20~it's*,;@$!"},
      {u"京都 é", std::nullopt, u"kestrow://open?name=%E4%BA%AC%E9%83%BD%20%C3%A9"},
      {std::u16string{u'x', char16_t{0xD800}}, std::nullopt,
       u"kestrow://open?name=x" + std::u16string(1, char16_t{0xD800})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.href));
    EXPECT_EQ(InlineExportContext::kestrowHref(c.name, c.heading), c.href);
  }
}

// Formats do not nest freely here: in "**a *b* c**" the inner emphasis is dropped, and in "*a **b*
// c**" the overlapped b stays emphasis only, with strong starting after it. Only markers around
// the very same text, as in "***x***", give two tags.
TEST(InlineFormatter, writesLegacyHtmlOfFormatsOnly) {
  struct Case {
    std::u16string text;
    std::u16string html;
  };
  const Case cases[] = {
      {u"**a** and `b`", u"<strong>a</strong> and <code>b</code>"},
      {u"x < y", u"x &lt; y"},
      {u"**a *b* c**", u"<strong>a b c</strong>"},
      {u"*a **b* c**", u"<em>a b</em><strong> c</strong>"},
      {u"***x*** é", u"<strong><em>x</em></strong> &#233;"},
      {u"``x``", u"<code>x</code>"},
      {u"`<b>`", u"<code>&lt;b&gt;</code>"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(InlineFormatter::toHTMLLegacy(c.text), c.html);
  }
}

TEST(InlineFormatter, writesHtmlOfLinksEmbedsAndFormats) {
  InlineExportContext withMedia = fakeContext();
  withMedia.includeMedia = true;
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string html;
    // Null selects the plain fake context declared below the table; a set pointer must refer to a
    // context that outlives the rows.
    const InlineExportContext* context = nullptr;
  };
  const Case cases[] = {
      {"link with fragment and no label", u"see [[Plan#Goals|]] <now>",
       u"see <a href=\"H(Plan#Goals)\" class=\"note-link\">Plan#Goals</a> &lt;now&gt;"},
      {"link label is escaped", u"[[A&B|x < y]]",
       u"<a href=\"H(A&amp;B)\" class=\"note-link\">x &lt; y</a>"},
      {"formats around a link", u"**a** [[B]] *c*",
       u"<strong>a</strong> <a href=\"H(B)\" class=\"note-link\">B</a> <em>c</em>"},
      {"metadata alone vanishes", u"{$ due=2024-05-01}", u""},
      {"media without includeMedia shows its content", u"{@ a&b.png}", u"a&amp;b.png"},
      {"media with includeMedia", u"{@ a b.png}", u"<img src=\"media/a b.png\" alt=\"a b.png\">",
       &withMedia},
      {"math and timer results", u"{= 2*3} and {: 5m}", u"=[2*3] and T[5m]"},
      {"code embed", u"{` x<y}", u"<code>x&lt;y</code>"},
      {"braces that are no span", u"{plain} **b**", u"{plain} <strong>b</strong>"},
  };
  const InlineExportContext context = fakeContext();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InlineFormatter::toHTML(c.text, c.context ? *c.context : context), c.html);
  }
}

// Only spans are lowered; format markers stay as typed, and the text between spans is still
// escaped. Removing the metadata in "x {$ k=v} <y>" leaves the blanks on both sides, hence two
// spaces in the result.
TEST(InlineFormatter, writesSpansOnlyHtmlWithMarkersAsTyped) {
  const InlineExportContext context = fakeContext();
  EXPECT_EQ(InlineFormatter::spansOnlyHTML(u"**a** [[B]]", context),
            u"**a** <a href=\"H(B)\" class=\"note-link\">B</a>");
  EXPECT_EQ(InlineFormatter::spansOnlyHTML(u"x {$ k=v} <y> {= 1}", context), u"x  &lt;y&gt; =[1]");
  EXPECT_EQ(InlineFormatter::spansOnlyHTML(u"*a* & `b`", context), u"*a* &amp; `b`");
  EXPECT_EQ(InlineFormatter::spansOnlyHTML(u"{no span}", context), u"{no span}");
}

TEST(InlineExportContext, findsSpanRangesOnlyWhereSpansCanBe) {
  InlineExportContext context = fakeContext();
  // Counts scanner runs, so the test can tell an empty answer found by scanning from one given
  // without it.
  int scans = 0;
  context.scanSegments = [&](kf::TextView text, const auto& embed, const auto& metadata) {
    ++scans;
    return kestrow::formatting::testing::scanSpans(text, embed, metadata);
  };
  // Closing brackets without an opener cannot form a span, so the scanner must not run at all. In
  // the next text [[B]] covers units 2 to 6 and {= 1} units 8 to 12, while {x} is scanned but is
  // no span.
  EXPECT_TRUE(context.inlineSpanRanges(u"a ]] b } c").empty());
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(context.inlineSpanRanges(u"a [[B]] {= 1} {x}"),
            (std::vector<kf::Range>{{.location = 2, .length = 5}, {.location = 8, .length = 5}}));
  EXPECT_EQ(scans, 1);
}

// Without a scanner, spans stay as literal text but formats still apply. Without a link callback
// the href comes from kestrowHref, with the target split at # into name and heading and the &
// escaped for the attribute; without a math callback the bare expression is shown.
TEST(InlineExportContext, fallsBackWhenCallbacksAreMissing) {
  const InlineExportContext bare;  // no scanner, no callbacks
  EXPECT_EQ(InlineFormatter::toHTML(u"**a** [[B]]", bare), u"<strong>a</strong> [[B]]");
  EXPECT_TRUE(bare.inlineSpanRanges(u"[[B]]").empty());
  InlineExportContext scanning = fakeContext();
  scanning.noteLinkHref = nullptr;
  scanning.evaluateMath = nullptr;
  EXPECT_EQ(InlineFormatter::toHTML(u"[[My Note#Part 1]] {= 2}", scanning),
            u"<a href=\"kestrow://open?name=My%20Note&amp;heading=Part%201\" "
            u"class=\"note-link\">My Note#Part 1</a> 2");
}

}  // namespace
