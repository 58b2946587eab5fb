#pragma once

#include <optional>
#include <string>

#include "core/interchange/ExportPreset.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

struct ExportDestination;

// What a destination's URL template is made from, as the destination settings hold it.
struct URLTemplateOptions {
  std::optional<kf::Text> vault;
  std::optional<kf::Text> folder;
  std::optional<kf::Text> tags;
  bool appendToDailyNote = false;
  kf::Text dailyNoteMode = u"core";
  std::optional<kf::Text> dailyNotePeriod;

  bool operator==(const URLTemplateOptions&) const = default;
};

// The URL template a destination of `preset` stores, with the placeholders "{title}",
// "{content}", "{date}" and "{tags}" left to fill at export time. Vault, folder and Craft
// identifiers are percent-encoded as query values ("&", "=" and "+" included, so a vault
// named "A&B" stays one value). Nothing for kinds without a URL scheme and for a Craft
// destination whose link names no space.
[[nodiscard]] std::optional<kf::Text> urlTemplateForPreset(const URLTemplateOptions& options,
                                                           interchange::ExportPreset preset);

// The URL one note is sent by: the destination's template with every placeholder replaced by
// its encoded value (the body led by two line feeds when appended to a daily note, and without
// local-file images for Craft) and the metadata the kind carries as parameters appended.
// Nothing without a template or when the filled text is no URL. Craft URLs are not held to the
// strict URL syntax, since Craft wants "|" and "`" unescaped. Pure.
[[nodiscard]] std::optional<std::string> fillURLTemplate(kf::TextView title, kf::TextView body,
                                                         const ExportDestination& destination,
                                                         const markup::MetadataValues& metadata,
                                                         kf::Date now = kf::Date::now());

// "things:///json?data=" and the JSON text as one encoded value; nothing should that not be a
// URL.
[[nodiscard]] std::optional<std::string> makeThingsURL(kf::TextView json);

}  // namespace kestrow::exporting
