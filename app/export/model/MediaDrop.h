#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// A media file a destination did not take in one export, and why.
struct MediaDrop {
  enum class Reason {
    oversized,
    unsupportedFormat,
    missingFile,
    copyFailed,
    noFolderAccess,
    videoUnsupported,
    uploadFailed,
  };

  // The file's name as the note references it.
  kf::Text filename;
  Reason reason = Reason::missingFile;
  // Shown in parentheses after the reason; may be empty.
  kf::Text detail;

  bool operator==(const MediaDrop&) const = default;

  // The reason's text for the user ("file not found"), then " (" detail ")" when there is one.
  [[nodiscard]] kf::Text reasonText() const;
};

inline constexpr std::array<MediaDrop::Reason, 7> allMediaDropReasons = {
    MediaDrop::Reason::oversized,      MediaDrop::Reason::unsupportedFormat,
    MediaDrop::Reason::missingFile,    MediaDrop::Reason::copyFailed,
    MediaDrop::Reason::noFolderAccess, MediaDrop::Reason::videoUnsupported,
    MediaDrop::Reason::uploadFailed,
};

// The case name: "unsupportedFormat".
[[nodiscard]] std::string_view rawValue(MediaDrop::Reason reason);
[[nodiscard]] std::optional<MediaDrop::Reason> mediaDropReasonFromRawValue(std::string_view raw);

}  // namespace kestrow::exporting
