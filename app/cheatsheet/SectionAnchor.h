#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::cheatsheet {

// The identity of one section of the cheat sheet: the scroll target of a table-of-contents row
// and the id a shown section carries. Nineteen fixed sections, in the order the sheet shows
// them, and one section per custom callout, named by the callout's id.
class SectionAnchor {
 public:
  enum class Kind : uint8_t {
    headings,
    tasks,
    callouts,
    lists,
    timers,
    code,
    math,
    table,
    media,
    move,
    writeTo,
    find,
    footnote,
    escape,
    commentsAndBreaks,
    metadata,
    inlineFormatting,
    inlineLinksAndEmbeds,
    multiLineBlocks,
    customCallout,
  };

  // A fixed section; `kind` must not be `customCallout` (use the factory). Implicit, so that a
  // fixed anchor reads as its case.
  SectionAnchor(Kind kind);
  static SectionAnchor customCallout(kf::Text calloutId);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The callout's id; empty for a fixed section.
  [[nodiscard]] const kf::Text& calloutId() const { return calloutId_; }
  // 0 to 18 for the fixed sections, 19 for every custom callout.
  [[nodiscard]] int position() const { return static_cast<int>(kind_); }
  [[nodiscard]] bool isCustomCallout() const { return kind_ == Kind::customCallout; }

  // Fixed sections are equal by case; custom callouts by id, and never equal a fixed one.
  bool operator==(const SectionAnchor&) const = default;

  // A fixed section feeds its position; a custom callout 19 and then its id.
  [[nodiscard]] uint64_t hashValue() const;

 private:
  SectionAnchor(Kind kind, kf::Text calloutId) : kind_(kind), calloutId_(std::move(calloutId)) {}

  Kind kind_;
  kf::Text calloutId_;
};

inline constexpr size_t fixedSectionCount = 19;

// The nineteen fixed sections in sheet order.
[[nodiscard]] const std::array<SectionAnchor::Kind, fixedSectionCount>& fixedSectionKinds();

// The section that explains `type`; none for plain text.
[[nodiscard]] std::optional<SectionAnchor> sectionAnchorFor(markup::ItemType type);

// The title of the highlight-and-quotation section: "Highlights", "Quotes" or both joined as a
// list in the current locale, by which of highlight and quotation are enabled (empty when
// neither is, when the section is not shown).
[[nodiscard]] kf::Text calloutsTitle(const markup::ItemTypeSet& disabledTypes);
// The title of the comments-and-rules section: "Rules" when comments are disabled, else
// "Comments" when horizontal rules are, else both joined as a list in the current locale.
[[nodiscard]] kf::Text commentsAndRulesTitle(const markup::ItemTypeSet& disabledTypes);

}  // namespace kestrow::cheatsheet

template <>
struct std::hash<kestrow::cheatsheet::SectionAnchor> {
  size_t operator()(const kestrow::cheatsheet::SectionAnchor& anchor) const noexcept {
    return static_cast<size_t>(anchor.hashValue());
  }
};
