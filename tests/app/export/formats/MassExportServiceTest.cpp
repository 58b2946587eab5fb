/*
 * Exports whole sets of notes through the mass export service and looks inside the zip archive it
 * leaves. An in-memory note source stands in for the vault, and a helper drives the asynchronous
 * export on the main loop, then unpacks the archive into a map of names and contents. The tests
 * compare that map, the progress texts and the outcome for naming, picture addresses, unreadable
 * notes and file formats. The last one calls the service directly, because its export must fail.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/formats/MassExportService.h"
#include "app/snapshots/ZipArchiveReader.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/vault/VaultStore.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::TemporaryFolder;

// Notes parsed from their text; any other path fails to read.
class NoteTexts final : public sync::ParsedNoteSource {
 public:
  // Gives null for a path that was not added with text. The method below turns that null into a
  // permission error, which is how a test gets an unreadable note.
  std::shared_ptr<const sync::ParsedNote> cachedNote(kf::TextView path) override {
    const auto found = notes_.find(kf::Text(path));
    return found == notes_.end() ? nullptr : found->second;
  }
  kf::Task<kf::Expected<std::shared_ptr<const sync::ParsedNote>, kf::FileReadError>> parsedNote(
      kf::Text path) override {
    if (auto note = cachedNote(path)) co_return note;
    co_return kf::unexpected(kf::FsError::posix(EACCES, "open", kf::toUtf8(path)));
  }

  // Fills both the list of notes and the parsed texts, while addUnreadable fills the list alone.
  // Texts are keyed by path, so notes that share a title need different paths. The builder is
  // static and serves all calls.
  void add(const kf::Text& path, const kf::Text& title, kf::TextView text) {
    static const document::DocumentBuilder builder(
        markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
    auto note = std::make_shared<sync::ParsedNote>();
    note->document = builder.build(text, document::DocumentID{path});
    note->rawText = kf::Text(text);
    notes_[path] = std::move(note);
    refs.push_back({.vaultPath = path, .title = title});
  }
  // A note the list knows whose file cannot be read.
  void addUnreadable(const kf::Text& path) { refs.push_back({.vaultPath = path, .title = path}); }

  // Kept in the order of adding, which is the order the service receives. The naming test relies
  // on it.
  std::vector<vault::NoteRef> refs;

 private:
  std::map<kf::Text, std::shared_ptr<const sync::ParsedNote>> notes_;
};

// The result stays empty until the export has ended, and files are filled only after a success.
struct ExportedArchive {
  std::optional<kf::Expected<MassExportOutcome, MassExportError>> result;
  std::vector<kf::Text> progress;
  // Entry names (the working folder's own name taken off) and contents.
  std::map<std::string, std::string> files;
};

// Runs one export to its end, waiting up to 30 seconds. After a timeout or an error it returns
// early with the progress so far and no files, so callers must check the result before using the
// files.
ExportedArchive runExport(NoteTexts& notes, CopyFormat format,
                          const std::filesystem::path& temporary,
                          const std::optional<std::filesystem::path>& vault = std::nullopt) {
  MassExportService service({.notes = [&notes] { return notes.refs; },
                             .parsedNotes = &notes,
                             .vaultURL = vault,
                             .temporaryFolder = temporary});
  ExportedArchive run;
  // The coroutine refers to locals of this function, so the main loop is turned here until the
  // result is set.
  kf::spawnMain([&]() -> kf::Task<void> {
    auto exporting =
        service.exportAll(format, [&](const kf::Text& text) { run.progress.push_back(text); });
    run.result = co_await std::move(exporting);
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return run.result.has_value(); }, 30.0));
  if (!run.result || !*run.result) return run;
  auto bytes = kf::readFile((*run.result)->archive);
  EXPECT_TRUE(bytes.has_value());
  auto archive = snapshots::ZipArchiveReader::make(std::move(*bytes));
  EXPECT_TRUE(archive.has_value());
  for (const auto& entry : archive->entries()) {
    // Only the first folder is cut off: "x/Plan.rtfd/TXT.rtf" becomes "Plan.rtfd/TXT.rtf". The
    // entry for the working folder itself, "x/", becomes empty and is skipped.
    const size_t slash = entry.path.find('/');
    const std::string name = slash == std::string::npos ? "" : entry.path.substr(slash + 1);
    if (name.empty()) continue;
    // A folder entry is kept with empty contents. An entry that fails to extract shows up as "?",
    // so a later content check can catch it.
    run.files[name] = entry.path.ends_with("/") ? "" : archive->extract(entry).value_or("?");
  }
  return run;
}

std::vector<std::string> namesOf(const ExportedArchive& run) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : run.files) names.push_back(name);
  return names;
}

TEST(MassExportService, namesNotesAfterTheirTitlesNumberingRepeatsWithoutRegardToCase) {
  TemporaryFolder temporary;
  NoteTexts notes;
  notes.add(u"Plan", u"Plan", u"+ newest");
  notes.add(u"Plan 2", u"Plan 2", u"+ own name");
  notes.add(u"a/Plan", u"Plan", u"+ middle");
  notes.add(u"b/plan", u"plan", u"+ oldest");
  notes.add(u"AB", u"A/B", u"x");
  notes.add(u"AB2", u"A:B", u"y");
  const ExportedArchive run = runExport(notes, CopyFormat::markdown, temporary.path());
  ASSERT_TRUE(run.result && *run.result);
  // The second "Plan" cannot take "Plan 2", which another note has as its own title, and becomes
  // "Plan 3". The lower-case "plan" counts as the same name and becomes "plan 4". A slash and a
  // colon both turn into a hyphen, so "A:B" meets "A-B" and gets a 2. The list is in byte order,
  // where a space sorts before a full stop and capitals before small letters.
  EXPECT_EQ(namesOf(run), (std::vector<std::string>{"A-B 2.md", "A-B.md", "Plan 2.md", "Plan 3.md",
                                                    "Plan.md", "plan 4.md"}));
  // Contents are checked as well as names, to prove which note got which number.
  EXPECT_NE(run.files.at("Plan.md").find("newest"), std::string::npos);
  EXPECT_NE(run.files.at("Plan 2.md").find("own name"), std::string::npos);
  EXPECT_NE(run.files.at("Plan 3.md").find("middle"), std::string::npos);
  EXPECT_NE(run.files.at("plan 4.md").find("oldest"), std::string::npos);
  // Six notes give one text each, and the archive step adds the seventh.
  ASSERT_EQ(run.progress.size(), 7U);
  EXPECT_EQ(run.progress.front(), u"Exporting note 1 of 6…");
  EXPECT_EQ(run.progress.back(), u"Creating zip archive…");
  // Only the archive is left in the temporary folder.
  int64_t left = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temporary.path())) {
    ++left;
  }
  // The working folder that held the notes must be gone once the archive exists.
  EXPECT_EQ(left, 1);
}

TEST(MassExportService, picturesAreAddressedInTheOpenVaultsMediaFolderInEveryTextFormat) {
  TemporaryFolder temporary;
  const std::filesystem::path vault = temporary / "Vault";
  const std::filesystem::path media = vault / "kestrow-media";
  testing::writeFile(media / "crumb.png", "png");
  NoteTexts notes;
  // The note gives the bare file name, so the full address expected below has to come from the
  // vault folder passed to the export.
  notes.add(u"Bake Day", u"Bake Day", u"# Bake Day\n@ crumb.png\n+ shape the loaf\n");
  const std::string inVault = "file://" + media.string() + "/";
  for (const CopyFormat format : {CopyFormat::markdown, CopyFormat::html, CopyFormat::plainText}) {
    SCOPED_TRACE(static_cast<int>(format));
    const ExportedArchive run = runExport(notes, format, temporary.path(), vault);
    ASSERT_TRUE(run.result && *run.result);
    // The archive holds the note alone: the picture is addressed where it lies, not packed.
    ASSERT_EQ(run.files.size(), 1U);
    const std::string& text = run.files.begin()->second;
    EXPECT_NE(text.find(inVault + "crumb.png"), std::string::npos) << text;
  }
}

TEST(MassExportService, anEmptyVaultGivesAnArchiveOfNothing) {
  TemporaryFolder temporary;
  NoteTexts notes;
  const ExportedArchive run = runExport(notes, CopyFormat::markdown, temporary.path());
  ASSERT_TRUE(run.result && *run.result);
  EXPECT_TRUE(run.files.empty());
  // Without notes there is no counting text, but the archive is still made and announced.
  EXPECT_EQ(run.progress, (std::vector<kf::Text>{u"Creating zip archive…"}));
  EXPECT_EQ(backupOutcomeText(**run.result), u"Backed up successfully.");
}

TEST(MassExportService, unreadableNotesAreLeftOutAndListed) {
  TemporaryFolder temporary;
  NoteTexts notes;
  notes.add(u"Plan", u"Plan", u"+ fine");
  // These are listed like other notes, so they count towards the total of 6.
  for (const char16_t* path : {u"a", u"b", u"c", u"d", u"e"}) notes.addUnreadable(path);
  const ExportedArchive run = runExport(notes, CopyFormat::markdown, temporary.path());
  ASSERT_TRUE(run.result && *run.result);
  EXPECT_EQ(namesOf(run), (std::vector<std::string>{"Plan.md"}));
  const MassExportOutcome& outcome = **run.result;
  ASSERT_EQ(outcome.unreadNotes.size(), 5U);
  // Unread notes are reported in list order, each with a reason.
  EXPECT_EQ(outcome.unreadNotes[0].vaultPath, u"a");
  EXPECT_FALSE(outcome.unreadNotes[0].reason.empty());
  // The message names the first three and counts the rest: 6 - 5 = 1 backed up, and 5 - 3 = 2
  // more.
  EXPECT_EQ(backupOutcomeText(outcome),
            u"Backed up 1 of 6 notes. Could not read: a, b, c (+ 2 more)");
}

TEST(MassExportService, eachFormatWritesItsOwnKindOfFile) {
  struct Case {
    CopyFormat format;
    const char* name;
    const char* starts;
  };
  // An RTFD document is a folder, so its text is found one level down. The Apple Notes format has
  // no file of its own here and is written as Markdown.
  const Case cases[] = {
      {CopyFormat::markdown, "Plan.md", "# Plan"},
      {CopyFormat::plainText, "Plan.txt", "Plan"},
      {CopyFormat::richText, "Plan.rtf", "{\\rtf1"},
      {CopyFormat::rtfd, "Plan.rtfd/TXT.rtf", "{\\rtf1"},
      {CopyFormat::html, "Plan.html", "<!DOCTYPE html>"},
      {CopyFormat::appleNotes, "Plan.md", "# Plan"},
      {CopyFormat::kestrow, "Plan.kestrow", "# Plan"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryFolder temporary;
    NoteTexts notes;
    notes.add(u"Plan", u"Plan", u"# Plan\n+ milk");
    const ExportedArchive run = runExport(notes, test.format, temporary.path());
    ASSERT_TRUE(run.result && *run.result);
    // The test must stop here if the name is absent, because the lookup on the next line would
    // throw.
    ASSERT_TRUE(run.files.contains(test.name)) << ::testing::PrintToString(namesOf(run));
    const std::string& bytes = run.files.at(test.name);
    EXPECT_TRUE(bytes.starts_with(test.starts)) << bytes;
    EXPECT_NE(bytes.find("milk"), std::string::npos) << bytes;
    // HTML is the one format checked to its end, to show that the note sits inside a complete
    // document.
    if (test.format == CopyFormat::html) {
      EXPECT_NE(bytes.find("<h1>Plan</h1>"), std::string::npos) << bytes;
      EXPECT_NE(bytes.find("</body></html>"), std::string::npos);
    }
  }
}

TEST(MassExportService, aFileThatCannotBeWrittenEndsTheRunLeavingNothingBehind) {
  TemporaryFolder temporary;
  NoteTexts notes;
  notes.add(u"Plan", u"Plan", u"+ milk");
  // The folder is named but not created, so writing into it has to fail.
  const std::filesystem::path missing = temporary.path() / "gone";
  MassExportService service({.notes = [&notes] { return notes.refs; },
                             .parsedNotes = &notes,
                             .temporaryFolder = missing});
  std::optional<kf::Expected<MassExportOutcome, MassExportError>> result;
  kf::spawnMain([&]() -> kf::Task<void> {
    // An empty progress callback is passed, so the service has to cope with having nobody to tell.
    auto exporting = service.exportAll(CopyFormat::markdown, {});
    result = co_await std::move(exporting);
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
  ASSERT_FALSE(result->has_value());
  EXPECT_FALSE(result->error().description.empty());
  // The failed run may not leave behind a folder that was not there before.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace kestrow::exporting
