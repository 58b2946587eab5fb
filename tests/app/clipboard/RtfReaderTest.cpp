#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfdReader.h"

namespace kestrow::clipboard {
namespace {

// The runs of a text as "[text]size" plus b (bold), i (italic), m (fixed pitch), @link, #n
// (attachment n); line breaks written as "\n", U+2028 as "\l".
std::string describe(const RichText& text) {
  std::ostringstream out;
  int64_t start = 0;
  for (const auto& run : text.runs) {
    std::string piece = kf::toUtf8(kf::TextView(text.text).substr(static_cast<size_t>(start),
                                                                  static_cast<size_t>(run.length)));
    std::string shown;
    for (const char c : piece) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    for (size_t at; (at = shown.find("\u2028")) != std::string::npos;) shown.replace(at, 3, "\\l");
    out << '[' << shown << ']' << run.font.pointSize;
    if (run.font.isBold) out << 'b';
    if (run.font.isItalic) out << 'i';
    if (run.font.isFixedPitch) out << 'm';
    if (run.link) out << '@' << *run.link;
    if (run.attachment) out << '#' << *run.attachment;
    start += run.length;
  }
  return out.str();
}

TEST(RtfReader, readsTextWithItsCharacterAttributes) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string runs;
  };
  const std::vector<Case> cases{
      {.name = "paragraphs",
       .rtf = R"({\rtf1\ansi Hello\par World\
Again})",
       .runs = "[Hello\\nWorld\\nAgain]12"},
      {.name = "bold, italic and size, scoped by groups",
       .rtf = R"({\rtf1 {\b bold} \i it\i0  \fs36 big\plain  plain})",
       .runs = "[bold]12b[ ]12[it]12i[ ]12[big]18[ plain]12"},
      {.name = "unicode with fallbacks skipped, \\uc0, negative values and surrogate pairs",
       .rtf = R"({\rtf1 a\u8226?b\uc2\u8212\'97\'97c\uc0\u-3913 \u-10179\u-8704 })",
       .runs = "[a\u2022b\u2014c\uF0B7\U0001F600]12"},
      {.name = "code page escapes: the document's, then a font's own character set",
       .rtf =
           R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0 Arial;\f1\fcharset204 Cyr;}\'93q\'94 {\f1\'c0}})",
       .runs = "[\u201Cq\u201D \u0410]12"},
      {.name = "a double-byte code page joins its byte pairs",
       .rtf = R"({\rtf1{\fonttbl\f0\fnil\fcharset128 Gothic;}\'82\'a0\'82\'a2})",
       .runs = "[\u3042\u3044]12"},
      {.name = "escaped symbols and named characters",
       .rtf = R"({\rtf1 \{x\}\\\~y\tab z\line w\emdash\bullet\_})",
       .runs = "[{x}\\\u00A0y\tz\\lw\u2014\u2022\u2011]12"},
      {.name = "fixed pitch from the family, the pitch or the name; traits from the face name",
       .rtf =
           R"({\rtf1{\fonttbl{\f0\fswiss Helvetica;}{\f1\fmodern Custom;}{\f2\fnil\fprq1 Other;})"
           R"({\f3\fnil Menlo-Regular;}{\f4\fnil{\*\panose 0203}Helvetica-BoldOblique;}})"
           R"(\f0 a\f1 b\f2 c\f3 d\f4 e})",
       .runs = "[a]12[bcd]12m[e]12bi"},
      {.name = "skipped destinations, hidden text and unknown starred groups",
       .rtf = R"({\rtf1{\colortbl;\red0\green0\blue0;}{\info{\title T}}{\*\generator G;})"
              R"({\*\unknown x}{\listtext 1.}a{\v hidden}b})",
       .runs = "[ab]12"},
      {.name = "a HYPERLINK field links its result",
       .rtf = R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "https://example.com/a"}})"
              R"({\fldrslt {\ul site}}} now})",
       .runs = "[see ]12[site]12@https://example.com/a[ now]12"},
      {.name = "a local anchor field is no link",
       .rtf = R"({\rtf1 {\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt up}}})",
       .runs = "[up]12"},
      {.name = "text after the closing brace is ignored",
       .rtf = R"({\rtf1 in}out)",
       .runs = "[in]12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = RtfReader::read(c.rtf);
    ASSERT_TRUE(text) << text.error().description;
    EXPECT_EQ(describe(*text), c.runs);
  }
}

