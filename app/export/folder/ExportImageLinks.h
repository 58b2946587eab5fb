#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The image links of exported markdown whose targets are "file:///" URLs. Remote images and
// relative targets never match and are left alone.

// The file name of each local image link, in text order: the last component of the target's
// path, percent escapes decoded. A target that is no URL is skipped.
[[nodiscard]] std::vector<kf::Text> collectLocalImageNames(kf::TextView markdown);

// The markdown with each local image under `mediaBase` linked relative to a file `depth`
// folders below it: "../" per level, then the path below the base, unescaped. An image
// outside the base stays as it is, with one error log line.
[[nodiscard]] kf::Text relativizeImagePaths(kf::TextView markdown,
                                            const std::filesystem::path& mediaBase, int64_t depth);

// "true", "yes", "1", "on" give true; "false", "no", "0", "off" false (case-insensitive,
// spaces and tabs trimmed at both ends); anything else nothing.
[[nodiscard]] std::optional<bool> parseBoolWord(kf::TextView text);

// The decoded path of a "file:///" link target; nothing when it is no file URL.
[[nodiscard]] std::optional<std::filesystem::path> localImagePath(kf::TextView target);

// The last component of a path, ignoring trailing "/": "/a/b.png" → "b.png".
[[nodiscard]] kf::Text lastPathComponent(const std::filesystem::path& path);

}  // namespace kestrow::exporting
