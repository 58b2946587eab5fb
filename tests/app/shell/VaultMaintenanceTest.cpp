/*
 * Runs the vault's upkeep jobs on files in scratch folders: removing temporaries of interrupted
 * writes, dropping expired link previews with their images, and the sweep that joins staged media
 * and temporaries. Ages are faked by moving modification times back, so nothing waits. Files that
 * must go stand beside near misses that must stay, and the checks read what is left on disk.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/MediaFiles.h"
#include "app/shell/VaultMaintenance.h"
#include "app/vault/LinkPreviewStore.h"
#include "platform/base/Date.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::shell::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::ShellFolders;
using testing::writeFile;

// The file clock may count from another epoch than kf::Date, so the time is carried over as an
// age: a date 3700 s back becomes the file clock's now minus 3700 s. Call it after writing the
// file, since a write sets the modification time again.
void setModified(const fs::path& path, kf::Date when) {
  const auto now = fs::file_time_type::clock::now();
  const double ago = kf::Date::now().secondsSince(when);
  fs::last_write_time(path, now - std::chrono::duration_cast<fs::file_time_type::duration>(
                                      std::chrono::duration<double>(ago)));
}

TEST(VaultMaintenance, onlyStaleTemporariesOfInterruptedWritesGo) {
  ShellFolders folders;
  const auto vault = folders.vault("Vault")->vaultURL();
  const kf::Date now = kf::Date::now();
  struct Case {
    const char* path;
    double ageSeconds;
    bool removed;
  };
  // The rows of 3700 s and 600 s lie on either side of the age limit. The other rows to be kept
  // are all 7200 s old, so only their name or folder can save them.
  const Case cases[] = {
      {".Plan.kestrow.0123456789ab.tmp", 3700, true},
      {"Work/.Idea.kestrow.abcdef012345.tmp", 7200, true},
      {".kestrow/.pins.json.00000000ffff.tmp", 4000, true},
      {".Fresh.kestrow.0123456789ab.tmp", 600, false},  // a write may still be running
      {".Plan.kestrow.0123456789AB.tmp", 7200, false},  // not a name our writes make
      {"Plan.kestrow.0123456789ab.tmp", 7200, false},
      {".Plan.kestrow.tmp", 7200, false},
      {".git/.HEAD.0123456789ab.tmp", 7200, false},  // another program's folder
      {"Plan.kestrow", 7200, false},
  };
  for (const auto& c : cases) {
    writeFile(vault / c.path, "x");
    setModified(vault / c.path,
                kf::Date{.secondsSinceReference = now.secondsSinceReference - c.ageSeconds});
  }
  // Counted from the table, so a new row needs no other edit; here it comes to 3.
  int64_t expected = 0;
  for (const auto& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(removeStaleWriteTemporaries(vault, now), expected);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(vault / c.path), !c.removed) << c.path;
  // A vault folder that does not exist counts as nothing removed.
  EXPECT_EQ(removeStaleWriteTemporaries(folders.root() / "missing", now), 0);
}

TEST(VaultMaintenance, expiredPreviewsGoWithTheirImagesAndNothingOutsideTheFolder) {
  ShellFolders folders;
  const fs::path thumbnails = folders.support() / "link-thumbnails";
  const kf::Date now = kf::Date::now();
  vault::LinkPreviewStore store;
  const auto preview = [&](const char* url, double expiresIn, std::optional<kf::Text> thumb,
                           std::optional<kf::Text> icon) {
    store.upsert(
        {.url = kf::toUtf16(url),
         .thumbnailFilename = std::move(thumb),
         .iconFilename = std::move(icon),
         .fetchedAt = now,
         .expiresAt = kf::Date{.secondsSinceReference = now.secondsSinceReference + expiresIn}});
  };
  // The offsets are seconds from `now`: -1 is past and 3600 is ahead, while 0 expires exactly at
  // `now` and already counts as expired. Two of the three entries therefore go.
  preview("https://old.example", -1, u"0000000000000001-thumb.bin", u"0000000000000001-icon.bin");
  preview("https://fresh.example", 3600, u"0000000000000002-thumb.bin", std::nullopt);
  // Joined to the thumbnail folder, this name leads to `outside.bin` in the support folder, which
  // is written below. The entry must go while that file stays.
  preview("https://bad.example", 0, u"../outside.bin", std::nullopt);
  for (const char* name :
       {"0000000000000001-thumb.bin", "0000000000000001-icon.bin", "0000000000000002-thumb.bin"}) {
    writeFile(thumbnails / name, "img");
  }
  writeFile(folders.support() / "outside.bin", "keep");

  EXPECT_EQ(pruneExpiredLinkPreviews(store, thumbnails, now), 2);
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_TRUE(store.entries().contains(u"https://fresh.example"));
  EXPECT_TRUE(fs::exists(thumbnails / "0000000000000002-thumb.bin"));
  EXPECT_FALSE(fs::exists(thumbnails / "0000000000000001-icon.bin"));
  EXPECT_TRUE(fs::exists(folders.support() / "outside.bin"));
  EXPECT_EQ(linkPreviewThumbnailFolder(), thumbnails);
}

TEST(VaultMaintenance, theSweepTakesDayOldStagedMediaAndStaleTemporaries) {
  ShellFolders folders;
  const auto vault = folders.vault("Vault")->vaultURL();
  const fs::path staging = vault / "kestrow-media" / media::stagingFolderName;
  const fs::path staged = staging / "capture.png";
  writeFile(staged, "png");
  // 25 hours is one hour over the day that staged media is kept.
  setModified(staged,
              kf::Date{.secondsSinceReference = kf::Date::now().secondsSinceReference - 25 * 3600});
  // Staged for a capture still being typed: kept until its submit.
  const fs::path pending = staging / "typing.png";
  writeFile(pending, "png");
  const fs::path temporary = vault / ".Plan.kestrow.0123456789ab.tmp";
  writeFile(temporary, "x");
  setModified(temporary,
              kf::Date{.secondsSinceReference = kf::Date::now().secondsSinceReference - 2 * 3600});
  // The store is fetched through a callback, and this one returns null.
  const auto actions = vaultMaintenanceActions([] { return nullptr; });
  actions.purgeLinkPreviews();  // no store: nothing to do
  actions.sweepStaging(vault);
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_TRUE(fs::exists(pending));
  EXPECT_FALSE(fs::exists(temporary));
  // This action is left unset here, so a caller has to test it before calling it.
  EXPECT_FALSE(actions.maintainSnapshots);
}

}  // namespace
}  // namespace kestrow::shell::maintenance