TEST(RtfReader, givesParagraphsTheirListMarkersAndTableCells) {
  const std::string rtf =
      R"({\rtf1{\*\listtable)"
      R"({\list\listtemplateid1{\listlevel\levelnfc23{\*\levelmarker \{disc\}}{\leveltext\'01\u8226 ;}}\listid1})"
      R"({\list{\listlevel\levelnfc0{\*\levelmarker \{decimal\}}}{\listlevel\levelnfc23}\listid2})"
      R"({\list{\listlevel{\*\levelmarker \{check\}}}\listid3})"
      R"({\list{\listlevel\levelnfc0}\listid4}})"
      R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1})"
      R"({\listoverride\listid2\ls2}{\listoverride\listid3\ls3}{\listoverride\listid4\ls4}})"
      R"(\pard\ls1\ilvl0 {\listtext\tab\u8226\tab}dot\par)"
      R"(\pard\ls2\ilvl0 one\par\pard\ls2\ilvl1 nested\par)"
      R"(\pard\ls3 box\par\pard\ls4 word\par\pard\ls9 unknown\par)"
      R"(\pard plain\par)"
      R"(\trowd\cellx100\cellx200\pard\intbl a\cell b\cell\row)"
      R"(\trowd\pard\intbl c\cell d\par e\cell\row)"
      R"(\pard between\par)"
      R"(\pard\intbl x\cell\row})";
  const auto text = RtfReader::read(rtf);
  ASSERT_TRUE(text) << text.error().description;
  struct Expected {
    std::u16string paragraph;
    std::optional<ListMarker> marker;
    std::optional<TableCellBlock> cell;
  };
  const std::vector<Expected> expected{
      {.paragraph = u"dot", .marker = ListMarker::other, .cell = {}},
      {.paragraph = u"one", .marker = ListMarker::decimal, .cell = {}},
      {.paragraph = u"nested", .marker = ListMarker::other, .cell = {}},
      {.paragraph = u"box", .marker = ListMarker::check, .cell = {}},
      {.paragraph = u"word", .marker = ListMarker::decimal, .cell = {}},
      {.paragraph = u"unknown", .marker = ListMarker::other, .cell = {}},
      {.paragraph = u"plain", .marker = {}, .cell = {}},
      {.paragraph = u"a", .marker = {}, .cell = TableCellBlock{.table = 1, .row = 0, .column = 0}},
      {.paragraph = u"b", .marker = {}, .cell = TableCellBlock{.table = 1, .row = 0, .column = 1}},
      {.paragraph = u"c", .marker = {}, .cell = TableCellBlock{.table = 1, .row = 1, .column = 0}},
      {.paragraph = u"d", .marker = {}, .cell = TableCellBlock{.table = 1, .row = 1, .column = 1}},
      {.paragraph = u"e", .marker = {}, .cell = TableCellBlock{.table = 1, .row = 1, .column = 1}},
      {.paragraph = u"between", .marker = {}, .cell = {}},
      {.paragraph = u"x", .marker = {}, .cell = TableCellBlock{.table = 2, .row = 0, .column = 0}},
  };
  size_t start = 0;
  for (const auto& paragraph : expected) {
    SCOPED_TRACE(kf::toUtf8(paragraph.paragraph));
    ASSERT_EQ(text->text.substr(start, paragraph.paragraph.size()), paragraph.paragraph);
    const auto style = text->paragraphStyleAt(static_cast<int64_t>(start));
    EXPECT_EQ(style.listMarker, paragraph.marker);
    EXPECT_EQ(style.tableCell, paragraph.cell);
    start += paragraph.paragraph.size() + 1;
  }
  EXPECT_EQ(start, text->text.size());
}

TEST(RtfReader, readsPicturesAndNamedAttachments) {
  const RtfReader::AttachmentFiles files{{"Shot 1.png", "PNGBYTES"}};
  const std::string rtf =
      "{\\rtf1 a{\\pict\\pngblip\\picw1 89 50\n4e 47}b"
      "{\\*\\shppict{\\pict\\jpegblip\\bin3 \xff\xd8\xff}}{\\nonshppict{\\pict\\wmetafile8 0102}}"
      "{\\pict\\wmetafile8 0102}"
      "{{\\NeXTGraphic Shot 1.png \\width20 \\height20 \\appleattachmentpadding0}\\'ac}c"
      "{{\\NeXTGraphic gone.png \\width20}\xac}}";
  const auto text = RtfReader::read(rtf, files);
  ASSERT_TRUE(text) << text.error().description;
  EXPECT_EQ(text->text, u"a\uFFFCb\uFFFC\uFFFCc\uFFFC");
  const std::vector<RichTextAttachment> attachments{
      {.contents = std::string("\x89PNG"), .fileName = "image.png"},
      {.contents = std::string("\xff\xd8\xff"), .fileName = "image.jpg"},
      {.contents = std::string("PNGBYTES"), .fileName = "Shot 1.png"},
      {.contents = std::nullopt, .fileName = "gone.png"},
  };
  EXPECT_EQ(text->attachments, attachments);
  EXPECT_EQ(describe(*text), "[a]12[\uFFFC]12#0[b]12[\uFFFC]12#1[\uFFFC]12#2[c]12[\uFFFC]12#3");
}

