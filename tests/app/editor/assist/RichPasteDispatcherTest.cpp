/*
 * Drives RichPasteDispatcher from a scripted clipboard to a recording bridge and checks what
 * reaches the page's text. A paste starts reads on the clipboard, their answers wait in a queue
 * until deliverAll, and the dispatcher then offers the data to its transformers in turn, then
 * tries files, then an image. The completion tells whether the dispatcher took the paste over
 * (true) or leaves it to the page (false). Because answers are held back, a test can switch notes
 * or watch lifetimes between the request and the reply. The last test covers the table writer on
 * its own.
 */
#include <deque>
#include <map>

#include <gtest/gtest.h>

#include "app/editor/assist/RichPasteDispatcher.h"
#include "platform/base/Log.h"
#include "tests/app/editor/services/RecordingBridge.h"

namespace kestrow::editor::assist {
namespace {

namespace fs = std::filesystem;
using markup::TableFormat;

// A clipboard whose replies wait until the test delivers them, as the real one answers later.
class ScriptedClipboard : public Clipboard {
 public:
  std::map<std::string, kf::Data> data;
  std::vector<fs::path> files;
  std::optional<std::string> text;
  ClipboardImageRead image;
  // Kinds of content in the order they were requested, recorded at the request and not at the
  // answer.
  std::vector<std::string> asked;

  void readData(const std::string& mimeType,
                std::function<void(std::optional<kf::Data>)> reply) override {
    asked.push_back(mimeType);
    const auto found = data.find(mimeType);
    std::optional<kf::Data> value;
    if (found != data.end()) value = found->second;
    // The value is captured when the read is made, so a test that changes data afterwards does not
    // alter an answer already queued.
    pending_.push_back([reply = std::move(reply), value] { reply(value); });
  }
  void readFiles(std::function<void(std::vector<fs::path>)> reply) override {
    asked.push_back("files");
    pending_.push_back([reply = std::move(reply), files = files] { reply(files); });
  }
  void readText(std::function<void(std::optional<std::string>)> reply) override {
    asked.push_back("text");
    pending_.push_back([reply = std::move(reply), text = text] { reply(text); });
  }

  void readImage(std::function<void(ClipboardImageRead)> reply) override {
    asked.push_back("image");
    pending_.push_back([reply = std::move(reply), image = image] { reply(image); });
  }

  // Answers every read, including reads made by the answers.
  void deliverAll() {
    while (!pending_.empty()) {
      // Taken off the queue before it runs, because the answer may queue further reads. The loop
      // then picks those up too.
      auto next = std::move(pending_.front());
      pending_.pop_front();
      next();
    }
  }

 private:
  std::deque<std::function<void()>> pending_;
};

// Keeps the pasted texts in order. onPaste runs inside the call, after the text is recorded, so a
// test can look at the state of things at the very moment of the paste.
class PasteRecorder : public testing::RecordingBridge {
 public:
  std::vector<kf::Text> pasted;
  std::function<void()> onPaste;
  void pasteText(kf::TextView text) override {
    pasted.emplace_back(text);
    if (onPaste) onPaste();
  }
};

// Takes any data of its type and answers when the test says so, as a transform may.
class LaterTransformer : public RichPasteTransformer {
 public:
  static constexpr const char* type = "text/x-later";
  // Whatever the callback captured stays alive as long as it is stored here, so a test that checks
  // lifetimes has to clear it.
  std::function<void(RichPasteResult)> reply;

