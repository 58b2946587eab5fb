#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/themes/ReservedKeyPresentation.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser {

// One run of a search snippet: emphasised runs are the snippet's own characters that match the
// query, drawn bold in the accent colour.
struct SnippetPiece {
  kf::Text text;
  bool isEmphasised = false;
  bool operator==(const SnippetPiece&) const = default;
};

// The snippet cut into plain and emphasised runs that together give the snippet back. A query
// of more than two characters (trimmed of spaces and tabs) emphasises every occurrence, letter
// case ignored, inside words too; a shorter one emphasises only the starts of words that begin
// with one of its words. No query, or one of blanks, emphasises nothing.
[[nodiscard]] std::vector<SnippetPiece> highlightedSnippet(kf::TextView snippet,
                                                           const std::optional<kf::Text>& query);

// The tag chips of a row: at most three, and "+N" for the tags left out.
struct TagChips {
  std::vector<kf::Text> shown;
  std::optional<std::string> overflowText;
  bool operator==(const TagChips&) const = default;
};
[[nodiscard]] TagChips tagChips(const std::vector<kf::Text>& tags);

// " · N matches" for two matching lines or more; nothing otherwise.
[[nodiscard]] std::optional<std::string> matchCountText(std::optional<int64_t> matchCount);

// The status dot's colour and tooltip ("Status: Done"); nothing for an absent or empty status.
struct StatusMarker {
  themes::ThemeColorField color = themes::ThemeColorField::secondary;
  std::string tooltip;
  bool operator==(const StatusMarker&) const = default;
};
[[nodiscard]] std::optional<StatusMarker> statusMarker(const std::optional<kf::Text>& status);

// The priority flag's colour (p1 `highlight`, p2 `secondary`, p3 `tertiary`) and tooltip
// ("Priority: P1").
struct PriorityMarker {
  themes::ThemeColorField color = themes::ThemeColorField::secondary;
  std::string tooltip;
  bool operator==(const PriorityMarker&) const = default;
};
[[nodiscard]] PriorityMarker priorityMarker(markup::MetadataPriority priority);

// What a row shows of a note, besides its title.
struct NoteRowContent {
  kf::Text title;
  std::optional<kf::Text> searchSnippet;
  std::optional<int64_t> searchMatchCount;
  std::optional<kf::Text> searchQuery;
  std::vector<kf::Text> tags;
  std::optional<kf::Text> status;
  std::optional<markup::MetadataPriority> priority;
  bool hasDevicePin = false;
  bool suppressPinGlyph = false;
  std::optional<kf::Text> pinHotkeyDisplay;
  bool operator==(const NoteRowContent&) const = default;
};

// Whether a rename field's key press commits the rename: Return or the keypad's Enter.
[[nodiscard]] bool isRenameCommitKey(unsigned keyval);

}  // namespace kestrow::notelist::browser