TEST(RtfReader, refusesWhatIsNotWholeRtf) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string error;
  };
  const std::vector<Case> cases{
      {.name = "plain text",
       .rtf = "Hello",
       .error = "not RTF: the data does not start with {\\rtf"},
      {.name = "empty", .rtf = "", .error = "not RTF: the data does not start with {\\rtf"},
      {.name = "truncated", .rtf = "{\\rtf1 {\\b open", .error = "the RTF ends inside a group"},
      {.name = "\\bin past the end",
       .rtf = "{\\rtf1{\\pict\\pngblip\\bin999 ab}}",
       .error = "\\bin length runs past the end of the RTF"},
      {.name = "negative \\bin",
       .rtf = "{\\rtf1{\\pict\\bin-5 ab}}",
       .error = "\\bin length runs past the end of the RTF"},
      {.name = "nesting too deep",
       .rtf = "{\\rtf1" + std::string(5000, '{') + std::string(5001, '}'),
       .error = "the RTF nests groups too deeply"},
      {.name = "a row of too many cells",
       .rtf =
           [] {
             std::string rtf = "{\\rtf1\\trowd\\pard\\intbl ";
             for (int i = 0; i < 1100; ++i) rtf += "x\\cell ";
             return rtf + "\\row}";
           }(),
       .error = "a table row holds too many cells"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = RtfReader::read(c.rtf);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().description, c.error);
  }
}

// --- RTFD ---------------------------------------------------------------------------------

std::string number(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}
std::string fileWrapper(const std::string& contents) {
  return number(1) + number(static_cast<uint32_t>(contents.size())) + contents;
}
std::string flattened(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "rtfd" + number(0) + number(3) + number(static_cast<uint32_t>(entries.size()));
  for (const auto& [name, wrapper] : entries) {
    out += number(static_cast<uint32_t>(name.size())) + name;
  }
  for (const auto& [name, wrapper] : entries) out += number(static_cast<uint32_t>(wrapper.size()));
  for (const auto& [name, wrapper] : entries) out += wrapper;
  return out;
}

TEST(RtfdReader, readsTheTextWithThePackagesFiles) {
  const std::string package = flattened({
      {"__@PreferredName@__", fileWrapper("note.rtfd")},
      {"TXT.rtf", fileWrapper("{\\rtf1 {{\\NeXTGraphic a.png \\width1}\\'ac}cap}")},
      {"a.png", fileWrapper("IMG")},
      {"sub", number(3) + number(0)},
  });
  const auto files = RtfdReader::files(package);
  ASSERT_TRUE(files) << files.error().description;
  EXPECT_EQ(files->size(), 2u);
  EXPECT_EQ(files->at("a.png"), "IMG");

  const auto text = RtfdReader::read(package);
  ASSERT_TRUE(text) << text.error().description;
  EXPECT_EQ(text->text, u"\uFFFCcap");
  ASSERT_EQ(text->attachments.size(), 1u);
  EXPECT_EQ(text->attachments[0].contents, "IMG");
}

TEST(RtfdReader, refusesBrokenPackages) {
  const std::string good = flattened({{"TXT.rtf", fileWrapper("{\\rtf1 x}")}});
  struct Case {
    const char* name;
    std::string data;
    std::string error;
  };
  const std::vector<Case> cases{
      {.name = "RTF itself", .data = "{\\rtf1 x}", .error = "not a flattened RTFD package"},
      {.name = "header only", .data = "rtfd\0\0", .error = "RTFD package ends in its header"},
      {.name = "a file at the top",
       .data = "rtfd" + number(0) + fileWrapper("x"),
       .error = "RTFD package does not hold a folder"},
      {.name = "count larger than the bytes",
       .data = "rtfd" + number(0) + number(3) + number(0xFFFFFFFF),
       .error = "RTFD entry count too large"},
      {.name = "name past the end",
       .data =
           "rtfd" + number(0) + number(3) + number(1) + number(50) + "TXT" + number(0) + number(0),
       .error = "RTFD entry name runs past the package"},
      {.name = "truncated contents",
       .data = good.substr(0, good.size() - 3),
       .error = "RTFD entry runs past the package"},
      {.name = "no text",
       .data = flattened({{"a.png", fileWrapper("IMG")}}),
       .error = "RTFD package has no TXT.rtf"},
      {.name = "text that is not RTF",
       .data = flattened({{"TXT.rtf", fileWrapper("plain")}}),
       .error = "not RTF: the data does not start with {\\rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = RtfdReader::read(c.data);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().description, c.error);
  }
}

}  // namespace
}  // namespace kestrow::clipboard
