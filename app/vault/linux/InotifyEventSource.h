#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/FileEventSource.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace kestrow::platform {

// The vault's change feed on inotify: one watch per folder (dot folders other than ".kestrow"
// are not watched), read through a GLib source on the default main context. Each new folder is
// watched when it appears (and reported as a folder, so its notes are diffed); a lost queue
// (IN_Q_OVERFLOW) or a watch the system refuses (ENOSPC) is reported as a rescan after every
// folder has been watched again, and logged once per source. The root folder itself moving,
// going or being unmounted is reported as a change of the root folder.
//
// Batches: the first change after a quiet period is delivered at once (no deferral); changes
// within `latencySeconds` after a delivery wait and go out together at its end. inotify keeps
// no history, so event ids are this source's own count, continuing after the id given to
// start(). Main thread.
class InotifyEventSource final : public vault::FileEventSource {
 public:
  explicit InotifyEventSource(double latencySeconds = 0.3);
  ~InotifyEventSource() override;
  InotifyEventSource(const InotifyEventSource&) = delete;
  InotifyEventSource& operator=(const InotifyEventSource&) = delete;

  bool start(const std::filesystem::path& root, uint64_t startAfterId, Handler handler) override;
  void rewatch() override;

  // Decodes raw inotify records, as read from the descriptor, into the pending batch. The
  // descriptor's reader uses it; tests feed records the kernel rarely produces (IN_Q_OVERFLOW).
  void feed(std::string_view bytes);

  [[nodiscard]] size_t watchCount() const { return folders_.size(); }

 private:
  static int readable(int fd, unsigned condition, void* self);
  // Watches `folder` and the folders below it; false when the system refused a watch.
  bool watchTree(const std::string& folder);
  void unwatchTree(const std::string& folder);
  void rewatchAll();
  void append(std::string path, bool mustScanSubDirs, bool isFolder);
  // Asks the owner to rescan; `overflow` tells which limit was hit, for the one log line each.
  void rescanAfterLimit(bool overflow);
  void deliverOrWait();
  void windowEnded();

  double latency_;
  int fd_ = -1;
  unsigned sourceId_ = 0;
  std::string root_;
  Handler handler_;
  uint64_t nextId_ = 1;
  std::map<int, std::string> folders_;
  std::vector<vault::FileEventSource::Record> pending_;
  kf::MainTimer window_;
  bool loggedOverflow_ = false;
  bool loggedRefusedWatch_ = false;
  kf::Logger logger_{"InotifyEventSource"};
};

}  // namespace kestrow::platform
