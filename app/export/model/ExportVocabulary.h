#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/rendered/exports/ExportHelpers.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// How a note travels to a destination. Stored by its raw value (the case name).
enum class ExportTransport { folder, urlScheme, api, clipboard, shortcut };

// The output format a destination asks for. Stored by its raw value (the case name).
enum class ExportFormat { markdown, html };

// How a destination's configured tags combine with the note's own. Stored by its raw value.
enum class TagMergeMode { merge, replace, configuredOnly };

// The markup dialect of a destination: the rendered export's flavour, `plain` being the
// standard dialect of every destination without one of its own.
using ExportDialect = rendered::RenderedMarkupFlavor;

[[nodiscard]] std::string_view rawValue(ExportTransport transport);
[[nodiscard]] std::string_view rawValue(ExportFormat format);
[[nodiscard]] std::string_view rawValue(TagMergeMode mode);
// Exact and case-sensitive; any other text is nothing.
[[nodiscard]] std::optional<ExportTransport> exportTransportFromRawValue(std::string_view raw);
[[nodiscard]] std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw);
[[nodiscard]] std::optional<TagMergeMode> tagMergeModeFromRawValue(std::string_view raw);

inline constexpr std::array<TagMergeMode, 3> allTagMergeModes = {
    TagMergeMode::merge, TagMergeMode::replace, TagMergeMode::configuredOnly};

// The dialect of a preset identifier: "obsidian", "iaWriter", "bear", "ulysses" and "notion"
// have their own (exact comparison); any other text is `plain`.
[[nodiscard]] ExportDialect exportDialect(kf::TextView presetId);

}  // namespace kestrow::exporting
