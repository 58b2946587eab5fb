/*
 * Converts rich text to Markdown-style lines and checks the result, the paragraph splitting
 * beneath it and the probe that looks for structure. Most cases start from RTF source, which rtf()
 * wraps in a small document and read() parses, so the reader's behaviour is part of what they
 * test. Cases that RTF expresses poorly build a RichText directly. FakeGateway names the stored
 * images and keeps their bytes for comparison.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfdReader.h"
#include "app/editor/paste/AttributedStringSemanticProbe.h"
#include "app/editor/paste/AttributedStringToMarkdown.h"
#include "app/editor/services/MediaStorageGateway.h"

namespace kestrow::editor {
namespace {

namespace Convert = AttributedStringToMarkdown;

// Stores images as "image<N>.<extension>"; fails for the bytes "broken".
class FakeGateway : public MediaStorageGateway {
 public:
  media::MediaResult<std::string> copyMedia(const std::filesystem::path&,
                                            const std::optional<std::string>&) override {
    return kf::unexpected(
        media::MediaStorageError{.domain = "test", .code = 1, .description = "no"});
  }
  media::MediaResult<std::string> saveImageData(std::string_view bytes, std::string_view extension,
                                                const std::optional<std::string>&) override {
    if (bytes == "broken") {
      return kf::unexpected(
          media::MediaStorageError{.domain = "test", .code = 2, .description = "disk full"});
    }
    // The bytes are kept before the name is made, so the number is the new size and begins at 1. A
    // refused image changes neither the list nor the numbering.
    saved.emplace_back(bytes);
    return "image" + std::to_string(saved.size()) + "." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
  std::vector<std::string> saved;
};

// A document with Helvetica (f0) and Courier (f1) and the body given.
std::string rtf(const std::string& body) {
  // Font sizes in RTF are half-points, so \fs24 makes the body 12 points and \fs36 in a case means
  // 18. The body is placed inside the outer group, so its braces must balance unless a broken
  // document is wanted.
  return R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;\f1\fmodern Courier;}\f0\fs24 )" + body + "}";
}

// A failed read is recorded as a test failure and yields an empty text, so the remaining cases of
// a table still run.
clipboard::RichText read(const std::string& source) {
  auto text = clipboard::RtfReader::read(source);
  EXPECT_TRUE(text) << text.error().description;
  return text.value_or(clipboard::RichText{});
}

// Gives an empty string when the file cannot be opened, which the caller checks before parsing.
std::string readFixture(const std::string& name) {
  std::ifstream file(std::string(KESTROW_SOURCE_DIR) + "/tests/app/clipboard/data/" + name,
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(AttributedStringToMarkdown, writesMarkdownStyleLines) {
  struct Case {
    const char* name;
    std::string body;
    std::u16string markdown;
  };
  // With 12-point body text, 24 points gives level 1, 20 gives level 2, and 18 or 17 gives level
  // 3. A line of 15 points becomes a heading only when bold, and then at level 1, while bold at 14
  // stays bold body text. Inline code escapes a backtick, but fenced code is copied as it is. In
  // the table, "e\cell\cell" leaves the third cell empty, hence the trailing separator. In the
  // last case five lines come out because the final \par opens an empty paragraph.
  const std::vector<Case> cases{
      {.name = "an 18-point line among body text is a level-3 heading",
       .body = R"(Intro\par{\fs36 Section}\par Body)",
       .markdown = u"Intro\n### Section\nBody"},
      {.name = "sizes give levels; a bold 15-point line is level 1; headings drop bold",
       .body = R"({\fs48 A}\par{\fs40 B}\par{\fs34 C}\par{\b\fs30 D}\par{\b\fs28 E}\par{\fs30 F})",
       .markdown = u"# A\n## B\n### C\n# D\n**E**\nF"},
      {.name = "emphasis with escapes",
       .body = R"({\i a*b} {\b c^d} {\b\i e\\f} g`h)",
       .markdown = u"*a\\*b* **c\\^d** ***e\\\\f*** g\\`h"},
      {.name = "a fixed-pitch run in body text is inline code",
       .body = R"(run {\f1 x`y} now)",
       .markdown = u"run `x\\`y` now"},
      {.name = "three monospaced paragraphs give one fence, unescaped",
       .body = R"({\f1 a*1\par b\par c}\par after)",
       .markdown = u"```\na*1\nb\nc\n```\nafter"},
      {.name = "a blank line between monospaced paragraphs gives two fences",
       .body = R"({\f1 a\par}\par{\f1 b})",
       .markdown = u"```\na\n```\n\n```\nb\n```"},
      {.name = "links: the bare address when the text is the address, else text and address",
       .body = R"({\field{\*\fldinst HYPERLINK "https://a.example/"}{\fldrslt https://a.example/}})"
               R"(\par{\field{\*\fldinst HYPERLINK "https://b.example/x"}{\fldrslt the site}})"
               R"(\par see https://c.example/p now\par{\b Note:} done)",
       .markdown = u"https://a.example/\nthe site (https://b.example/x)\n"
                   u"see https://c.example/p now\n**Note:** done"},
      {.name = "a text run that is exactly an address is written bare",
       .body = R"(go {\b https://d.example/q})",
       .markdown = u"go https://d.example/q"},
      {.name = "box characters make checklist items",
       .body = "\\u9744 ? open\\par\\u9745 ? done\\par  \\u10003 ? tick\\par\\u9633 ?x",
       .markdown = u"- [ ] open\n- [x] done\n- [x]  \u2713 tick\n- [ ] x"},
      {.name = "list markers: decimal numbers every item 1., check boxes, others bullets",
       .body =
           R"({\*\listtable{\list{\listlevel\levelnfc0}\listid1}{\list{\listlevel\levelnfc23}\listid2})"
           R"({\list{\listlevel{\*\levelmarker \{check\}}}\listid3}})"
           R"({\*\listoverridetable{\listoverride\listid1\ls1}{\listoverride\listid2\ls2})"
           R"({\listoverride\listid3\ls3}})"
           R"(\pard\ls1 one\par two\par\pard\ls2 dot\par\pard\ls3 task\par\pard end)",
       .markdown = u"1. one\n1. two\n- dot\n- [ ] task\nend"},
      {.name = "a 2 by 3 table becomes native rows",
       .body = R"(\trowd\pard\intbl a\cell b\cell c\cell\row\pard\intbl d\cell e\cell\cell\row)"
               R"(\pard after)",
       .markdown = u"& a | b | c\n& d | e | \nafter"},
      {.name = "blank and whitespace-only paragraphs are empty lines; the last terminator adds one",
       .body = R"(a\par   \par\tab\par b\par)",
       .markdown = u"a\n\n\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGateway gateway;
    const auto markdown =
        Convert::convert(read(rtf(c.body)), gateway, markup::TableFormat::kestrow);
    // An assertion, not an expectation, because the next line dereferences the result. One failed
    // conversion therefore ends the whole test.
    ASSERT_TRUE(markdown) << markdown.error().description;
    EXPECT_EQ(kf::toUtf8(*markdown), kf::toUtf8(c.markdown));
  }
}

// The first row has an empty middle cell, giving "a,,b". The second has just one cell and is
// filled up to the three columns of the grid, giving "c,,".
TEST(AttributedStringToMarkdown, tablesFollowTheDefaultFormatAndKeepTheirGrid) {
  const auto text = read(rtf(R"(\trowd\pard\intbl a\cell\cell b\cell\row\pard\intbl c\cell\row)"));
  FakeGateway gateway;
  const auto markdown = Convert::convert(text, gateway, markup::TableFormat::csv);
  ASSERT_TRUE(markdown);
  EXPECT_EQ(kf::toUtf8(*markdown), "&&csv\na,,b\nc,,\n&&\n");
}

TEST(AttributedStringToMarkdown, storesAttachmentsAndWritesTheirCaption) {
  const std::string package = readFixture("two-images.rtfd");
  ASSERT_FALSE(package.empty());
  const auto text = clipboard::RtfdReader::read(package);
  ASSERT_TRUE(text) << text.error().description;
  FakeGateway gateway;
  const auto markdown = Convert::convert(*text, gateway, markup::TableFormat::kestrow);
  ASSERT_TRUE(markdown) << markdown.error().description;
  EXPECT_EQ(kf::toUtf8(*markdown),
            "Trip\n![](image1.png)\n![](image2.jpeg)\n**Two** views\nmissing:");
  // The saved bytes are compared in order, which ties image1 to the PNG data and image2 to the
  // JPEG data. The Markdown alone would not show a swap.
  EXPECT_EQ(gateway.saved, (std::vector<std::string>{"PNGDATA", "JPEGDATA"}));
}

// The style's attachment number is an index into text.attachments, and U+FFFC marks its place in
// the text. The second store fails, so the conversion returns the gateway's error and no Markdown,
// but what was stored before it is not undone.
TEST(AttributedStringToMarkdown, failsWhenAnAttachmentCannotBeStored) {
  clipboard::RichText text;
  text.attachments = {{.contents = "ok", .fileName = "a.PNG"},
                      {.contents = "broken", .fileName = "b.png"}};
  text.append(u"\uFFFC", {.attachment = 0});
  text.append(u"\uFFFC", {.attachment = 1});
  FakeGateway gateway;
  const auto markdown = Convert::convert(text, gateway, markup::TableFormat::kestrow);
  ASSERT_FALSE(markdown);
  EXPECT_EQ(markdown.error().description, "disk full");
  EXPECT_EQ(gateway.saved, std::vector<std::string>{"ok"});  // the first stays stored
}

// Two filled cells are enough to ask for a huge grid: with indices from 0, row and column 5000
// mean 5001 by 5001, or 25,010,001 cells. The conversion must answer such indices with an error.
// The two styles cover "a\n" and "b\n", two units each.
TEST(AttributedStringToMarkdown, refusesATableGridTooLargeToBuild) {
  clipboard::RichText text;
  text.append(u"a\nb\n", {});
  text.paragraphStyles = {
      {.start = 0, .length = 2, .style = {.tableCell = {{.table = 1, .row = 0, .column = 0}}}},
      {.start = 2,
       .length = 2,
       .style = {.tableCell = {{.table = 1, .row = 5000, .column = 5000}}}}};
  FakeGateway gateway;
  const auto markdown = Convert::convert(text, gateway, markup::TableFormat::kestrow);
  ASSERT_FALSE(markdown);
  EXPECT_EQ(markdown.error().description, "pasted table is too large");
}

// Each pair is the paragraph's length without its terminator, then the terminator's length. CR LF
// counts as one terminator of two units, not as two paragraphs. The final newline opens an empty
// last paragraph, {0, 0}. Together the pairs add up to the 13 units of the text, so positions
// computed from them stay aligned with the source.
TEST(AttributedStringToMarkdown, splitsParagraphsAtEveryLineTerminator) {
  clipboard::RichText text;
  text.append(u"a\r\nb\rc\u0085d\u2028e\u2029f\n", {});
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const auto& paragraph : Convert::paragraphs(text)) {
    spans.emplace_back(paragraph.length, paragraph.terminatorLength);
  }
  EXPECT_EQ(spans, (std::vector<std::pair<int64_t, int64_t>>{
                       {1, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}}));
}

// Flags not named in a case are false, and the whole struct is compared, so a flag set by mistake
// fails as surely as a missing one. A large line counts as a heading only beside smaller text:
// when everything is 18 points there is nothing for it to stand out from.
TEST(AttributedStringSemanticProbe, setsAFlagOnlyForStructure) {
  using Flags = AttributedStringSemanticProbe::Flags;
  struct Case {
    const char* name;
    std::string body;
    Flags flags;
  };
  const std::vector<Case> cases{
      {.name = "plain styled prose", .body = R"({\b Bold} and {\i italic}\par more)", .flags = {}},
      {.name = "only 18-point lines", .body = R"({\fs36 One\par Two\par})", .flags = {}},
      {.name = "an 18-point line and body text",
       .body = R"({\fs36 One}\par body)",
       .flags = {.hasHeadings = true}},
      {.name = "code counts as body under a heading",
       .body = R"({\fs48 Title}\par{\f1 code})",
       .flags = {.hasHeadings = true}},
      {.name = "a list", .body = R"(\pard\ls1 item)", .flags = {.hasLists = true}},
      {.name = "a table", .body = R"(\trowd\pard\intbl a\cell\row)", .flags = {.hasTables = true}},
      {.name = "a picture", .body = R"(x{\pict\pngblip 89}y)", .flags = {.hasAttachments = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AttributedStringSemanticProbe::probe(read(rtf(c.body))), c.flags);
  }
}

}  // namespace
}  // namespace kestrow::editor
