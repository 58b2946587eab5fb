#pragma once

#include <optional>
#include <string>

#include "platform/base/Text.h"

namespace kestrow::editor {

// A remote media file named on a media line.
struct RemoteReference {
  // The text after the marker: the key of the rewrite.
  kf::Text reference;
  std::string url;
  std::string host;
};

// The remote media file a line names, if it is a media line (`marker`, the media prefix and a
// space, after leading blanks) holding an http(s) address whose path ends in a visual media
// extension. Any thread.
[[nodiscard]] std::optional<RemoteReference> remoteReferenceOf(kf::TextView line,
                                                               kf::TextView marker);

}  // namespace kestrow::editor
