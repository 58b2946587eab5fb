/*
 * Checks how a title and a Markdown body become the plain text, style runs and attachments of a
 * Notes payload. The early tests call the parsing steps directly or through buildRuns: line
 * markers, emphasis, links, tables and code fences. A fixture with files on disk then covers
 * images through buildNotesPayload, including the size warning. The last test decodes a whole
 * payload with NotesClipboardReader, down to the cells of its table.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "platform/base/Log.h"

namespace kestrow::clipboard {
namespace {

using namespace NotesClipboardBuilder;

BuiltRuns runsOf(kf::TextView markdown, bool nativeTables = true) {
  // With an empty title the text still starts with two newlines, which is why expectations here
  // begin with "\n\n".
  return buildRuns(u"", markdown, true, nativeTables, ImageFolders{});
}

// The body's first paragraph after the title and the empty line (two runs of length 1).
const NotesClipboardBuilder::Run& firstBodyRun(const BuiltRuns& built) {
  // The returned reference points into `built`, so that object has to outlive it.
  EXPECT_GE(built.runs.size(), 3U);
  return built.runs[2];
}

TEST(NotesPayload, titleAndBodyBecomeRuns) {
  // With both parts empty there is no text at all, not even the newlines that otherwise set the
  // title apart.
  const BuiltRuns empty = buildRuns(u"", u"", true, true, ImageFolders{});
  EXPECT_TRUE(empty.plainText.empty());
  EXPECT_TRUE(empty.runs.empty());

  const BuiltRuns built = buildRuns(u"T", u"Hello", true, true, ImageFolders{});
  EXPECT_EQ(built.plainText, u"T\n\nHello");
  EXPECT_EQ(built.runs, (std::vector<NotesClipboardBuilder::Run>{
                            {.length = 2, .styleType = 0}, {.length = 1}, {.length = 5}}));
}

TEST(NotesPayload, lineMarkersGiveStylesAndIndents) {
  struct Case {
    const char16_t* line;
    const char16_t* text;
    std::optional<int64_t> style;
    std::optional<bool> checked;
    int64_t indent;
  };
  // Indent is the number of leading spaces halved and rounded down, so 4 give 2 and 3 give 1. A
  // capital "[X]" is no checkbox and stays as the text of a bullet. Digits of other scripts number
  // a list too, but the space after the dot is required. An indented "#" is left alone, spaces
  // included.
  const std::vector<Case> cases{
      {u"- [x] Milk", u"Milk", 103, true, 0},
      {u"- [ ] Milk", u"Milk", 103, false, 0},
      {u"- [X] Milk", u"[X] Milk", 100, std::nullopt, 0},
      {u"    - deep", u"deep", 100, std::nullopt, 2},
      {u"   - odd", u"odd", 100, std::nullopt, 1},
      {u"12. twelfth", u"twelfth", 102, std::nullopt, 0},
      {u"\u0663. arabic three", u"arabic three", 102, std::nullopt, 0},
      {u"### small", u"small", 2, std::nullopt, 0},
      {u"## mid", u"mid", 1, std::nullopt, 0},
      {u"# big", u"big", 1, std::nullopt, 0},
      {u"  # not a heading", u"  # not a heading", std::nullopt, std::nullopt, 0},
      {u"> quoted", u"quoted", 100, std::nullopt, 0},
      {u"12.no space", u"12.no space", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    const BuiltRuns built = runsOf(c.line);
    EXPECT_EQ(built.plainText, u"\n\n" + kf::Text(c.text));
    const NotesClipboardBuilder::Run& run = firstBodyRun(built);
    // An unset style differs from style 0, which is the title, so the optional itself is compared.
    EXPECT_EQ(run.styleType, c.style);
    EXPECT_EQ(run.isChecked, c.checked);
    EXPECT_EQ(run.indentLevel, c.indent);
  }
}

TEST(NotesPayload, emphasisSegments) {
  struct Case {
    const char16_t* text;
    std::vector<InlineSpan> segments;
  };
  // Flag 1 is bold, 2 italic and 3 both. In "**b***i" the first two asterisks after "b" close the
  // bold, and the third opens nothing that is ever closed, so it stays in the text. Underscores
  // aren't markers.
  const std::vector<Case> cases{
      {u"a **w** b", {{.text = u"a "}, {.text = u"w", .flags = 1}, {.text = u" b"}}},
      {u"*i* and ***both***",
       {{.text = u"i", .flags = 2}, {.text = u" and "}, {.text = u"both", .flags = 3}}},
      {u"a * b", {{.text = u"a * b"}}},
      {u"in*si*de", {{.text = u"in"}, {.text = u"si", .flags = 2}, {.text = u"de"}}},
      // An unclosed marker stays text.
      {u"2*3 = 6", {{.text = u"2*3 = 6"}}},
      {u"**open", {{.text = u"**open"}}},
      {u"**b***i", {{.text = u"b", .flags = 1}, {.text = u"*i"}}},
      {u"_under_", {{.text = u"_under_"}}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(emphasisSegments(c.text), c.segments);
  }
}

TEST(NotesPayload, inlineSpansTakeLinksAndCode) {
  // Code loses its backticks but gets no flag, and emphasis inside it still applies. Neighbouring
  // pieces with the same format are joined, which is how " and " and "co" become one span.
  EXPECT_EQ(inlineSpans(u"see [a](https://x) and `co*de*`"),
            (std::vector<InlineSpan>{{.text = u"see "},
                                     {.text = u"a", .link = "https://x"},
                                     {.text = u" and co"},
                                     {.text = u"de", .flags = 2}}));
  // An image reference contains link syntax after its "!", yet it must not be taken for a link.
  EXPECT_EQ(inlineSpans(u"![pic](https://x/a.png)"),
            (std::vector<InlineSpan>{{.text = u"![pic](https://x/a.png)"}}));
  // A link's label is taken as it is, with its asterisks.
  EXPECT_EQ(inlineSpans(u"[**no**](https://x)"),
            (std::vector<InlineSpan>{{.text = u"**no**", .link = "https://x"}}));
}

TEST(NotesPayload, tablesBecomeAttachmentsOrMonospacedRows) {
  const kf::Text markdown = u"| A | Bee |\n|---|:-:|\n| 1 | 2 |\n| 3 |\nafter";
  const BuiltRuns native = runsOf(markdown);
  EXPECT_EQ(native.plainText, u"\n\n\uFFFC\nafter");
  ASSERT_TRUE(native.runs[2].tableAttachment);
  const TableAttachment& table = *native.runs[2].tableAttachment;
  EXPECT_EQ(table.columns, (std::vector<kf::Text>{u"A", u"Bee"}));
  // The short row "| 3 |" is filled up with an empty cell to match the two columns.
  EXPECT_EQ(table.dataRows, (std::vector<std::vector<kf::Text>>{{u"1", u"2"}, {u"3", u""}}));

  const BuiltRuns text = runsOf(markdown, false);
  EXPECT_EQ(text.plainText, u"\n\nA  Bee\n1  2  \n3     \nafter");
  EXPECT_EQ(text.runs[2].styleType, 4);

  // One line is no table; a row of empty cells is a row, not a separator.
  EXPECT_EQ(runsOf(u"| just | one |").plainText, u"\n\n| just | one |");
  // The separator is dropped even as the third line, after a data row. `index` is moved past the
  // lines that were used, so the caller goes on from there.
  std::vector<kf::Text> lines{u"| a |", u"| |", u"|---|"};
  size_t index = 0;
  const auto parsed = parseTable(lines, index);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(index, 3U);
  EXPECT_EQ(parsed->dataRows, (std::vector<std::vector<kf::Text>>{{u""}}));
}

TEST(NotesPayload, codeFencesKeepTheirLines) {
  const BuiltRuns built = runsOf(u"```\n**x** | y |\n| z |\n```\nend");
  // The fence lines vanish, while asterisks and pipes between them stay literal. Two adjacent
  // lines with pipes would otherwise be read as a table.
  EXPECT_EQ(built.plainText, u"\n\n**x** | y |\n| z |\nend");
  EXPECT_EQ(built.runs[2].styleType, 4);
  EXPECT_EQ(built.runs[3].styleType, 4);
  EXPECT_EQ(built.runs[4].styleType, std::nullopt);
}

// Gives each test its own vault directory, with files whose exact sizes the tests choose.
class NotesPayloadImages : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = std::filesystem::temp_directory_path() /
             ("notes-payload-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(vault_);
  }
  void TearDown() override { std::filesystem::remove_all(vault_); }

  kf::Text reference(const std::string& name, size_t bytes) {
    // The filler is no decodable picture, so the loader passes it on unchanged and the attachment
    // has exactly `bytes` bytes. The temporary stream closes at the end of the statement, so the
    // file is complete before it is loaded.
    std::ofstream(vault_ / name, std::ios::binary) << std::string(bytes, 'z');
    return kf::toUtf16("![](file://" + (vault_ / name).string() + ")");
  }

  std::filesystem::path vault_;
};

TEST_F(NotesPayloadImages, wordsBesideImagesStayAndEveryReferenceEmbeds) {
  const kf::Text line = u"- see " + reference("a.png", 10) + u" and " + reference("b.gif", 20) +
                        u" " + reference("c.txt", 3);
  const auto folders = ImageFolders::ofVault(vault_);
  const NotesClipboardPayload payload = buildNotesPayload(u"T", line, true, true, folders);
  // Taking the references out closes up the spaces around them, and the images follow the words as
  // paragraphs of their own. The text file leaves no placeholder, just a drop.
  EXPECT_EQ(payload.plainText, u"T\n\nsee and\n\uFFFC\n\uFFFC");
  EXPECT_EQ(payload.attachments.size(), 2U);
  ASSERT_EQ(payload.mediaDrops.size(), 1U);
  EXPECT_EQ(payload.mediaDrops[0].filename, u"c.txt");

  // With images turned off the references still disappear from the text, but nothing is loaded, so
  // "c.txt" isn't reported as dropped either.
  const NotesClipboardPayload withoutImages = buildNotesPayload(u"T", line, false, true, folders);
  EXPECT_EQ(withoutImages.plainText, u"T\n\nsee and");
  EXPECT_TRUE(withoutImages.attachments.empty());
  EXPECT_TRUE(withoutImages.mediaDrops.empty());
}

TEST_F(NotesPayloadImages, largePayloadsAreLogged) {
  const auto folders = ImageFolders::ofVault(vault_);
  const kf::Text big = reference("big.png", largePayloadBytes - 100);
  {
    // The sizes add up to exactly largePayloadBytes here, which must stay silent. The block ends
    // this capture before the next one starts.
    kf::LogCapture log;
    const auto payload =
        buildNotesPayload(u"", big + u"\n" + reference("small.png", 100), true, true, folders);
    EXPECT_EQ(payload.attachments.size(), 2U);
    EXPECT_TRUE(log.messages().empty());
  }
  kf::LogCapture log;
  const auto payload =
      buildNotesPayload(u"", big + u"\n" + reference("small.png", 101), true, true, folders);
  // One more byte passes the limit: -100 + 101 = 1 over 52428800. The figure is the sum of the
  // attachments alone, without the note document.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                "Notes clipboard payload is large: 52428801 bytes (50 MB) across 2 attachments. "
                "Notes may drop some images on paste."}));
}

TEST(NotesPayload, thePayloadDecodesWithTheClipboardReader) {
  const NotesClipboardPayload payload =
      buildNotesPayload(u"Title", u"**bold** text\n| A | B |\n|---|---|\n| 1 | 2 |\n- [x] done",
                        true, true, ImageFolders{});
  auto document = NotesClipboardReader::decodeNoteDocument(payload.protoData);
  ASSERT_TRUE(document) << document.error().description();
  EXPECT_EQ(document->text, payload.plainText);
  int64_t total = 0;
  for (const auto& run : document->runs) total += run.length;
  // Lengths count UTF-16 units, and together they must cover the text without gaps or overlap.
  EXPECT_EQ(total, static_cast<int64_t>(payload.plainText.size()));
  ASSERT_EQ(payload.tableMergeableData.size(), 1U);
  // The table data is gzipped; inside, the table sits in field 3 of field 2.
  auto inflated = NotesClipboardReader::gunzip(payload.tableMergeableData.begin()->second);
  ASSERT_TRUE(inflated);
  auto object = NotesClipboardReader::field(*inflated, 2);
  ASSERT_TRUE(object);
  auto data = NotesClipboardReader::field(*object, 3);
  ASSERT_TRUE(data);
  auto table = NotesClipboardReader::decodeTable(*data);
  ASSERT_TRUE(table);
  // The header is the first row of the grid, and the separator line leaves no trace.
  EXPECT_EQ(table->grid, (std::vector<std::vector<std::string>>{{"A", "B"}, {"1", "2"}}));
}

}  // namespace
}  // namespace kestrow::clipboard
