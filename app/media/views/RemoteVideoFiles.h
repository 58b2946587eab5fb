#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/net/HttpClient.h"
#include "platform/base/Task.h"

// Web videos the rendered pane plays: each address is fetched once, when the user first asks to
// play it, into a private folder of this process; the player opens that file and never the
// network. The folder goes away with the process's cache. Main thread.
namespace kestrow::media::views {

class RemoteVideoFiles {
 public:
  // The largest video fetched.
  static constexpr int64_t maxBytes = 512LL * 1048576;
  // The longest one fetch may take, in seconds.
  static constexpr double timeout = 600;

  RemoteVideoFiles() = default;
  ~RemoteVideoFiles();
  RemoteVideoFiles(const RemoteVideoFiles&) = delete;
  RemoteVideoFiles& operator=(const RemoteVideoFiles&) = delete;

  // The application's, over the client installed at launch.
  [[nodiscard]] static RemoteVideoFiles& shared();

  // The client fetches go through (borrowed; it must outlive its installation). Without one
  // every fetch fails.
  void setClient(net::HttpClient* client) { client_ = client; }

  // The file of an address fetched before.
  [[nodiscard]] std::optional<std::filesystem::path> cachedFile(const std::string& url) const;

  // The file of `url`, fetched now unless it was before: public hosts only, 2xx only, at most
  // `maxBytes`. None when the fetch fails (nothing is left behind).
  [[nodiscard]] kf::Task<std::optional<std::filesystem::path>> fetch(std::string url);

  // The private folder, made on first use; empty when it cannot be made.
  [[nodiscard]] const std::filesystem::path& folder();

 private:
  net::HttpClient* client_ = nullptr;
  std::filesystem::path folder_;
  std::map<std::string, std::filesystem::path, std::less<>> files_;
  uint64_t nextFile_ = 0;
};

}  // namespace kestrow::media::views
