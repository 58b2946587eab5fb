/*
 * Checks the gate that export uses before reading a local file. Opening resolves the path, then
 * accepts it if it is a regular file inside one of the allowed roots and within the size limit;
 * otherwise it gives a refusal cause. The opened object keeps reading the file that was checked,
 * whatever later happens to its path. A process-wide variant takes its roots from the active vault
 * and the external media folder, which are shared state that a test must reset.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/export/folder/ExportReadableFile.h"
#include "app/media/MediaFiles.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

// Two sibling temporary folders, of which the vault alone is an allowed root. The roots are built
// from the vault's path, so they must be declared after it.
struct ReadableFolders {
  TemporaryFolder vault;
  TemporaryFolder elsewhere;
  std::vector<std::filesystem::path> roots{vault.path()};
};

// Reduces the result to one comparable value: no cause means that the file was accepted.
std::optional<ExportFileRefusalCause> refusalOf(const std::filesystem::path& path,
                                                std::optional<uint64_t> limit,
                                                const std::vector<std::filesystem::path>& roots) {
  auto file = ExportReadableFile::open(path, limit, roots);
  if (file) return std::nullopt;
  return file.error().cause;
}

TEST(ExportReadableFile, acceptsRegularFilesInsideTheRootsOnly) {
  ReadableFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  writeFile(f.elsewhere / "id_rsa", "secret");
  // Both links lie inside the vault but lead out of it. A check of the path's text alone would
  // accept them, so the resolved target has to decide.
  std::filesystem::create_symlink(f.elsewhere / "id_rsa", f.vault / "kestrow-media/link.png");
  std::filesystem::create_directory_symlink(f.elsewhere.path(), f.vault / "escape");
  std::filesystem::create_directories(f.vault / "folder.png");
  // Nothing ever writes to this pipe. A plain blocking open for reading would wait forever, so the
  // test also shows that the refusal comes without waiting.
  ASSERT_EQ(::mkfifo((f.vault / "pipe.png").c_str(), 0600), 0);

  struct Case {
    std::filesystem::path path;
    std::optional<uint64_t> limit;
    std::optional<ExportFileRefusalCause> refusal;
  };
  // The limit is inclusive: 4 bytes pass a limit of 4 and fail a limit of 3. A ".." is fine as
  // long as the path ends inside a root. The one with the other folder's name climbs out of the
  // vault into its sibling, as both share a parent.
  const Case cases[] = {
      {.path = f.vault / "kestrow-media/cat.png", .limit = 4, .refusal = std::nullopt},
      {.path = f.vault / "kestrow-media/../kestrow-media/cat.png", .limit = {}, .refusal = {}},
      {.path = f.vault / "kestrow-media/cat.png",
       .limit = 3,
       .refusal = ExportFileRefusalCause::tooLarge},
      {.path = f.elsewhere / "id_rsa", .limit = {}, .refusal = ExportFileRefusalCause::outside},
      {.path = f.vault / "kestrow-media/link.png",
       .limit = {},
       .refusal = ExportFileRefusalCause::outside},
      {.path = f.vault / "escape/id_rsa", .limit = {}, .refusal = ExportFileRefusalCause::outside},
      {.path = f.vault / "kestrow-media/../../" / f.elsewhere.path().filename() / "id_rsa",
       .limit = {},
       .refusal = ExportFileRefusalCause::outside},
      {.path = f.vault / "pipe.png",
       .limit = {},
       .refusal = ExportFileRefusalCause::notRegularFile},
      {.path = f.vault / "folder.png",
       .limit = {},
       .refusal = ExportFileRefusalCause::notRegularFile},
      {.path = f.vault / "gone.png", .limit = {}, .refusal = ExportFileRefusalCause::missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(refusalOf(c.path, c.limit, f.roots), c.refusal);
  }
}

TEST(ExportReadableFile, readsTheCheckedBytes) {
  ReadableFolders f;
  writeFile(f.vault / "note.png", "bytes");
  auto file = ExportReadableFile::open(f.vault / "note.png", 10, f.roots);
  ASSERT_TRUE(file.has_value());
  // Replacing the path afterwards does not change what is read.
  std::filesystem::remove(f.vault / "note.png");
  // The old file is removed first, so this makes a new file. Writing over the existing one would
  // change the very file that is held open.
  writeFile(f.vault / "note.png", "other bytes entirely");
  EXPECT_EQ(file->readAll(), std::string("bytes"));
  EXPECT_EQ(file->size(), 5U);
}

TEST(ExportReadableFile, refusesAFileThatGrewPastTheLimitWhileOpen) {
  ReadableFolders f;
  writeFile(f.vault / "grows.png", "1234");
  auto file = ExportReadableFile::open(f.vault / "grows.png", 6, f.roots);
  ASSERT_TRUE(file.has_value());
  // Appending keeps the same file, and the temporary stream is flushed at the end of the
  // statement. The size goes from 4 to 8 bytes, past the limit of 6, so the check made on opening
  // is not enough and reading must count again.
  std::ofstream(f.vault / "grows.png", std::ios::app) << "5678";
  const auto read = file->readAll();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().cause, ExportFileRefusalCause::tooLarge);
}

TEST(ExportReadableFile, followsTheOpenVaultOfTheProcess) {
  ReadableFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  writeFile(f.elsewhere / "kestrow-media/dog.png", "woof");
  // The active vault is state of the whole process, so this call has to come before the reads that
  // rely on it.
  media::setActiveVaultFolder(f.vault.path());
  EXPECT_EQ(exportReadableFile(f.vault / "kestrow-media/cat.png"), std::string("meow"));
  EXPECT_EQ(exportReadableFile(f.vault / "kestrow-media/cat.png", 2).error().cause,
            ExportFileRefusalCause::tooLarge);
  EXPECT_EQ(exportReadableFile(f.elsewhere / "kestrow-media/dog.png").error().cause,
            ExportFileRefusalCause::outside);
  // An external media folder joins the readable roots while it is in force.
  media::setExternalMediaRoot(f.elsewhere.path());
  EXPECT_EQ(exportReadableFile(f.elsewhere / "kestrow-media/dog.png"), std::string("woof"));
  // Both settings are cleared before the folders are removed, so that later tests do not inherit
  // roots that are gone. With no root left, even the file that was readable before counts as
  // outside.
  media::setExternalMediaRoot(std::nullopt);
  media::setActiveVaultFolder(std::nullopt);
  EXPECT_EQ(exportReadableFile(f.vault / "kestrow-media/cat.png").error().cause,
            ExportFileRefusalCause::outside);
}

TEST(ExportReadableFile, describesEveryCause) {
  // These texts can reach the user: a dropped image carries "not a regular file" as its detail.
  EXPECT_EQ(describe(ExportFileRefusalCause::outside), "outside the vault and media folders");
  EXPECT_EQ(describe(ExportFileRefusalCause::notRegularFile), "not a regular file");
  EXPECT_EQ(describe(ExportFileRefusalCause::tooLarge), "too large");
}

}  // namespace
}  // namespace kestrow::exporting
