/*
 * Checks that saving a vault's state files never loses what was there before. A table of writers
 * puts four kinds of file through the same scenarios, so a rule tested here holds for each of
 * them: an unreadable file is set aside, a newer version is refused in versioned formats, and a
 * failed step leaves the old bytes. The tests look at the folder listing as well as the contents,
 * which exposes leftover temporaries, and at the echo tracker, which may know only writes that
 * succeeded. The CoordinatedFileIO tests then check the same promises on notes and on moves.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/vault/PinStore.h"
#include "app/vault/SmartFolder.h"
#include "app/vault/SpellingIgnoreStore.h"
#include "app/vault/VaultSettings.h"
#include "app/vault/VaultStateFile.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Iso8601.h"
#include "tests/app/vault/FileFaults.h"
#include "tests/app/vault/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kestrow::vault::PinState;
using kestrow::vault::PinStore;
using kestrow::vault::SmartFolderStore;
using kestrow::vault::SpellingIgnoreState;
using kestrow::vault::SpellingIgnoreStore;
using kestrow::vault::StateFileError;
using kestrow::vault::StateFileFormat;
using kestrow::vault::VaultSettings;
using kestrow::vault::VaultStateFile;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::FileStep;
using kestrow::vault::testing::names;
using kestrow::vault::testing::put;
using kestrow::vault::testing::ScopedFileFault;
using kestrow::vault::testing::ScopedNoRenameNoReplace;
using kestrow::vault::testing::TempFolder;

using SaveResult = kf::Expected<void, StateFileError>;

// One writer of a state file: its file name and a save of a value that differs with `variant`.
struct Writer {
  const char* fileName;
  // Decides which version test a writer takes part in: a versioned format must refuse a newer
  // file, an unversioned one ignores the key.
  StateFileFormat format;
  // Builds its store or state file anew on each call, so nothing passes from one save to the next
  // except the file on disk. The tracker may be null.
  std::function<SaveResult(const fs::path& url, std::shared_ptr<WriteEchoTracker> tracker,
                           const kf::Clock& clock, int variant)>
      save;
};

const kf::Logger vaultLog("VaultManager");

// A state file added to this list runs through the shared scenarios without further code. Its save
// must produce different bytes for variants 1 and 2, which the failed-step test relies on.
std::vector<Writer> writers() {
  return {
      {.fileName = "pins.json",
       .format = StateFileFormat::versioned,
       .save =
           [](const fs::path& url, auto tracker, const kf::Clock& clock, int variant) {
             const PinStore store(url, std::move(tracker), clock);
             return store.save(PinState::pin(u"Inbox", clock.now(), variant, PinState::empty()));
           }},
      {.fileName = "spelling.json",
       .format = StateFileFormat::versioned,
       .save =
           [](const fs::path& url, auto tracker, const kf::Clock& clock, int variant) {
             const SpellingIgnoreStore store(url, std::move(tracker), clock);
             return store.save(SpellingIgnoreState::add(kf::toUtf16(std::to_string(variant)),
                                                        SpellingIgnoreState::empty()));
           }},
      {.fileName = "settings.json",
       .format = StateFileFormat::unversioned,
       .save =
           [](const fs::path& url, auto tracker, const kf::Clock& clock, int variant) {
             VaultSettings settings;
             // Only odd and even variants differ here: 1 and 3 both store true. Tests that need a
             // change must therefore use neighbouring variants.
             settings.tutorialSeeded = variant % 2 == 1;
             return saveVaultSettings(
                 VaultStateFile(url, StateFileFormat::unversioned, std::move(tracker), clock),
                 settings, vaultLog);
           }},
      {.fileName = "smartFolders.json",
       .format = StateFileFormat::unversioned,
       .save =
           [](const fs::path& url, auto tracker, const kf::Clock& clock, int variant) {
             SmartFolderStore store;
             store.saveSearch(u"Work", kf::toUtf16(std::to_string(variant)), std::nullopt);
             return saveSmartFolders(
                 VaultStateFile(url, StateFileFormat::unversioned, std::move(tracker), clock),
                 store, vaultLog);
           }},
  };
}

// Given to the fake clock, so the time stamp in the names of set-aside files is known: 05:01:02
// becomes 050102, without its separators.
const kf::Date noon = *kf::parseIso8601("2026-12-17T05:01:02Z");

// The old bytes must survive under another name, because a save that simply replaced the file
// would destroy data someone might still repair by hand.
TEST(VaultStateFile, keepsAnUndecodableFileBesideItselfBeforeTheFirstSave) {
  for (const auto& writer : writers()) {
    SCOPED_TRACE(writer.fileName);
    TempFolder vault;
    const auto url = vault.path() / ".kestrow" / writer.fileName;
    const std::string name = writer.fileName;
    const std::string aside = name + ".unreadable-20261217T050102Z";
    kf::FakeClock clock(noon);
    put(url, "{\"version\": 1, broken");
    kf::LogCapture capture;
    ASSERT_TRUE(writer.save(url, nullptr, clock, 1));
    EXPECT_EQ(names(url.parent_path()), (std::vector<std::string>{name, aside}));
    EXPECT_EQ(contents(url.parent_path() / aside), "{\"version\": 1, broken");
    // One message, and it names the set-aside file so that it can be found.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find(aside), std::string::npos);

    // A readable file is simply replaced; another unreadable one in the same second gets a
    // name of its own.
    ASSERT_TRUE(writer.save(url, nullptr, clock, 2));
    EXPECT_EQ(names(url.parent_path()).size(), 2u);
    // The byte 0xFF cannot occur in UTF-8 text, so this file is unreadable as well. The clock has
    // not moved, so the stamped name is already taken and the second copy gets "-2" instead of
    // overwriting the first.
    put(url, "\xFF");
    ASSERT_TRUE(writer.save(url, nullptr, clock, 3));
    EXPECT_EQ(names(url.parent_path()), (std::vector<std::string>{name, aside, aside + "-2"}));
    EXPECT_EQ(contents(url.parent_path() / (aside + "-2")), "\xFF");
  }
}

TEST(VaultStateFile, neverReplacesAFileOfANewerVersion) {
  for (const auto& writer : writers()) {
    if (writer.format != StateFileFormat::versioned) continue;
    SCOPED_TRACE(writer.fileName);
    TempFolder vault;
    const auto url = vault.path() / ".kestrow" / writer.fileName;
    // This is valid JSON, so the save must fail because of the version and not set the file aside
    // as unreadable.
    const std::string newer = R"({"version": 2, "entries": {}, "words": [], "folders": []})";
    put(url, newer);
    kf::FakeClock clock(noon);
    auto tracker = std::make_shared<WriteEchoTracker>(clock);
    const auto saved = writer.save(url, tracker, clock, 1);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, StateFileError::Code::newerVersion);
    EXPECT_NE(saved.error().message.find(url.string() + " has version 2,"), std::string::npos);
    EXPECT_EQ(contents(url), newer);
    // A single name in the folder means that neither a set-aside copy nor a temporary was made.
    EXPECT_EQ(names(url.parent_path()).size(), 1u);
    // A refused save must not be recorded: an echo for these bytes would make the other program's
    // file look like our own write.
    EXPECT_FALSE(tracker->isEcho(url, std::string_view(newer)));
  }
}

TEST(VaultStateFile, replacesAFileWithAStrayVersionWhenItsFormatHasNone) {
  for (const auto& writer : writers()) {
    if (writer.format != StateFileFormat::unversioned) continue;
    SCOPED_TRACE(writer.fileName);
    TempFolder vault;
    const auto url = vault.path() / ".kestrow" / writer.fileName;
    // Decodes as the file's content: "version" is an unknown key there and the save goes on.
    const std::string stray = R"({"version": 2, "folders": []})";
    put(url, stray);
    kf::FakeClock clock(noon);
    auto tracker = std::make_shared<WriteEchoTracker>(clock);
    kf::LogCapture capture;
    ASSERT_TRUE(writer.save(url, tracker, clock, 1));
    EXPECT_NE(contents(url), stray);
    // No second name and, below, no log line: the stray key must not send the file down the path
    // for unreadable ones.
    EXPECT_EQ(names(url.parent_path()), std::vector<std::string>{writer.fileName});
    EXPECT_TRUE(tracker->isEcho(url, std::string_view(contents(url))));
    EXPECT_TRUE(capture.messages().empty());
  }
}

// Each of the four writers is stopped at each of the four steps, 16 combinations in all. Since the
// rename comes last, a failure up to and including it must leave the old file complete under its
// name.
TEST(VaultStateFile, aFailedStepKeepsTheOldFileAndRecordsNoEcho) {
  const FileStep steps[] = {FileStep::temporaryOpen, FileStep::write, FileStep::fsync,
                            FileStep::rename};
  for (const auto& writer : writers()) {
    for (const FileStep step : steps) {
      SCOPED_TRACE(std::string(writer.fileName) + " step " + std::to_string(int(step)));
      TempFolder vault;
      const auto url = vault.path() / ".kestrow" / writer.fileName;
      kf::FakeClock clock(noon);
      // Saved without a tracker, so the one created below starts with no record of this file.
      ASSERT_TRUE(writer.save(url, nullptr, clock, 1));
      const std::string old = contents(url);

      auto tracker = std::make_shared<WriteEchoTracker>(clock);
      {
        ScopedFileFault fault(step);
        // Variant 2 differs from the stored variant 1, so a write that slipped through would show
        // in the contents.
        const auto saved = writer.save(url, tracker, clock, 2);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, StateFileError::Code::fileSystem);
      }
      EXPECT_EQ(contents(url), old);
      // The temporary has to be removed on failure too, or it would appear as a second name.
      EXPECT_EQ(names(url.parent_path()), std::vector<std::string>{writer.fileName});
      // The same save without the fault succeeds and is the tracker's first record.
      EXPECT_FALSE(tracker->isEcho(url, std::string_view(old)));
      ASSERT_TRUE(writer.save(url, tracker, clock, 2));
      EXPECT_NE(contents(url), old);
      EXPECT_TRUE(tracker->isEcho(url, std::string_view(contents(url))));
    }
  }
}

// Calls the file layer directly, without a state file on top, to show that notes get the same
// protection. The new contents come first in the call and the path second.
TEST(CoordinatedFileIO, aFailedStepOfANoteWriteKeepsTheOldNote) {
  for (const FileStep step :
       {FileStep::temporaryOpen, FileStep::write, FileStep::fsync, FileStep::rename}) {
    SCOPED_TRACE(int(step));
    TempFolder vault;
    const auto note = vault.path() / "Inbox.kestrow";
    put(note, "old");
    {
      ScopedFileFault fault(step);
      EXPECT_FALSE(kf::CoordinatedFileIO::write("new", note));
    }
    EXPECT_EQ(contents(note), "old");
    EXPECT_EQ(names(vault.path()), std::vector<std::string>{"Inbox.kestrow"});
  }
}

TEST(CoordinatedFileIO, aMoveThatKeepsTheDestinationFallsBackToLinkAndUnlink) {
  // Must be in place before the first move, as it takes away the rename that refuses an existing
  // target and so forces the other route.
  ScopedNoRenameNoReplace withoutNoReplace;
  TempFolder vault;
  const auto a = vault.path() / "A.kestrow";
  const auto b = vault.path() / "B.kestrow";
  put(a, "a");
  put(b, "b");
  // Linking fails with EEXIST when the name is taken, so the check and the claim are one step. The
  // source is unlinked only after the link has succeeded, which is why both files are intact here.
  const auto refused = kf::CoordinatedFileIO::move(a, b, kf::ExistingFile::keep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, EEXIST);
  EXPECT_EQ(contents(a), "a");
  EXPECT_EQ(contents(b), "b");

  // The folder "Work" does not exist yet; the move has to create it.
  const auto c = vault.path() / "Work" / "C.kestrow";
  ASSERT_TRUE(kf::CoordinatedFileIO::move(a, c, kf::ExistingFile::keep));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(contents(c), "a");

  // A folder cannot be linked: it is moved after a check for the name.
  fs::create_directory(vault.path() / "Folder");
  // The name of b is taken, so this is refused and "Folder" stays where it is, ready for the move
  // on the next line. Unlike linking, the check and the rename are two steps, so a name that
  // appears between them is not noticed by the check.
  EXPECT_FALSE(kf::renameNoReplace(vault.path() / "Folder", b));
  ASSERT_TRUE(kf::renameNoReplace(vault.path() / "Folder", vault.path() / "Moved"));
  EXPECT_TRUE(fs::is_directory(vault.path() / "Moved"));
}

}  // namespace
