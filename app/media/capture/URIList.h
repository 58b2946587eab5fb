#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace kestrow::media::capture {

// The local files of a "text/uri-list" (lines ended by CRLF or LF, "#" lines are comments):
// each "file:" URI as a path, in order; other schemes, URIs naming a host other than
// "localhost" and malformed lines are left out.
[[nodiscard]] std::vector<std::filesystem::path> fileURIsOfURIList(std::string_view uriList);

}  // namespace kestrow::media::capture
