#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kf {

// The reads, writes and moves of note files while editing, creating, renaming and capturing.
// Linux has no file coordinator, so coordination is within this process: every registered vault
// has a reader-writer lock that these operations hold shared, and that snapshot staging and
// restores hold exclusively (ExclusiveVaultAccess), so the two never interleave. Paths outside
// every registered vault take no lock. Each operation runs on the calling thread and blocks
// while an exclusive access is held; none keeps state or logs.
class CoordinatedFileIO {
 public:
  CoordinatedFileIO() = delete;

  // Creates the target's missing parent folders, then writes `data` atomically
  // (writeFileAtomically). Inside a registered vault only folders below the vault folder are
  // made: a vault folder that is not there fails the write with ENOENT and is not made again. A
  // failed write leaves the previous content in place. With ExistingFile::keep a file already
  // at the target fails the write with EEXIST, untouched.
  [[nodiscard]] static Expected<void, FsError> write(std::string_view data,
                                                     const std::filesystem::path& target,
                                                     ExistingFile existing = ExistingFile::replace);
  // Queues the same write on the one background writer thread and returns at once. Background
  // writes run one at a time in the order queued, so a later write to a path lands after an
  // earlier one. Until a queued write has finished, the other coordinated operations on its path
  // (write, readData, readString, move) and every ExclusiveVaultAccess of its vault wait for it,
  // so nothing reads, replaces or moves the file under a write still on its way. The result is
  // in the returned future, ready after `hooks.finished` has run.
  using WriteResult = Expected<void, FsError>;
  struct BackgroundWriteHooks {
    // On the writer thread with the bytes, once the vault's lock is held and right before the
    // file is written: where the writer records its echo.
    std::function<void(std::string_view bytes)> beforeWrite;
    // On the writer thread with the result, once the file is written or the write failed.
    std::function<void(const WriteResult&)> finished;
  };
  // The hooks must not call into this class.
  [[nodiscard]] static std::shared_future<WriteResult> writeInBackground(
      std::string data, std::filesystem::path target, BackgroundWriteHooks hooks = {});
  // Waits until no background write to `path` is queued or running.
  static void waitForBackgroundWrites(const std::filesystem::path& path);

  // The whole file's bytes; an empty file gives empty bytes. A missing file fails with the OS
  // error (ENOENT). FsError::fileReadUnknown is reserved for a read that captured nothing, which
  // a successful read never does here.
  [[nodiscard]] static Expected<std::string, FileReadError> readData(
      const std::filesystem::path& url);
  // readData, then UTF-8 decoding; invalid UTF-8 fails with
  // FsError::fileReadInapplicableStringEncoding (261). A BOM stays as U+FEFF.
  [[nodiscard]] static Expected<Text, FileReadError> readString(const std::filesystem::path& url);
  // Moves `source` to `destination`, creating the destination's parent folders (as `write`
  // does: never a registered vault's own folder). With
  // ExistingFile::replace an existing file at the destination is replaced in one step, an
  // existing empty folder is removed, and a non-empty folder is never removed and fails the
  // move with ENOTEMPTY. With ExistingFile::keep anything at the destination fails the move with
  // EEXIST and is left as it was (renameNoReplace): the form for renames and moves of notes,
  // where two titles may share a file name. On failure the source stays where it was.
  [[nodiscard]] static Expected<void, FsError> move(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination,
                                                    ExistingFile existing = ExistingFile::replace);

  // Makes the files under `vaultRoot` coordinated. Idempotent; call when a vault is bound.
  static void registerVault(const std::filesystem::path& vaultRoot);
  // The lock of the innermost registered vault holding `path`, or null.
  [[nodiscard]] static std::shared_ptr<std::shared_mutex> lockFor(
      const std::filesystem::path& path);
};

// Holds a vault's lock exclusively for its lifetime (registering the vault when needed), for
// snapshot staging and restores: coordinated operations on the vault wait until it ends. It
// first waits for the background writes into the vault queued before it.
class ExclusiveVaultAccess {
 public:
  explicit ExclusiveVaultAccess(const std::filesystem::path& vaultRoot);
  ExclusiveVaultAccess(const ExclusiveVaultAccess&) = delete;
  ExclusiveVaultAccess& operator=(const ExclusiveVaultAccess&) = delete;

 private:
  std::shared_ptr<std::shared_mutex> mutex_;
  std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace kf