  [[nodiscard]] std::string pasteboardType() const override { return type; }
  [[nodiscard]] bool canTransform(const kf::Data&) const override { return true; }
  void transform(const kf::Data&, MediaStorageGateway&,
                 std::function<void(RichPasteResult)> answer) override {
    reply = std::move(answer);
  }
};

// Stores nothing on disk. A file named broken.png fails with an error and is not recorded; other
// sources are recorded and get a predictable name, so "/tmp/a.png" becomes "stored-a.png". The
// paths in the tests therefore need not exist.
class FakeGateway : public MediaStorageGateway {
 public:
  std::vector<fs::path> copied;
  media::MediaResult<std::string> copyMedia(const fs::path& source,
                                            const std::optional<std::string>&) override {
    if (source.filename() == "broken.png") {
      return kf::unexpected(
          media::MediaStorageError{.domain = "posix", .code = 13, .description = "denied"});
    }
    copied.push_back(source);
    return "stored-" + source.filename().string();
  }
  std::vector<std::string> savedImages;
  media::MediaResult<std::string> saveImageData(std::string_view bytes, std::string_view extension,
                                                const std::optional<std::string>&) override {
    savedImages.emplace_back(bytes);
    return "pasted." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
};

class RichPasteDispatcherTest : public ::testing::Test {
 protected:
  // The HTML transformer is registered before the plain text one, and that order decides which is
  // asked first. The callbacks read editable_ and openNote_ at each call, so a test can change
  // them after the dispatcher is made. They capture the fixture, which must outlive the
  // dispatcher.
  std::shared_ptr<RichPasteDispatcher> makeDispatcher(TableFormat defaultFormat) {
    RichPasteDispatcher::Dependencies deps;
    deps.bridge = bridge_;
    deps.mediaGateway = gateway_;
    deps.isEditable = [this] { return editable_; };
    deps.openNotePath = [this] { return openNote_; };
    deps.prefixMapping = [] { return markup::PrefixMapping::defaultMapping(); };
    deps.reportRefusal = [this](const kf::Text& message) { refusals_.push_back(message); };
    auto dispatcher = RichPasteDispatcher::create(std::move(deps));
    dispatcher->registerTransformer(
        std::make_shared<HTMLTablePasteTransformer>([defaultFormat] { return defaultFormat; }));
    dispatcher->registerTransformer(std::make_shared<PlainTextTablePasteTransformer>());
    return dispatcher;
  }

  // Runs a paste to its end; returns whether the dispatcher took it over.
  std::optional<bool> paste(RichPasteDispatcher& dispatcher, bool plain = false) {
    // Stays empty if the completion is not called, so comparing the result with true or false also
    // checks that an answer came.
    std::optional<bool> handled;
    auto done = [&handled](bool value) { handled = value; };
    if (plain) {
      dispatcher.pastePlainText(clipboard_, done);
    } else {
      dispatcher.handlePaste(clipboard_, done);
    }
    clipboard_->deliverAll();
    return handled;
  }

