/*
 * Checks how inline text is lowered to Markdown and to plain text when the caller transforms the
 * stretches between spans. The formatter replaces each span itself and hands the gaps, in text
 * order, to a callback whose result goes into the output unchanged. The recording callback wraps
 * its piece in parentheses, so an expected string shows where gaps began and ended, and its log
 * shows the end flag.
 */
#include <gtest/gtest.h>

#include "core/formatting/InlineMarkdown.h"
#include "tests/core/formatting/FakeSpanScanner.h"

namespace {

using namespace kestrow::formatting;
using kestrow::formatting::testing::fakeContext;

// A transform that shows where the gaps were and records each call.
struct RecordingTransform {
  std::vector<std::pair<std::u16string, bool>> calls;

  // The returned callback holds a pointer to this object, so the object must stay alive and in
  // place while the formatter uses it.
  InlineFormatter::MarkdownGapTransform markdown() {
    return [this](kf::TextView piece, bool runsToEnd) {
      calls.emplace_back(std::u16string(piece), runsToEnd);
      return u"(" + std::u16string(piece) + u")";
    };
  }
  InlineFormatter::PlainTextGapTransform plain() {
    return [this](kf::TextView piece) {
      // Plain-text callbacks receive no end flag, so false is only a filler that keeps one log
      // type for both.
      calls.emplace_back(std::u16string(piece), false);
      return u"(" + std::u16string(piece) + u")";
    };
  }
};

// Both outputs come from the same text and context. Label escapes belong to Markdown only: "x]
// [y\" gains backslashes there and stays bare in plain text. Likewise preserveMathSource keeps {=
// 2*3} in Markdown, while plain text still shows the evaluated result. Metadata yields nothing,
// yet the gaps around it are not joined.
TEST(InlineFormatter, lowersSpansToMarkdownAndTransformsTheGaps) {
  InlineExportContext withMedia = fakeContext();
  withMedia.includeMedia = true;
  InlineExportContext preserving = fakeContext();
  preserving.preserveMathSource = true;
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string markdown;
    std::u16string plain;
    const InlineExportContext* context = nullptr;
  };
  const Case cases[] = {
      {"no spans: one call with the end flag", u"a ]] b } *c*", u"(a ]] b } *c*)",
       u"(a ]] b } *c*)"},
      {"a link ending the text", u"see [[Plan#Goals]]", u"(see )[Plan#Goals](H(Plan#Goals))",
       u"(see )Plan#Goals"},
      {"brackets in a label are escaped", u"[[A|x] [y\\]]", u"[x\\] \\[y\\\\](H(A))", u"x] [y\\"},
      {"media with includeMedia and a space in its source", u"{@ a b.png}",
       u"![a b.png](<media/a b.png>)", u"a b.png", &withMedia},
      {"media source without space is bare", u"{@ a.png}", u"![a.png](media/a.png)", u"a.png",
       &withMedia},
      {"media without includeMedia", u"{@ a.png}", u"a.png", u"a.png"},
      {"math kept as written", u"x {= 2*3}", u"(x ){= 2*3}", u"(x )=[2*3]", &preserving},
      {"math evaluated", u"{= 2*3} y", u"=[2*3]( y)", u"=[2*3]( y)"},
      {"code and timer embeds", u"{` a*b} {: 5m}", u"`a*b`( )T[5m]", u"a*b( )T[5m]"},
      {"metadata splits the text in two", u"a {$ k=v} b", u"(a )( b)", u"(a )( b)"},
  };
  const InlineExportContext context = fakeContext();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InlineExportContext& used = c.context ? *c.context : context;
    RecordingTransform markdown;
    EXPECT_EQ(InlineFormatter::markdownInline(c.text, used, markdown.markdown()), c.markdown);
    RecordingTransform plain;
    EXPECT_EQ(InlineFormatter::plainTextInline(c.text, used, plain.plain()), c.plain);
  }
}

// The flag means that the gap reaches the end of the whole text, not that it is the last gap: " c
// " is followed by metadata that outputs nothing, and still gets false. Empty gaps, such as the
// one before a leading [[B]], cause no call.
TEST(InlineFormatter, flagsOnlyTheGapThatRunsToTheEnd) {
  const InlineExportContext context = fakeContext();
  RecordingTransform transform;
  (void)InlineFormatter::markdownInline(u"a [[B]] c {$ k=v}", context, transform.markdown());
  EXPECT_EQ(transform.calls,
            (std::vector<std::pair<std::u16string, bool>>{{u"a ", false}, {u" c ", false}}));
  RecordingTransform whole;
  (void)InlineFormatter::markdownInline(u"[[B]] tail", context, whole.markdown());
  EXPECT_EQ(whole.calls, (std::vector<std::pair<std::u16string, bool>>{{u" tail", true}}));
}

TEST(InlineFormatter, escapesMarkdownLinkTextAndDestinations) {
  EXPECT_EQ(InlineFormatter::mdLinkDisplayEscape(u"a\\b[c]d"), u"a\\\\b\\[c\\]d");
  struct Case {
    std::u16string url;
    std::u16string destination;
  };
  // A space or parenthesis forces the angle-bracket form, and inside it < and > must be encoded,
  // since a bare > would end the destination early. Without such a trigger, "plain<x>" is left
  // alone.
  const Case cases[] = {
      {u"a b<c>", u"<a b%3Cc%3E>"},
      {u"a(b)", u"<a(b)>"},
      {u"plain<x>", u"plain<x>"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.url));
    EXPECT_EQ(InlineExportContext::mdLinkDestination(c.url), c.destination);
  }
}

}  // namespace
