#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/base/Date.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// One link preview as the link-preview cache keeps and stores it: a usable preview
// (`failureCount` 0) or the record of failed fetches that carries their back-off.
struct LinkPreviewData {
  // The previewed address as its absolute string: the record's key.
  kf::Text url;
  std::optional<kf::Text> title;
  std::optional<kf::Text> description;
  std::optional<kf::Text> hostname;
  // Bare file names in the link-preview image folder.
  std::optional<kf::Text> thumbnailFilename;
  std::optional<kf::Text> iconFilename;
  bool isVideo = false;
  std::optional<kf::Text> remoteVideoURL;
  // When the fetch that produced the record started, and until when the record holds.
  kf::Date fetchedAt;
  kf::Date expiresAt;
  int64_t failureCount = 0;

  // All eleven fields equal; texts under canonical equivalence.
  bool operator==(const LinkPreviewData& other) const;
};

// All eleven fields combined in declaration order (each optional's presence before its value,
// texts in their canonical form, dates by their bits), so equal records hash equally. The value
// holds within one run only.
[[nodiscard]] uint64_t hashLinkPreviewData(const LinkPreviewData& data);

// The record as one JSON object keyed by the field names; absent texts are left out and dates
// are seconds since 2001.
[[nodiscard]] kf::Json encodeLinkPreviewData(const LinkPreviewData& data);
// Requires "url", "isVideo", "fetchedAt", "expiresAt" and an integral "failureCount"; a missing
// or null optional text is absent, one of another type fails. Unknown keys are ignored.
[[nodiscard]] kf::JsonResult<LinkPreviewData> decodeLinkPreviewData(const kf::Json& json);

}  // namespace kestrow::vault

template <>
struct std::hash<kestrow::vault::LinkPreviewData> {
  size_t operator()(const kestrow::vault::LinkPreviewData& data) const noexcept {
    return static_cast<size_t>(kestrow::vault::hashLinkPreviewData(data));
  }
};
