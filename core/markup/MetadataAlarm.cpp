/*
 * Reads a reminder value as a signed offset when it starts with a sign, and otherwise as an ISO
 * date-time or a full date.
 */
#include "core/markup/MetadataAlarm.h"

#include "core/markup/MetadataDuration.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

MetadataAlarm MetadataAlarm::fromRawValue(kf::TextView rawValue) {
  return MetadataAlarm{.kind = parseKind(rawValue), .rawValue = kf::Text(rawValue)};
}

std::optional<MetadataAlarm::Kind> MetadataAlarm::parseKind(kf::TextView text) {
  const kf::TextView trimmed = kf::trimmedView(text);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.front() == u'-' || trimmed.front() == u'+') {
    // The duration reader refuses a second "-", so «--1h» is nothing.
    const auto seconds = MetadataDuration::parseSeconds(kf::trimmedView(trimmed.substr(1)));
    if (!seconds) return std::nullopt;
    // The duration reader gets the text without its sign, which is applied here: «-2d» reads as
    // 172800 seconds and becomes -172800.
    return RelativeOffset{.seconds = trimmed.front() == u'-' ? -*seconds : *seconds};
  }
  const std::string utf8 = kf::toUtf8(trimmed);
  // The date-time form is tried first, and a bare date only when that fails.
  if (auto date = kf::parseIso8601(utf8)) return Absolute{.date = *date};
  if (auto date = kf::parseIsoFullDate(utf8)) return Absolute{.date = *date};
  return std::nullopt;
}

}  // namespace kestrow::markup
