#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrow::document {
class ItemNode;
}

// What a video item shows and copies, decided without the toolkit. Main thread (local
// references resolve through the media folders).
namespace kestrow::media::views {

// What the player is given: a local file, or a web address that is fetched into a local file
// once the user asks to play it (the player itself never opens the network).
struct VideoPlayTarget {
  enum class Kind { localFile, remote };
  Kind kind = Kind::localFile;
  std::filesystem::path file;  // localFile
  std::string url;             // remote
  bool operator==(const VideoPlayTarget&) const = default;
};

// An "http://" or "https://" reference (exact case) is remote when it parses; anything else
// resolves through the media folders (a leading "~" expanded) and plays when a file is there.
[[nodiscard]] std::optional<VideoPlayTarget> videoPlayTarget(
    std::string_view content, const std::optional<std::filesystem::path>& vault);

struct VideoBody {
  enum class Kind { remotePlaceholder, failure, player };
  Kind kind = Kind::failure;
  std::optional<VideoPlayTarget> target;  // player
  bool operator==(const VideoBody&) const = default;
};

// The remote placeholder for a web address while remote media are off (whatever `didFail`
// holds), else the failure label after a failure or without a target, else the player.
[[nodiscard]] VideoBody videoBody(std::string_view content,
                                  const std::optional<std::filesystem::path>& vault,
                                  bool allowRemoteMedia, bool didFail);

// The text a Ctrl-click copies: the item's media copy text in the stored formats (unknown
// texts count as markdown and matchDocument), or, for the image format "image", the media URL
// string of its reference; both resolve with the note's vault.
[[nodiscard]] std::string videoCopyText(const document::ItemNode& node,
                                        std::string_view copyFormatRaw,
                                        std::string_view imageCopyFormatRaw,
                                        const std::optional<std::filesystem::path>& vault);

// A failure reported by any number of signals is acted on once.
class LoadFailureLatch {
 public:
  // True the first time only.
  [[nodiscard]] bool fire() {
    if (fired_) return false;
    fired_ = true;
    return true;
  }
  [[nodiscard]] bool fired() const { return fired_; }

 private:
  bool fired_ = false;
};

}  // namespace kestrow::media::views
