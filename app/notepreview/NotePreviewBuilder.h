#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/rendered/DisplayPreference.h"
#include "app/rendered/RenderedSection.h"
#include "core/formatting/AttributedText.h"
#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::notepreview {

using ItemNodePtr = document::ItemPtr;

// What a note preview card shows of one note.
struct NotePreviewData {
  kf::Text vaultPath;
  kf::Text title;                      // after the last "/", NFC
  std::optional<kf::Text> folderPath;  // before the last "/", NFC; none when empty
  std::optional<formatting::AttributedText> snippet;
  std::optional<kf::Text> matchedHeading;  // as written in the note
  bool exists = true;                      // false only when reading the note failed

  // Title and folder split from `vaultPath`.
  [[nodiscard]] static NotePreviewData make(kf::Text vaultPath,
                                            std::optional<formatting::AttributedText> snippet,
                                            std::optional<kf::Text> matchedHeading, bool exists);

  bool operator==(const NotePreviewData&) const = default;
};

// Turns a parsed note into the short excerpt of a preview card, following the rendered pane's
// sections, grouping and visibility. The excerpt's runs carry only weight, slant, monospace and
// strike-through; the card applies sizes and colours. Main thread.
struct NotePreviewBuilder {
  struct HeadingLine {
    kf::Text text;
    std::optional<std::vector<formatting::InlineSegment>> segments;
  };
  // One excerpt line: a section heading or one item.
  using PreviewLineSource = std::variant<HeadingLine, ItemNodePtr>;

  // The note's rendered sections: find directives applied, the preference's hidden, ordered,
  // uplifted and downcast categories (the built-in display defaults without one); sections are
  // never collapsed.
  [[nodiscard]] static std::vector<rendered::RenderedSectionPtr> previewSections(
      const std::vector<ItemNodePtr>& items, const markup::PrefixMapping& prefixMapping,
      bool inlineFormattingDisabled,
      const std::optional<rendered::DisplayPreference>& displayPreference);

  // The first section whose heading equals the fragment (trimmed, NFC, case-insensitive), with
  // its heading as written; all sections and none without a fragment or a match.
  [[nodiscard]] static std::pair<std::vector<rendered::RenderedSectionPtr>, std::optional<kf::Text>>
  matchHeading(const std::vector<rendered::RenderedSectionPtr>& sections,
               const std::optional<kf::Text>& fragment);

  // At most three lines: headings (when asked) and items with text, media and rules skipped.
  [[nodiscard]] static std::vector<PreviewLineSource> previewLines(
      const std::vector<rendered::RenderedSectionPtr>& sections, bool includeHeadings);

  // "☐ ", "☑ ", "N. " or "• " (each with a no-break space); empty for other types.
  [[nodiscard]] static kf::Text lineMarker(const document::ItemNode& item, int64_t ordinal);

  // Without whitespace and line breaks at either end, attributes kept.
  [[nodiscard]] static formatting::AttributedText trimmingWhitespace(
      const formatting::AttributedText& text);

  // The lines joined by line feeds; none when there are no lines.
  [[nodiscard]] static std::optional<formatting::AttributedText> snippet(
      const std::vector<rendered::RenderedSectionPtr>& sections, bool includeHeadings);
};

}  // namespace kestrow::notepreview
