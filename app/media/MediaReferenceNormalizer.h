#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Sorts a media reference of the note text for the editor's reference rewriting.
namespace kestrow::media::MediaReferenceNormalizer {

// A local path below a media root: the path relative to that root.
struct Relativizable {
  std::string relativePath;
  bool operator==(const Relativizable&) const = default;
};
// An existing local image or video file outside the media roots.
struct Importable {
  std::filesystem::path file;
  bool operator==(const Importable&) const = default;
};
// A web address or a text that is not a local path (a bare media name already is portable).
struct Portable {
  bool operator==(const Portable&) const = default;
};
// Empty, or a local path that is neither under a media root nor an existing image or video.
struct Unresolvable {
  bool operator==(const Unresolvable&) const = default;
};

using Classification = std::variant<Relativizable, Importable, Portable, Unresolvable>;

// Touches only the file system (existence, symbolic links); any thread. Never fails.
[[nodiscard]] Classification classify(std::string_view reference,
                                      const std::vector<std::filesystem::path>& roots);

}  // namespace kestrow::media::MediaReferenceNormalizer
