/*
 * Exercises the paste transformers for RTF, RTFD, HTML and Apple Notes, first alone and then
 * behind the dispatcher that chooses among them. A transformer is first asked through canTransform
 * whether the data has structure worth converting, and transform then delivers text or a decode
 * error to a callback. Expected text is mostly written as Markdown and passed through markupOf,
 * the same import named in the conversion test. The dispatcher tests use a scripted clipboard and
 * a recording bridge, and rely on the callbacks arriving before the calls return.
 */
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/editor/paste/RTFPasteTransformer.h"
#include "app/editor/paste/RichPasteTransformers.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "tests/app/editor/services/RecordingBridge.h"

namespace kestrow::editor {
namespace {

using markup::TableFormat;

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
    // A refused image has already returned, so numbers go to stored images alone. Tests that share
    // one gateway across several runs also share this count.
    return "image" + std::to_string(++stored) + "." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
  int stored = 0;
};

// A file that cannot be opened gives an empty string, so the failure shows up in the checks that
// use the bytes.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(KESTROW_SOURCE_DIR) + "/tests/app/clipboard/data/" + name,
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

kf::Data data(std::string bytes) { return kf::Data{.bytes = std::move(bytes)}; }

// Expected values go through the real importer, so these tests fix the Markdown fed into it and
// not the importer's own output. The format must match the one the transformer under test was
// given, or table blocks will differ.
kf::Text markupOf(kf::TextView markdown, TableFormat format = TableFormat::kestrow) {
  return interchange::MarkdownToKestrow::convert(markdown, markup::PrefixMapping::defaultMapping(),
                                                 format);
}

// The transform's result, which these transformers give before returning.
assist::RichPasteResult run(assist::RichPasteTransformer& transformer, const std::string& bytes,
                            MediaStorageGateway& gateway) {
  // The callback writes to this local by reference, so it has to run before transform returns. If
  // it did not, the expectation below fails and an empty text is returned in place of a result.
  std::optional<assist::RichPasteResult> result;
  transformer.transform(data(bytes), gateway, [&](assist::RichPasteResult r) { result = r; });
  EXPECT_TRUE(result.has_value());
  return result.value_or(kf::Text());
}

// Transformers take a function that returns the format, not a fixed value, so that the setting can
// change during their lifetime.
const auto kestrowFormat = [] { return TableFormat::kestrow; };

TEST(RTFPasteTransformer, acceptsOnlyReadableTextWithStructure) {
  RTFPasteTransformer rtf(kestrowFormat);
  RTFDPasteTransformer rtfd(kestrowFormat);
  struct Case {
    const char* name;
    // A reference, so the transformers must be declared before the case table and outlive it.
    assist::RichPasteTransformer& transformer;
    std::string bytes;
    bool accepted;
  };
  // Two separate reasons lead to a refusal: the bytes cannot be read, or they read well but carry
  // no structure. The malformed case contains a list item, so it is the unclosed group that makes
  // it fail. The same structured.rtf is accepted as RTF and refused as RTFD, because the RTFD
  // transformer wants a package and not bare RTF.
  const std::vector<Case> cases{
      {.name = "body text with one 18-point line",
       .transformer = rtf,
       .bytes = R"({\rtf1 Intro\par{\fs36 Title}\par body})",
       .accepted = true},
      {.name = "only 18-point lines",
       .transformer = rtf,
       .bytes = R"({\rtf1\fs36 One\par Two})",
       .accepted = false},
      {.name = "styled prose",
       .transformer = rtf,
       .bytes = R"({\rtf1 {\b bold} and {\i italic}})",
       .accepted = false},
      {.name = "malformed",
       .transformer = rtf,
       .bytes = R"({\rtf1\pard\ls1 item)",
       .accepted = false},
      {.name = "not RTF", .transformer = rtf, .bytes = "hello", .accepted = false},
      {.name = "a word processor's document",
       .transformer = rtf,
       .bytes = fixture("structured.rtf"),
       .accepted = true},
      {.name = "an RTFD package with images",
       .transformer = rtfd,
       .bytes = fixture("two-images.rtfd"),
       .accepted = true},
      {.name = "bare RTF offered as RTFD",
       .transformer = rtfd,
       .bytes = fixture("structured.rtf"),
       .accepted = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.transformer.canTransform(data(c.bytes)), c.accepted);
  }
  // These are the clipboard type names that data is offered under. The decode errors tested
  // further down name the formats differently, as public.rtf and public.rtfd.
  EXPECT_EQ(rtf.pasteboardType(), "text/rtf");
  EXPECT_EQ(rtfd.pasteboardType(), "com.apple.flat-rtfd");
}

// Runs canTransform and transform on the same bytes, with an empty markup standing for a refusal.
// Newlines and indentation between tags must not reach the output, while the spacing inside pre
// must. A header row is written like the other rows, a link becomes its text followed by the
// address in brackets, and both numbered items are written as "1.".
TEST(HTMLRichTextPasteTransformer, takesStructuredHtmlAndLeavesProseToThePage) {
  HTMLRichTextPasteTransformer html(kestrowFormat);
  FakeGateway gateway;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> markup;  // none: declined
  };
  const std::vector<Case> cases{
      {.name = "a bold word and a two-row table",
       .bytes = "<meta charset='utf-8'><p>A <b>bold</b> word</p>"
                "<table>\n<tr><th>Name</th><th>Qty</th></tr>\n<tr><td>Tea</td><td>2</td></tr>"
                "</table>",
       .markup = "A **bold** word\n& Name | Qty\n& Tea | 2"},
      {.name = "a paragraph with a link and a list",
       .bytes = "<p>See <a href=\"https://example.org/x\">the site</a> for:</p>"
                "<ul>\n  <li>one</li>\n  <li><i>two</i></li>\n</ul>",
       .markup = "See the site (https://example.org/x) for:\n- one\n- *two*"},
      {.name = "numbered items and a task",
       .bytes = "<ol><li>first</li><li>second</li></ol>"
                "<ul><li><input type=checkbox checked> done</li></ul>",
       .markup = "1. first\n1. second\n- [x] done"},
      {.name = "a heading over body text, then code",
       .bytes = "<h2>Plan</h2><p>body</p><pre>a  b\nc</pre>",
       .markup = "## Plan\nbody\n```\na  b\nc\n```"},
      {.name = "styled prose", .bytes = "<p>Just <b>bold</b> text</p>", .markup = std::nullopt},
      {.name = "script and style only",
       .bytes = "<style>p{}</style><script>alert(1)</script>",
       .markup = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool accepted = html.canTransform(data(c.bytes));
    EXPECT_EQ(accepted, c.markup.has_value());
    // A refused case stops here. The second test guards the dereference below when a case was
    // accepted against expectation.
    if (!accepted || !c.markup) continue;
    const auto result = run(html, c.bytes, gateway);
    ASSERT_TRUE(std::holds_alternative<kf::Text>(result));
    EXPECT_EQ(kf::toUtf8(std::get<kf::Text>(result)), kf::toUtf8(markupOf(kf::toUtf16(*c.markup))));
  }
  EXPECT_EQ(html.pasteboardType(), "text/html");
}

// The inline image is stored and gets a line of its own, with the caption trimmed on the next. The
// remote image leaves no trace in the text, and a count of one shows that nothing was stored for
// it.
TEST(HTMLRichTextPasteTransformer, storesInlineImagesInTheVault) {
  HTMLRichTextPasteTransformer html(kestrowFormat);
  FakeGateway gateway;
  // "PNG" in base64, and a remote image that is not fetched.
  const std::string bytes =
      "<p><img src=\"data:image/png;base64,UE5H\"> caption "
      "<img src=\"https://example.org/a.png\"></p>";
  ASSERT_TRUE(html.canTransform(data(bytes)));
  const auto result = run(html, bytes, gateway);
  ASSERT_TRUE(std::holds_alternative<kf::Text>(result));
  EXPECT_EQ(kf::toUtf8(std::get<kf::Text>(result)),
            kf::toUtf8(markupOf(u"![](image1.png)\ncaption")));
  EXPECT_EQ(gateway.stored, 1);
}

// One document covers a heading, bullets, a numbered link, a fenced block and emphasis, so it also
// fixes how they follow each other: list items stand on adjacent lines, and the empty line before
// the fence is kept.
TEST(RTFPasteTransformer, convertsThroughTheMarkdownImport) {
  RTFPasteTransformer rtf(kestrowFormat);
  FakeGateway gateway;
  const auto result = run(rtf, fixture("structured.rtf"), gateway);
  ASSERT_TRUE(std::holds_alternative<kf::Text>(result));
  EXPECT_EQ(kf::toUtf8(std::get<kf::Text>(result)),
            kf::toUtf8(markupOf(u"### Shopping list\n"
                                u"Things to buy this week:\n"
                                u"- Bread\n"
                                u"- Caf\u00E9 beans\n"
                                u"1. Call the shop (https://shop.example/)\n"
                                u"\n"
                                u"```\nlet total = 3 * 4\nprint(total)\n```\n"
                                u"Done with *all* of it.")));
}

TEST(RTFPasteTransformer, writesTablesInTheDefaultFormatReadAtEachPaste) {
  TableFormat format = TableFormat::kestrow;
  // The lambda captures the local by reference and the transformer is built once, before the loop.
  // Reading the format at construction would pass the first round and fail the second, where the
  // variable has changed to markdown.
  RTFPasteTransformer rtf([&] { return format; });
  const std::string table =
      R"({\rtf1\trowd\pard\intbl a\cell b\cell\row\pard\intbl c\cell d\cell\row\pard})";
  FakeGateway gateway;
  for (const TableFormat current : {TableFormat::kestrow, TableFormat::markdown}) {
    format = current;
    const auto result = run(rtf, table, gateway);
    ASSERT_TRUE(std::holds_alternative<kf::Text>(result));
    const kf::Text block = current == TableFormat::kestrow
                               ? kf::Text(u"& a | b\n& c | d\n")
                               : kf::Text(u"&&markdown\n| a | b |\n| c | d |\n&&\n");
    EXPECT_EQ(kf::toUtf8(std::get<kf::Text>(result)), kf::toUtf8(markupOf(block, current)));
  }
}

// Follows the package through the Markdown import as well, and the count confirms that both images
// went through the gateway given to transform.
TEST(RTFPasteTransformer, storesTheImagesOfAnRtfdPackage) {
  RTFDPasteTransformer rtfd(kestrowFormat);
  FakeGateway gateway;
  const auto result = run(rtfd, fixture("two-images.rtfd"), gateway);
  ASSERT_TRUE(std::holds_alternative<kf::Text>(result));
  EXPECT_EQ(
      kf::toUtf8(std::get<kf::Text>(result)),
      kf::toUtf8(markupOf(u"Trip\n![](image1.png)\n![](image2.jpeg)\n**Two** views\nmissing:")));
  EXPECT_EQ(gateway.stored, 2);
}

TEST(RTFPasteTransformer, failuresNameTheFormatOrTheStorageError) {
  RTFPasteTransformer rtf(kestrowFormat);
  RTFDPasteTransformer rtfd(kestrowFormat);
  FakeGateway gateway;
  struct Case {
    const char* name;
    assist::RichPasteTransformer& transformer;
    std::string bytes;
    std::string description;
  };
  // The first two inputs cannot be parsed, and their errors name the format. The third is valid
  // RTF whose picture data is the hex for "broken", the bytes FakeGateway refuses, so the
  // gateway's own description must come through unchanged.
  const std::vector<Case> cases{
      {.name = "unreadable RTF",
       .transformer = rtf,
       .bytes = "{\\rtf1 {",
       .description = "rich-paste transformer could not decode source data for UTI public.rtf"},
      {.name = "unreadable RTFD",
       .transformer = rtfd,
       .bytes = "rtfd",
       .description = "rich-paste transformer could not decode source data for UTI public.rtfd"},
      {.name = "an image that cannot be stored",
       .transformer = rtf,
       .bytes = R"({\rtf1 x{\pict\pngblip 62726f6b656e}})",
       .description = "disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.transformer, c.bytes, gateway);
    // get_if gives null when the result holds text, so a conversion that wrongly succeeds stops at
    // the assertion and is not dereferenced.
    const auto* error = std::get_if<assist::RichPasteDecodeError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description(), c.description);
  }
}

// --- registration -------------------------------------------------------------------------

class ScriptedClipboard : public assist::Clipboard {
 public:
  std::map<std::string, kf::Data> offered;
  void readData(const std::string& mimeType,
                std::function<void(std::optional<kf::Data>)> reply) override {
    const auto found = offered.find(mimeType);
    reply(found == offered.end() ? std::nullopt : std::optional<kf::Data>(found->second));
  }
  void readFiles(std::function<void(std::vector<std::filesystem::path>)> reply) override {
    reply({});
  }
  void readText(std::function<void(std::optional<std::string>)> reply) override {
    reply(std::nullopt);
  }
};

class PasteRecorder : public testing::RecordingBridge {
 public:
  std::vector<kf::Text> pasted;
  // Copies the view into an owned string, since the viewed text may be gone by the time a test
  // looks at it.
  void pasteText(kf::TextView text) override { pasted.emplace_back(text); }
};

// Sets up an editable note with the real set of transformers. The bridge is created by its member
// initializer, before the constructor body hands it to the dispatcher, and the test keeps its own
// pointer to read what was pasted.
struct Paste {
  std::shared_ptr<PasteRecorder> bridge = std::make_shared<PasteRecorder>();
  std::shared_ptr<assist::RichPasteDispatcher> dispatcher;
  Paste() {
    dispatcher = assist::RichPasteDispatcher::create({
        .bridge = bridge,
        .mediaGateway = std::make_shared<FakeGateway>(),
        .isEditable = [] { return true; },
        .openNotePath = [] { return std::optional<kf::Text>(u"a.md"); },
        .prefixMapping = {},
        .clock = nullptr,
    });
    // Uses the registration function under test and not a list written here, so a change in order
    // shows up in the paste tests too.
    registerRichPasteTransformers(*dispatcher, kestrowFormat);
  }
  std::optional<bool> paste(std::map<std::string, kf::Data> offered) {
    auto clipboard = std::make_shared<ScriptedClipboard>();
    clipboard->offered = std::move(offered);
    // Stays empty if the dispatcher has not answered when handlePaste returns, which differs from
    // an answer of false. Comparing the returned value with true rejects both.
    std::optional<bool> handled;
    dispatcher->handlePaste(clipboard, [&](bool h) { handled = h; });
    return handled;
  }
};

// Compares the whole list, so adding, removing or moving a transformer means updating it. The
// order decides the result when the clipboard offers several types at once. text/html appears
// twice because two transformers take that type.
TEST(RichPasteTransformers, registersEveryTransformerInItsOrderOfPreference) {
  Paste paste;
  std::vector<std::string> types;
  for (const auto& transformer : paste.dispatcher->transformers()) {
    types.push_back(transformer->pasteboardType());
  }
  EXPECT_EQ(types,
            (std::vector<std::string>{"com.apple.notes.richtext", "com.apple.flat-rtfd", "text/rtf",
                                      "text/html", "text/html", "text/plain;charset=utf-8"}));
}

// Both blocks offer the same HTML table and differ in the RTF. The 18-point line counts as
// structure, so the RTF is used. Bold prose is refused, and the table is pasted as "& h". A new
// Paste per block starts with an empty record, so a size of one means that exactly one candidate
// was pasted.
TEST(RichPasteTransformers, structuredRtfWinsOverAnHtmlTableAndProseLeavesItToTheTable) {
  const kf::Data html = data("<table><tr><td>h</td></tr></table>");
  {
    Paste paste;
    EXPECT_EQ(
        paste.paste({{"text/rtf", data(R"({\rtf1 Intro\par{\fs36 Title}})")}, {"text/html", html}}),
        true);
    ASSERT_EQ(paste.bridge->pasted.size(), 1u);
    EXPECT_EQ(kf::toUtf8(paste.bridge->pasted[0]), kf::toUtf8(markupOf(u"Intro\n### Title")));
  }
  {
    Paste paste;
    EXPECT_EQ(paste.paste({{"text/rtf", data(R"({\rtf1 {\b just} prose})")}, {"text/html", html}}),
              true);
    ASSERT_EQ(paste.bridge->pasted.size(), 1u);
    EXPECT_EQ(kf::toUtf8(paste.bridge->pasted[0]), "& h");
  }
}

TEST(RichPasteTransformers, notesItemsComeFirstAndTheirDecodeErrorsAreLogged) {
  AppleNotesRichTextPasteTransformer notes(kestrowFormat);
  EXPECT_TRUE(notes.canTransform(data("anything")));
  FakeGateway gateway;
  const auto result = run(notes, "not an archive", gateway);
  const auto* error = std::get_if<assist::RichPasteDecodeError>(&result);
  ASSERT_NE(error, nullptr);
  // The expected text is taken from the reader itself, so the test checks that the error is passed
  // on unchanged and does not depend on its wording.
  EXPECT_EQ(
      error->description(),
      clipboard::NotesClipboardReader::unarchivePayload("not an archive").error().description());

  // Reuses the gateway of the failed run. Finding image1 therefore also shows that the failure
  // stored nothing. The search stops at the dot, leaving the extension open.
  const auto archived = run(notes, fixture("image-note.bplist"), gateway);
  ASSERT_TRUE(std::holds_alternative<kf::Text>(archived));
  EXPECT_NE(std::get<kf::Text>(archived).find(u"image1."), kf::Text::npos);
}

}  // namespace
}  // namespace kestrow::editor
