#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrow::vault {

// The file-system change feed of one vault folder, as the file watcher consumes it: batches of
// changed paths on the main thread. The application's is inotify (app/vault/linux); tests feed
// their own.
class FileEventSource {
 public:
  struct Record {
    // Absolute path below the watched root.
    std::string path;
    // Increasing per record, continuing after the id the source was started after.
    uint64_t id = 0;
    // Events were lost: the whole folder must be scanned again. The source has watched every
    // folder that exists now before it reports this.
    bool mustScanSubDirs = false;
    // The path is a folder that appeared, disappeared or moved: its contents changed with it.
    bool isFolder = false;
    bool operator==(const Record&) const = default;
  };
  // One batch and the main-loop instant (ns) at which it was taken from the system.
  using Handler = std::function<void(const std::vector<Record>& batch, int64_t instantNs)>;

  virtual ~FileEventSource() = default;
  // Watches `root` and the folders below it, then calls `handler` on the main thread with each
  // batch, never inside this call. False when the system refuses.
  virtual bool start(const std::filesystem::path& root, uint64_t startAfterId, Handler handler) = 0;
  // Watches the root and every folder below it again, as they are now: after the root folder
  // went away and came back (the old watches may follow another folder or none).
  virtual void rewatch() {}
};

}  // namespace kestrow::vault
