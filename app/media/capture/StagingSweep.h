#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/base/Date.h"

namespace kestrow::media::capture {

// How long a staged file waits for its capture to be submitted before the sweep may take it.
inline constexpr double stagedMediaMaximumAge = 24 * 3600;

// Removes the entries of the staging folder last modified more than `maximumAge` seconds
// before `now` (folders with what they hold), so media staged for a capture still being typed
// stays until its submit. Failures are logged and skipped. Returns how many entries went.
int64_t sweepStaleStagedMedia(const std::optional<std::filesystem::path>& vault, kf::Date now,
                              double maximumAge = stagedMediaMaximumAge);

}  // namespace kestrow::media::capture
