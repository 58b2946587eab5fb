#pragma once

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "app/snapshots/VaultSnapshotMetadata.h"
#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Date.h"
#include "platform/base/Exec.h"
#include "platform/base/Fs.h"
#include "platform/base/Paths.h"

namespace kestrow::snapshots::testing {

// A temporary root that stands in for the application support and temporary folders, with a
// vault folder "vault" below it.
class SnapshotFolders {
 public:
  SnapshotFolders()
      : root_(makeRoot()),
        support_(kf::Folder::applicationSupport, root_ / "support"),
        temporary_(kf::Folder::temporary, root_ / "tmp") {
    std::filesystem::create_directories(root_ / "support");
    std::filesystem::create_directories(root_ / "tmp");
    std::filesystem::create_directories(vault());
  }
  ~SnapshotFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SnapshotFolders(const SnapshotFolders&) = delete;
  SnapshotFolders& operator=(const SnapshotFolders&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path vault() const { return root_ / "vault"; }
  [[nodiscard]] std::filesystem::path temporary() const { return root_ / "tmp"; }
  // A service for the vault on a volume with room to spare, whatever the test machine's disk
  // holds; the free-space rule's own tests pass theirs.
  [[nodiscard]] VaultSnapshotService service() const {
    VaultSnapshotService service(vault());
    service.setFreeSpaceProbe(plentyOfSpace);
    return service;
  }
  static std::optional<int64_t> plentyOfSpace(const std::filesystem::path&) {
    return int64_t{1} << 40;
  }
  [[nodiscard]] std::filesystem::path snapshots() const {
    return *service().snapshotsDirectoryURL();
  }

  // Writes `text` at `relative` in the vault (folders made as needed), dated `unixTime` when
  // given.
  void write(const std::string& relative, const std::string& text,
             std::optional<int64_t> unixTime = std::nullopt) const {
    writeAt(vault() / relative, text, unixTime);
  }

  static void writeAt(const std::filesystem::path& path, const std::string& text,
                      std::optional<int64_t> unixTime = std::nullopt) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (unixTime) setTime(path, *unixTime);
  }

  static void setTime(const std::filesystem::path& path, int64_t unixTime, long nanoseconds = 0) {
    const timespec times[2] = {{.tv_sec = unixTime, .tv_nsec = nanoseconds},
                               {.tv_sec = unixTime, .tv_nsec = nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  // A snapshot pair made by hand in the vault's snapshot folder.
  void addSnapshot(const std::string& baseName, kf::Date createdAt, int64_t zipBytes = 100,
                   int64_t version = 1) const {
    std::filesystem::create_directories(snapshots());
    const VaultSnapshotMetadata metadata{.version = version,
                                         .createdAt = createdAt,
                                         .manifestHash = std::string(64, '0'),
                                         .zipBytes = zipBytes};
    writeAt(snapshots() / (baseName + ".json"), *metadata.encode());
    writeAt(snapshots() / (baseName + ".zip"), "zip");
  }

  // The names in the snapshot folder.
  [[nodiscard]] std::set<std::string> snapshotFiles() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(snapshots(), error)) {
      names.insert(item.path().filename().string());
    }
    return names;
  }

 private:
  static std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-snapshots-XXXXXX");
    return ::mkdtemp(pattern.data());
  }

  std::filesystem::path root_;
  kf::ScopedFolderOverride support_;
  kf::ScopedFolderOverride temporary_;
};

// 2024-03-05 14:07:09 UTC.
inline constexpr int64_t march5 = 1709647629;

// An instant given in Unix seconds.
[[nodiscard]] inline kf::Date utc(int64_t unixTime) {
  return kf::Date::fromUnix(static_cast<double>(unixTime));
}

// Runs a shell command and gives its standard output.
[[nodiscard]] inline std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    ::pclose(pipe);
  }
  return output;
}

// Waits until every job queued on the snapshot queue so far has run.
inline void drainSnapshotQueue() {
  std::mutex mutex;
  std::condition_variable done;
  bool ran = false;
  VaultSnapshotService::snapshotQueue().submit([&] {
    std::lock_guard lock(mutex);
    ran = true;
    done.notify_one();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return ran; });
}

}  // namespace kestrow::snapshots::testing
