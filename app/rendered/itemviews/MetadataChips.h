#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Date.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// One row of the metadata column, top to bottom in this order.
enum class MetadataChipKind : uint8_t {
  created,
  status,
  priority,
  due,
  start,
  deadline,
  duration,
  remind,
  repeat,
  location,
  url,
  image,
  icon,
  description,
  tags,
  source,
  aliases,
  archived,
  customPair,
  freeform,
};

struct MetadataChipRow {
  MetadataChipKind kind = MetadataChipKind::created;
  std::string icon;  // a symbol name; empty for custom pairs and free-form lines
  // The text shown; for a value that is a link, the text before it (a custom pair's "key: ").
  kf::Text text;
  // The value shown as a link to itself (http or https only).
  std::optional<kf::Text> link;
  // The icon alone in a theme colour (status dot, priority flag).
  std::optional<themes::ThemeColorField> iconColor;
  // The whole row in a theme colour (archived).
  std::optional<themes::ThemeColorField> rowColor;
  std::vector<kf::Text> tags;  // one pill each
  kf::Text value;              // the value as written (the image reference)
  bool operator==(const MetadataChipRow&) const = default;
};

// A titled part of the column: the application's own (title "Kestrow" when scopes exist, none
// otherwise) and one per destination scope.
struct MetadataChipSection {
  std::optional<kf::Text> scope;  // none: the unscoped section
  std::optional<kf::Text> title;
  std::vector<MetadataChipRow> rows;
  bool operator==(const MetadataChipSection&) const = default;
};

// The time, locale, zone and date style the column's dates are written in.
struct MetadataChipDates {
  kf::Date now;
  std::string localeId;
  kf::DateStyle dateStyle = kf::DateStyle::mediumStyle;  // short, medium or long
  markup::MetadataDateContext dateContext;
};

// The scope names in their order: export presets in their declared order, then the rest in
// plain text order.
[[nodiscard]] std::vector<kf::Text> destinationScopes(const markup::MetadataValues& metadata);
// A scope's title: the preset's display name, "iA" for "ia", else capitalized word by word.
[[nodiscard]] kf::Text scopeTitle(const kf::Text& scope);

// "Created " + a relative phrase within 14 days (future dates included), else the date in the
// configured style.
[[nodiscard]] kf::Text createdText(kf::Date created, const MetadataChipDates& dates);
// A due, start or deadline value: its date in the configured style, else the text as written.
[[nodiscard]] kf::Text formattedMetadataDate(const markup::MetadataDueDate& value,
                                             const MetadataChipDates& dates);

// The rows of one set of values; the created row only when allowed and known.
[[nodiscard]] std::vector<MetadataChipRow> metadataChipList(const markup::MetadataValues& values,
                                                            std::optional<kf::Date> createdAt,
                                                            bool allowCreated,
                                                            const MetadataChipDates& dates);
// The whole column. Scoped sections without values are left out.
[[nodiscard]] std::vector<MetadataChipSection> metadataChipSections(
    std::optional<kf::Date> createdAt, const markup::MetadataValues& metadata,
    const MetadataChipDates& dates);

// The widest an image preview may be: as wide as `mediaMaxHeight` allows at its aspect, never
// wider than the image itself. Sizes without area count as square.
[[nodiscard]] double imagePreviewMaxWidth(double imageWidth, double imageHeight,
                                          double mediaMaxHeight);

// What an image value shows.
struct ImagePreviewPlan {
  enum class Source : uint8_t { localImage, remoteImage, value } source = Source::value;
  std::string reference;  // quotes stripped; the URL of a remote image
  std::shared_ptr<const MediaPicture> localPicture;
};
// A local image shows itself; a remote image URL is asked of the media cache only when remote
// media are allowed and its host is public; anything else shows the value.
[[nodiscard]] ImagePreviewPlan imagePreviewPlan(const kf::Text& value, const InlineMediaPort& media,
                                                const std::optional<std::filesystem::path>& vault,
                                                bool allowRemoteMedia);

}  // namespace kestrow::rendered