  kf::LogCapture logs_;
  std::shared_ptr<ScriptedClipboard> clipboard_ = std::make_shared<ScriptedClipboard>();
  std::shared_ptr<PasteRecorder> bridge_ = std::make_shared<PasteRecorder>();
  std::shared_ptr<FakeGateway> gateway_ = std::make_shared<FakeGateway>();
  bool editable_ = true;
  std::optional<kf::Text> openNote_ = u"Work/Plan.md";
  std::vector<kf::Text> refusals_;
};

// The upper-case tag and the paragraph before it check that the table is found whatever the case
// of its tags and that the text around it is left out.
const std::string htmlTable =
    "<p>x</p><TABLE><tr><th>Fruit</th><th>Qty</th></tr><tr><td>Pear</td><td>2</td></tr></TABLE>";

TEST_F(RichPasteDispatcherTest, theFirstAcceptingTransformerWinsAndWritesTheDefaultTableFormat) {
  struct Case {
    const char* name;
    TableFormat defaultFormat;
    kf::Text expected;
  };
  const Case cases[] = {
      {"native rows", TableFormat::kestrow, u"& Fruit | Qty\n& Pear | 2"},
      {"csv block", TableFormat::csv, u"&&csv\nFruit,Qty\nPear,2\n&&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge_->pasted.clear();
    // Both formats hold a usable table. A single pasted text in the HTML table's words shows that
    // the tab-separated one was not used as well.
    clipboard_->data = {{ClipboardType::html, kf::Data{htmlTable}},
                        {ClipboardType::plainText, kf::Data{"a\tb\nc\td"}}};
    auto dispatcher = makeDispatcher(c.defaultFormat);
    EXPECT_EQ(paste(*dispatcher), true);
    EXPECT_EQ(bridge_->pasted, std::vector<kf::Text>{c.expected});
  }
}

TEST_F(RichPasteDispatcherTest, aCellWithLineBreaksInItsMarkupPastesAsOneRow) {
  const std::string html =
      "<table><tr><td>first\n  line</td><td>a | b</td></tr><tr><td>2</td><td>3</td></tr></table>";
  // The line break and the two spaces after it shrink to one space, since a row has to stay on one
  // line. The "|" separates native cells, so it is escaped there; in the tsv block the separator
  // is a tab and it stays as it is.
  const struct {
    TableFormat format;
    kf::Text expected;
  } cases[] = {
      {TableFormat::kestrow, u"& first line | a \\| b\n& 2 | 3"},
      {TableFormat::tsv, u"&&tsv\nfirst line\ta | b\n2\t3\n&&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.format)));
    bridge_->pasted.clear();
    clipboard_->data = {{ClipboardType::html, kf::Data{html}}};
    auto dispatcher = makeDispatcher(c.format);
    EXPECT_EQ(paste(*dispatcher), true);
    EXPECT_EQ(bridge_->pasted, std::vector<kf::Text>{c.expected});
  }
}

TEST_F(RichPasteDispatcherTest, tabSeparatedTextBecomesATsvBlockOnlyWhenEveryLineHasTheSameTabs) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<kf::Text> expected;  // none: declined, the page pastes itself
  };
  // In "two rows" the blank line and the final line end are dropped, which leaves two lines of one
  // tab each. The other cases break one condition at a time: at least two lines, the same number
  // of tabs in each, at least one tab, and valid UTF-8.
  const Case cases[] = {
      {"two rows", "a\tb\n\nc\td\n", u"&&tsv\na\tb\nc\td\n&&"},
      // A carriage return and line feed pair does not end a line: one line, declined.
      {"CRLF", "a\tb\r\nc\td", std::nullopt},
      {"one line", "a\tb", std::nullopt},
      {"different counts", "a\tb\nc\td\te", std::nullopt},
      {"no tabs", "a\nb", std::nullopt},
      {"not UTF-8", "a\tb\n\xff\tc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge_->pasted.clear();
    clipboard_->data = {{ClipboardType::plainText, kf::Data{c.text}}};
    auto dispatcher = makeDispatcher(TableFormat::kestrow);
    EXPECT_EQ(paste(*dispatcher), c.expected.has_value());
    EXPECT_EQ(bridge_->pasted,
              c.expected ? std::vector<kf::Text>{*c.expected} : std::vector<kf::Text>{});
  }
  EXPECT_FALSE(isTabSeparatedTable(u""));
  // Empty cells are enough: two lines with one tab each make a table.
  EXPECT_TRUE(isTabSeparatedTable(u"\t\n\t"));
}

TEST_F(RichPasteDispatcherTest, pastedMediaFilesAreCopiedAndInsertedAsMediaLines) {
  // The text file is skipped, as it is not media, and the failing picture is logged. Neither stops
  // the rest, and the two stored names go out in one paste, one media line each.
  clipboard_->files = {"/tmp/a.png", "/tmp/readme.txt", "/tmp/broken.png", "/tmp/clip.mp4"};
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  EXPECT_EQ(paste(*dispatcher), true);
  EXPECT_EQ(gateway_->copied, (std::vector<fs::path>{"/tmp/a.png", "/tmp/clip.mp4"}));
  EXPECT_EQ(bridge_->pasted, std::vector<kf::Text>{u"@ stored-a.png\n@ stored-clip.mp4"});
  const auto messages = logs_.messages();
  // The log names the file by its last path component and not by its full path.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "paste-a-file copyMedia failed for broken.png: denied"),
            messages.end());

  // Nothing usable on the clipboard: the page pastes itself.
  bridge_->pasted.clear();
  clipboard_->files = {"/tmp/readme.txt"};
  EXPECT_EQ(paste(*dispatcher), false);
  EXPECT_TRUE(bridge_->pasted.empty());
}

TEST_F(RichPasteDispatcherTest, aPastedImageIsStoredAndOneTooLargeIsRefusedWithAMessage) {
  // The extension follows from the MIME type and is not its second half: "image/jpeg" is stored as
  // "jpg", as the pasted line shows.
  clipboard_->image = {.image = ClipboardImage{.mimeType = "image/jpeg", .data = {"JPEG"}}};
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  EXPECT_EQ(paste(*dispatcher), true);
  EXPECT_EQ(gateway_->savedImages, std::vector<std::string>{"JPEG"});
  EXPECT_EQ(bridge_->pasted, std::vector<kf::Text>{u"@ pasted.jpg"});
  EXPECT_TRUE(refusals_.empty());

  // Too large: taken over (the page must not paste it either), nothing stored or inserted.
  bridge_->pasted.clear();
  gateway_->savedImages.clear();
  clipboard_->image = {.tooLarge = true};
  EXPECT_EQ(paste(*dispatcher), true);
  EXPECT_TRUE(gateway_->savedImages.empty());
  EXPECT_TRUE(bridge_->pasted.empty());
  // Has to hold before refusals_[0] is read below.
  ASSERT_EQ(refusals_.size(), 1u);
  EXPECT_NE(kf::toUtf8(refusals_[0]).find("64 MB"), std::string::npos);

  // Files come before an image; with neither, the page pastes.
  clipboard_->files = {"/tmp/a.png"};
  EXPECT_EQ(paste(*dispatcher), true);
  // The image is still marked too large here. No second refusal means the files settled the paste
  // before the image was considered.
  EXPECT_EQ(refusals_.size(), 1u);
  clipboard_->files.clear();
  clipboard_->image = {};
  EXPECT_EQ(paste(*dispatcher), false);
}

TEST_F(RichPasteDispatcherTest, aReadOnlyEditorLeavesEveryPasteToThePage) {
  editable_ = false;
  clipboard_->data = {{ClipboardType::html, kf::Data{htmlTable}}};
  clipboard_->text = "plain";
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  EXPECT_EQ(paste(*dispatcher), false);
  EXPECT_EQ(paste(*dispatcher, true), false);
  // The editable check comes before any read: the clipboard was not even asked, though it holds
  // both a table and a string.
  EXPECT_TRUE(clipboard_->asked.empty());
  EXPECT_TRUE(bridge_->pasted.empty());
}

TEST_F(RichPasteDispatcherTest, pasteAndMatchStylePastesOnlyThePlainString) {
  clipboard_->data = {{ClipboardType::html, kf::Data{htmlTable}}};
  clipboard_->text = "Fruit Qty";
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  // The HTML table is on the clipboard too, but this path inserts the string alone and unchanged.
  EXPECT_EQ(paste(*dispatcher, true), true);
  EXPECT_EQ(bridge_->pasted, std::vector<kf::Text>{u"Fruit Qty"});
  // An empty string counts as nothing to paste, so the page gets the paste back.
  clipboard_->text = "";
  EXPECT_EQ(paste(*dispatcher, true), false);
}

TEST_F(RichPasteDispatcherTest, aResultReadyAfterTheEditorSwitchedNotesIsDropped) {
  clipboard_->data = {{ClipboardType::html, kf::Data{htmlTable}}};
  clipboard_->text = "plain";
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    openNote_ = u"Work/Plan.md";
    std::optional<bool> handled;
    if (plain) {
      dispatcher->pastePlainText(clipboard_, [&](bool value) { handled = value; });
    } else {
      dispatcher->handlePaste(clipboard_, [&](bool value) { handled = value; });
    }
    // The note changes after the paste began and before the clipboard answers, so the dispatcher
    // has to compare the note open at the start with the one open now.
    openNote_ = u"Work/Other.md";
    clipboard_->deliverAll();
    // Still reported as taken over. With false the page would paste the content itself, into the
    // other note.
    EXPECT_EQ(handled, true);
    EXPECT_TRUE(bridge_->pasted.empty());
  }
  // Files are not even copied into the vault for a note that is gone.
  clipboard_->data.clear();
  clipboard_->files = {"/tmp/a.png"};
  openNote_ = u"Work/Plan.md";
  dispatcher->handlePaste(clipboard_, [](bool) {});
  // No open note counts as a change too. The check comes before copying, so no stray file is left
  // in the vault.
  openNote_ = std::nullopt;
  clipboard_->deliverAll();
  EXPECT_TRUE(gateway_->copied.empty());
  EXPECT_TRUE(bridge_->pasted.empty());
}

TEST_F(RichPasteDispatcherTest, aDeclinedFormatIsLoggedAndTheNextOneIsAsked) {
  clipboard_->data = {{ClipboardType::html, kf::Data{"<p>no table</p>"}},
                      {ClipboardType::plainText, kf::Data{"no table"}}};
  auto dispatcher = makeDispatcher(TableFormat::kestrow);
  EXPECT_EQ(paste(*dispatcher), false);
  // The full order when nothing fits: the transformers' types as registered, then files, then an
  // image.
  EXPECT_EQ(
      clipboard_->asked,
      (std::vector<std::string>{ClipboardType::html, ClipboardType::plainText, "files", "image"}));
  const auto messages = logs_.messages();
  // The size is that of the declined data: "<p>" is 3, "no table" 8 and "</p>" 4, which makes 15.
  EXPECT_NE(std::find(messages.begin(), messages.end(), "rich-paste declined uti=text/html in=15"),
            messages.end());
}

TEST_F(RichPasteDispatcherTest, aPasteKeepsItsCompletionUntilWhatItPastesIsSent) {
  // A caller holds the quit's wait for pastes in flight in the completion: it must last until
  // the text is handed to the bridge, and no longer than the paste.
  struct Case {
    const char* name;
    std::map<std::string, kf::Data> data;
    std::vector<fs::path> files;
    ClipboardImageRead image;
    bool plain = false;
    std::optional<RichPasteResult> laterReply;  // what the later transformer answers
    std::vector<kf::Text> pasted;
  };
  const std::vector<Case> cases = {
      {.name = "a transform answering later",
       .data = {{LaterTransformer::type, kf::Data{"x"}}},
       .laterReply = kf::Text(u"* x"),
       .pasted = {u"* x"}},
      {.name = "a transform failing later",
       .data = {{LaterTransformer::type, kf::Data{"x"}}},
       .laterReply = RichPasteDecodeError{.pasteboardType = LaterTransformer::type}},
      {.name = "a table",
       .data = {{ClipboardType::html, kf::Data{htmlTable}}},
       .pasted = {u"& Fruit | Qty\n& Pear | 2"}},
      {.name = "plain text", .plain = true, .pasted = {u"plain"}},
      {.name = "files", .files = {"/tmp/a.png"}, .pasted = {u"@ stored-a.png"}},
      {.name = "an image",
       .image = {.image = ClipboardImage{.mimeType = "image/png", .data = {"PNG"}}},
       .pasted = {u"@ pasted.png"}},
      {.name = "nothing to take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard_->data = c.data;
    clipboard_->files = c.files;
    clipboard_->image = c.image;
    // Set in every case, but handlePaste does not use this string: "nothing to take" pastes
    // nothing although it is there.
    clipboard_->text = "plain";
    bridge_->pasted.clear();
    auto dispatcher = makeDispatcher(TableFormat::kestrow);
    // Registered after the two table transformers. The cases that use it offer data of its type
    // alone, so the earlier ones have nothing to take.
    const auto later = std::make_shared<LaterTransformer>();
    dispatcher->registerTransformer(later);

    // The completion gets the only strong reference, by move, so held expires exactly when the
    // last copy of the completion is gone. A copy left in this test would hide an early release.
    auto hold = std::make_shared<int>(0);
    const std::weak_ptr<int> held = hold;
    std::vector<bool> heldAtPaste;
    // Samples the hold while the text is being handed over. Checking after the paste could not
    // tell whether the completion was released just before or just after it.
    bridge_->onPaste = [&] { heldAtPaste.push_back(!held.expired()); };
    auto completion = [hold = std::move(hold)](bool) {};
    if (c.plain) {
      dispatcher->pastePlainText(clipboard_, std::move(completion));
    } else {
      dispatcher->handlePaste(clipboard_, std::move(completion));
    }
    clipboard_->deliverAll();
    if (c.laterReply) {
      ASSERT_TRUE(later->reply);
      EXPECT_FALSE(held.expired()) << "released before the transform answered";
      // Moved to a local and cleared in the transformer, so that the callback and all it captured
      // end with this block. Otherwise the stored callback could keep the hold alive and the last
      // check would fail.
      auto reply = std::move(later->reply);
      later->reply = nullptr;
      reply(*c.laterReply);
    }
    EXPECT_EQ(bridge_->pasted, c.pasted);
    // One true for each pasted text. Where nothing is pasted, both lists are empty.
    EXPECT_EQ(heldAtPaste, std::vector<bool>(c.pasted.size(), true));
    EXPECT_TRUE(held.expired()) << "kept after the paste ended";
  }
  // The callback refers to locals of the loop that no longer exist, while the bridge lives on with
  // the fixture.
  bridge_->onPaste = nullptr;
}

TEST(TableBlockLines, nativeRowsOrAFormatBlock) {
  const markup::TableRows rows{{u"A", u"B"}, {u"1", u"2"}};
  // Without rows there are no lines at all, not even the opening and closing ones of a block.
  EXPECT_TRUE(tableBlockLines({}, TableFormat::markdown).empty());
  EXPECT_EQ(tableBlockLines(rows, TableFormat::kestrow),
            (std::vector<kf::Text>{u"& A | B", u"& 1 | 2"}));
  EXPECT_EQ(tableBlockLines(rows, TableFormat::semicolon),
            (std::vector<kf::Text>{u"&&semicolon", u"A;B", u"1;2", u"&&"}));

  // A row stays one line, and a "|" in a cell stays in its cell (escapes and note links as they
  // are).
  const markup::TableRows awkward{{u"a|b", u"[[x|y]]", u"c\\|d"}, {u"l1\nl2", u"r\r"}};
  EXPECT_EQ(tableBlockLines(awkward, TableFormat::kestrow),
            (std::vector<kf::Text>{u"& a\\|b | [[x|y]] | c\\|d", u"& l1 l2 | r "}));
  EXPECT_EQ(tableBlockLines(awkward, TableFormat::markdown),
            (std::vector<kf::Text>{u"&&markdown", u"| a\\|b | [[x|y]] | c\\|d |", u"| l1 l2 | r  |",
                                   u"&&"}));
  EXPECT_EQ(tableBlockLines(awkward, TableFormat::tsv),
            (std::vector<kf::Text>{u"&&tsv", u"a|b\t[[x|y]]\tc\\|d", u"l1 l2\tr ", u"&&"}));
  for (const TableFormat format : {TableFormat::kestrow, TableFormat::markdown}) {
    const std::vector<kf::Text> lines = tableBlockLines(awkward, format);
    const kf::Text& first = lines[format == TableFormat::kestrow ? 0 : 1];
    // Reads the row back: three cells went in and three must come out, although two more "|" stand
    // inside them. substr(2) drops the leading "& " of a native row, which is not part of any
    // cell.
    EXPECT_EQ(
        markup::splitCells(format == TableFormat::kestrow ? first.substr(2) : first, format).size(),
        3u);
  }
  const auto error = RichPasteDecodeError{.pasteboardType = "public.rtf"};
  EXPECT_EQ(error.description(),
            "rich-paste transformer could not decode source data for UTI public.rtf");
}

}  // namespace
}  // namespace kestrow::editor::assist
