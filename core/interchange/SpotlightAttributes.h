#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/markup/MetadataDateContext.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::interchange {

// What the search index knows of one note: a title, the searchable text, a short description,
// keywords from the note's tags, further names from its aliases and a due date. A field is
// absent when the note gives nothing for it; the title is always there (possibly empty).
struct SpotlightAttributes {
  static constexpr int64_t descriptionCharacterLimit = 200;

  kf::Text title;
  std::optional<kf::Text> textContent;
  // At most `descriptionCharacterLimit` user-perceived characters.
  std::optional<kf::Text> description;
  std::optional<std::vector<kf::Text>> keywords;
  std::optional<std::vector<kf::Text>> authors;
  std::optional<kf::Date> dueDate;

  bool operator==(const SpotlightAttributes&) const = default;

  // The attributes of a note from its items in line order. `filename` (the note's vault path)
  // is the title when no heading has text. Directive, timer, comment and metadata lines,
  // block delimiters and escaped lines are never searchable.
  static SpotlightAttributes build(
      std::span<const markup::ProcessedItem> items, kf::TextView filename,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
};

}  // namespace kestrow::interchange
