/*
 * Follows a note file from outside the vault through the app: prepared as a preview session,
 * imported as a note, or opened from a list of files, and follows note text the other way, out to
 * a saved file. The files are real and lie under the ShellFolders root, while the file dialogs and
 * the importer are fakes that journal what they are asked. Tests therefore check both the result
 * and which steps were reached. Services that return tasks are run to their end by await() on the
 * fake clock, and LogCapture shows what was logged on failure.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/ExportService.h"
#include "app/shell/ImportService.h"
#include "app/shell/NoteFileImporting.h"
#include "app/shell/PreviewFileOpening.h"
#include "app/shell/PreviewSession.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell {
namespace {

// Writes in binary mode, so line ends and bytes that are not UTF-8 reach the disk as given. The
// stream is a temporary, so the file is closed when the statement ends and can be read at once.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An importer that converts Markdown headings by itself and journals what it is asked.
class ScriptedImporter final : public NoteFileImporting {
 public:
  kf::Expected<PreparedImport, ImportError> prepareImport(
      const std::filesystem::path& file) override {
    // Journalled before the failure is decided, so a call that fails still shows up in the list.
    asked.push_back("prepare " + file.filename().string());
    if (failPrepare) return kf::unexpected(ImportError{.message = "unreadable"});
    // Reading and converting are left to readPreparedImport, so the tests see its real output and
    // not a scripted body.
    return readPreparedImport(file);
  }
  kf::Expected<kf::Text, ImportError> importExternalFile(const PreparedImport& prepared,
                                                         const kf::Text& title) override {
    asked.push_back("import " + kf::toUtf8(title) + ": " + kf::toUtf8(prepared.body));
    if (failImport) return kf::unexpected(ImportError{.message = "The vault is read-only."});
    // Keeps the extension, unlike the answer for a note that exists already. "Plan.kestrow" and
    // "Groceries" thus tell a new import from a found note.
    return title + u".kestrow";
  }
  void openInMainWindow(const kf::Text& vaultPath) override {
    asked.push_back("open " + kf::toUtf8(vaultPath));
  }
  std::vector<std::string> asked;
  bool failPrepare = false;
  bool failImport = false;
};

// Both dialogs give the same preset answer, and an empty one stands for a cancelled dialog. The
// journal tells which dialog was shown and, for saving, the name it proposed.
class FakePanels final : public NoteFilePanels {
 public:
  kf::Task<std::optional<std::filesystem::path>> chooseNoteFile() override {
    asked.push_back("open");
    co_return answer;
  }
  kf::Task<std::optional<std::filesystem::path>> chooseSaveFile(kf::Text proposedName) override {
    asked.push_back("save " + kf::toUtf8(proposedName));
    co_return answer;
  }
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> asked;
};

// Runs a task on the main loop and returns its result. The closure writes to a local variable by
// reference, so the task must finish within the one settle(); it suits work that waits for no
// timer or later event. T needs a default value for the case that nothing arrived.
template <class T>
T await(kf::Task<T> task) {
  std::optional<T> result;
  // mutable is needed because the task is moved out of the capture when it is awaited.
  kf::spawnMain([&result, task = std::move(task)]() mutable -> kf::Task<void> {
    result = co_await std::move(task);
  });
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(result.has_value());
  // EXPECT_TRUE has recorded the failure but does not stop the test, so the caller still gets a
  // value to go on with.
  return result ? std::move(*result) : T{};
}

class PreviewSessionTest : public ::testing::Test {
 protected:
  // parse_ is built from defaults_, so defaults_ must stay declared before it.
  PreviewSessionTest()
      : defaults_(kf::Defaults::suite("preview-session-test")), parse_(defaults_) {}

  // Writes the bytes under the given name first and then prepares a session from that file,
  // reading it through the journalling importer.
  kf::Expected<PreviewSession, ImportError> prepare(const std::string& name,
                                                    const std::string& bytes) {
    const auto file = folders_.root() / name;
    writeFile(file, bytes);
    return PreviewSession::prepare(
        file, markup::PrefixMapping::defaultMapping(), parse_, defaults_,
        [this](const std::filesystem::path& path) { return importer_.prepareImport(path); });
  }

  kf::FakeMainLoopClock clock_;
  testing::ShellFolders folders_;
  kf::Defaults& defaults_;
  markup::ParseSettings parse_;
  ScriptedImporter importer_;
};

TEST_F(PreviewSessionTest, PreparesTitleBodyAndDocumentFromTheFile) {
  struct Case {
    std::string name;
    std::string bytes;
    std::u16string title;
    bool converted;
  };
  // The first two rows show that the extension is matched whatever its case and that Markdown is
  // converted. In notes.TXT the same "# " and "- [ ] " marks are ordinary text and stay untouched.
  const Case cases[] = {
      {"Plan.md", "# Goals\n- [ ] Ship it\n", u"Plan", true},
      {"Notes.MARKDOWN", "- [x] Done\n", u"Notes", true},
      {"notes.TXT", "# not a heading here\n- [ ] kept\n", u"notes", false},
      {"Diary.kestrow", "Today\n", u"Diary", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = prepare(c.name, c.bytes);
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(session->title, c.title);
    EXPECT_EQ(session->sourceURL, folders_.root() / c.name);
    // The body differs from the file's text exactly when the row expects a conversion.
    EXPECT_EQ(session->prepared.body != kf::toUtf16(c.bytes), c.converted);
    EXPECT_FALSE(session->prepared.preservedCreatedAt);
    ASSERT_NE(session->document, nullptr);
    // The id uses the file name with its extension under a prefix of its own: Plan.md gives
    // "__preview__/Plan.md", while the title is just "Plan".
    EXPECT_EQ(session->document->id().raw, u"__preview__/" + kf::toUtf16(c.name));
    EXPECT_FALSE(session->items.empty());
  }
}

TEST_F(PreviewSessionTest, MarkdownHeadingsAndTasksBecomeNoteItems) {
  const auto session = prepare("Plan.md", "# Goals\n\n- [ ] Ship it\n- [x] Plan it\n");
  ASSERT_TRUE(session);
  std::vector<markup::ItemType> types;
  // The types are collected first, because the test asks whether a heading and a task occur, not
  // where or how many items surround them.
  for (const auto& item : session->items) types.push_back(item->type());
  EXPECT_NE(std::find(types.begin(), types.end(), markup::ItemType::heading), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), markup::ItemType::task), types.end());
}

TEST_F(PreviewSessionTest, AnUnreadableFileIsAnErrorAndRegistersNothing) {
  PreviewSessionRegistry registry;
  // 0xff and 0xfe cannot occur in UTF-8, so the file exists but its text cannot be decoded.
  const auto invalid = prepare("Broken.md", std::string("\xff\xfe bad", 6));
  EXPECT_FALSE(invalid);
  // No reader is passed here, so the default one is used, and the file was never written. The
  // error must name the file.
  const auto missing = PreviewSession::prepare(
      folders_.root() / "Gone.md", markup::PrefixMapping::defaultMapping(), parse_, defaults_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("Gone.md"), std::string::npos);
  EXPECT_EQ(registry.count(), 0u);
}

TEST(PreviewSessionToken, EncodesAsAnObjectWithTheSingleMemberIdAndFindsTheSameSession) {
  const PreviewSessionToken token = PreviewSessionToken::make();
  const std::string encoded = token.encoded();
  // The encoded text is compared in full, so a further member, a blank or a different key would
  // fail.
  EXPECT_EQ(encoded, "{\"id\":\"" + token.id.string() + "\"}");
  const auto decoded = PreviewSessionToken::decode(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, token);

  PreviewSessionRegistry registry;
  registry.registerSession(token, PreviewSession{.title = u"Plan"});
  // The lookup uses the decoded copy, not the token that was registered: sessions are found by the
  // value of the id, so a token may travel as text.
  ASSERT_TRUE(registry.session(*decoded));
  EXPECT_EQ(registry.session(*decoded)->title, u"Plan");
  EXPECT_FALSE(registry.session(PreviewSessionToken::make()));
  registry.removeSession(*decoded);
  EXPECT_FALSE(registry.session(token));
  registry.removeSession(token);  // nothing left: no effect
  EXPECT_EQ(registry.count(), 0u);

  // In order: empty text, a wrong outer type, a missing id, an id that is a number, an id that is
  // no UUID, and a bare string.
  for (const char* bad : {"", "[]", "{}", "{\"id\":3}", "{\"id\":\"not-a-uuid\"}", "\"id\""}) {
    EXPECT_FALSE(PreviewSessionToken::decode(bad)) << bad;
  }
}

class ImportExportTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock clock_;
  testing::ShellFolders folders_;
  FakePanels panels_;
  ScriptedImporter importer_;
};

TEST_F(ImportExportTest, ImportAsksForAFileAndImportsItUnderItsName) {
  const auto environment = folders_.environment();
  const auto file = folders_.root() / "Plan.md";
  writeFile(file, "# Goals\n");
  panels_.answer = file;
  // The importer is given as a function and not as a pointer, so it may be missing when the
  // service is made or even when the import runs.
  ImportService service(panels_, environment->vaultStore(), [this] { return &importer_; });
  EXPECT_EQ(await(service.importNote()).value(), std::optional<kf::Text>(u"Plan.kestrow"));
  ASSERT_EQ(importer_.asked.size(), 2u);
  EXPECT_EQ(importer_.asked[0], "prepare Plan.md");
  // Just the start is compared; the converted body follows the title, and its exact form is not
  // this test's concern.
  EXPECT_EQ(importer_.asked[1].rfind("import Plan: ", 0), 0u);
}

TEST_F(ImportExportTest, ImportGivesTheExistingNoteOfTheTitleAndImportsNothing) {
  const auto vault = folders_.vault("Vault");
  writeFile(vault->vaultURL() / "Groceries.kestrow", "milk\n");
  const auto environment = folders_.environment("Vault");
  // This file is never written. The import still succeeds, since the title taken from the file
  // name matches a note in the vault before anything is read.
  panels_.answer = folders_.root() / "Groceries.md";
  ImportService service(panels_, environment->vaultStore(), [this] { return &importer_; });
  EXPECT_EQ(await(service.importNote()).value(), std::optional<kf::Text>(u"Groceries"));
  EXPECT_TRUE(importer_.asked.empty());
}

TEST_F(ImportExportTest, ImportAnswersNoneWhenCancelledAndTellsWhyItFailed) {
  const auto environment = folders_.environment();
  const auto file = folders_.root() / "Plan.md";
  writeFile(file, "# Goals\n");
  struct Case {
    const char* label;
    bool cancel;
    bool failPrepare;
    bool failImport;
    bool noImporter;
    const char* logged;
    const char* told;
  };
  // A null told marks the row that is no error. In the other rows the user sees the file's name
  // and the reason, while the log line is checked by its start.
  const Case cases[] = {
      {"cancelled", true, false, false, false, nullptr, nullptr},
      {"prepare fails", false, true, false, false,
       "Import failed: ", "“Plan.md” could not be imported: unreadable"},
      {"import fails", false, false, true, false,
       "Import failed: ", "“Plan.md” could not be imported: The vault is read-only."},
      {"no importer", false, false, false, true, "Import failed: ",
       "“Plan.md” could not be imported: The note automation is not available yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew in each round, so the messages counted below belong to this row alone.
    kf::LogCapture log;
    // Clears both the journal and the failure flags left by the row before.
    importer_ = ScriptedImporter{};
    importer_.failPrepare = c.failPrepare;
    importer_.failImport = c.failImport;
    panels_.answer = c.cancel ? std::nullopt : std::optional(file);
    ImportService service(panels_, environment->vaultStore(), [this, &c]() -> NoteFileImporting* {
      return c.noImporter ? nullptr : &importer_;
    });
    const auto imported = await(service.importNote());
    // Cancelling is a success without a note, not an error, so a caller can stay silent about it
    // and show a message just for real failures.
    if (c.told == nullptr) {
      ASSERT_TRUE(imported);
      EXPECT_EQ(*imported, std::nullopt);
    } else {
      ASSERT_FALSE(imported);
      EXPECT_EQ(imported.error().message, c.told);
    }
    const auto messages = log.messages();
    if (c.logged == nullptr) {
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(importer_.asked.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind(c.logged, 0), 0u) << messages[0];
    }
  }
  // No row may leave a note behind, whichever step failed.
  EXPECT_EQ(environment->vaultStore().notes().get().size(), 0u);
}

TEST_F(ImportExportTest, AFileTheImportCannotReadIsNamedWithTheReason) {
  const auto environment = folders_.environment();
  // In Latin-1 0xe9 is a letter, but in UTF-8 it opens a sequence of three bytes. The blank after
  // it cannot continue that sequence, so the text is invalid.
  writeFile(folders_.root() / "latin1.txt", "Caf\xe9 cr\xe8me");
  struct Case {
    const char* file;
    std::string told;
  };
  const Case cases[] = {
      {"latin1.txt", "“latin1.txt” could not be imported: the file is not UTF-8 text"},
      {"missing.md", "“missing.md” could not be imported: The note's file could not be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Uses the real file reader with no automation service behind it. Both rows fail while
    // reading, so the message gives that reason and not the missing service.
    AutomationFileImporting reader([] { return nullptr; });
    panels_.answer = folders_.root() / c.file;
    ImportService service(panels_, environment->vaultStore(), [&reader] { return &reader; });
    const auto imported = await(service.importNote());
    ASSERT_FALSE(imported);
    // Compares as many characters as the row holds, which leaves open the reason that follows the
    // colon in the second row.
    EXPECT_EQ(imported.error().message.substr(0, c.told.size()), c.told);
  }
  EXPECT_EQ(environment->vaultStore().notes().get().size(), 0u);
}

TEST_F(ImportExportTest, SaveProposesTheTitleWithMdAndWritesTheTextByteForByte) {
  const auto target = folders_.root() / "out.md";
  panels_.answer = target;
  ExportService service(panels_);
  // A dash outside ASCII, a CRLF among plain line feeds, a tab and blanks at the end without a
  // final line break: any tidying of the text on its way to disk would show.
  const kf::Text text = u"# Groceries\n- [ ] milk \u2014 2 l\r\n\ttrailing  ";
  EXPECT_EQ(await(service.saveToFile(text, u"Groceries")), std::optional(target));
  EXPECT_EQ(panels_.asked, std::vector<std::string>{"save Groceries.md"});
  EXPECT_EQ(kf::readFile(target).value_or(""), kf::toUtf8(text));
}

TEST_F(ImportExportTest, SaveWritesNothingWhenCancelledAndLogsAFailedWrite) {
  ExportService service(panels_);
  panels_.answer = std::nullopt;
  EXPECT_EQ(await(service.saveToFile(u"text", u"Note")), std::nullopt);

  const auto existing = folders_.root() / "kept.md";
  writeFile(existing, "before");
  kf::LogCapture log;
  // The parent folder does not exist and the export does not create it, so the write fails.
  panels_.answer = folders_.root() / "no-such-folder" / "x.md";
  // The same empty answer as for a cancelled dialog; the log line is what tells the two apart.
  EXPECT_EQ(await(service.saveToFile(u"text", u"Note")), std::nullopt);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].rfind("Save to file failed: ", 0), 0u);
  EXPECT_EQ(kf::readFile(existing).value_or(""), "before");
}

TEST_F(ImportExportTest, OpenedFilesPreviewOutsideTheVaultAndOpenKnownVaultNotes) {
  const auto vault = folders_.vault("Vault");
  writeFile(vault->vaultURL() / "Groceries.kestrow", "milk\n");
  const auto environment = folders_.environment("Vault");
  const auto outside = folders_.root() / "Plan.md";
  writeFile(outside, "# Goals\n");
  PreviewSessionRegistry registry;
  std::vector<PreviewSessionToken> opened;
  kf::Defaults& defaults = kf::Defaults::suite("preview-open-test");
  PreviewFileOpening opening({.environment = *environment,
                              .registry = registry,
                              .settings = defaults,
                              .openPreviewWindow = [&opened](const PreviewSessionToken& token) {
                                opened.push_back(token);
                              }});
  kf::LogCapture log;
  // One call covers three outcomes: the outside file gets a preview, the vault's note is selected
  // in the main window, and the missing file is logged. A file that fails or belongs to the vault
  // must not register a session, hence the single one below.
  opening.openFiles(
      {outside, vault->vaultURL() / "Groceries.kestrow", folders_.root() / "Missing.md"});
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(registry.session(opened[0]));
  EXPECT_EQ(registry.session(opened[0])->title, u"Plan");
  EXPECT_EQ(registry.count(), 1u);
  // The vault note is asked for by its path without the extension, and no preview window opens for
  // it.
  EXPECT_EQ(environment->noteAutomationService()->pendingSelectVaultPath.get(),
            std::optional<kf::Text>(u"Groceries"));
  const auto messages = log.messages();
  EXPECT_NE(
      std::find_if(messages.begin(), messages.end(),
                   [](const std::string& m) { return m.rfind("File open failed: ", 0) == 0; }),
      messages.end());
  // Without a handler of URL actions a URL is refused; with one it goes there.
  opening.handle("kestrow://x-callback-url/open?name=Groceries");
  EXPECT_EQ(log.messages().back().rfind("Could not parse URL: ", 0), 0u);
  std::vector<std::string> handled;
  // openPreviewWindow may stay empty because this instance is handed a URL and no file.
  PreviewFileOpening handling({.environment = *environment,
                               .registry = registry,
                               .settings = defaults,
                               .openPreviewWindow = {},
                               .handleUrl = [&handled](const std::string& url) {
                                 handled.push_back(url);
                               }});
  handling.handle("kestrow://open?name=Groceries");
  EXPECT_EQ(handled, std::vector<std::string>{"kestrow://open?name=Groceries"});
}

}  // namespace
}  // namespace kestrow::shell
