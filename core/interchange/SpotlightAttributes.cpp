/*
 * Builds the search attributes of a note from its parsed items. One pass joins the searchable
 * contents and picks the description on the way, while the title and the metadata values come from
 * separate looks at the same items. Metadata lines are left out of the text but still supply
 * keywords, authors and the due date.
 */
#include "core/interchange/SpotlightAttributes.h"

#include <algorithm>

#include "core/markup/MetadataValues.h"
#include "platform/base/Unicode.h"

namespace kestrow::interchange {

using markup::ItemType;
using markup::MetadataValues;
using markup::ProcessedItem;

namespace {

bool isSearchableType(ItemType type) {
  switch (type) {
    case ItemType::removal:
    case ItemType::timer:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::find:
    case ItemType::metadata:
      return false;
    // A type not listed above is searchable, so a new type that should stay out of the index has
    // to be added there.
    default:
      return true;
  }
}

bool isSearchable(const ProcessedItem& item) {
  return isSearchableType(item.type) && !item.isBlockDelimiter && !item.isEscaped;
}

kf::Text titleOf(std::span<const ProcessedItem> items, kf::TextView filename) {
  const auto heading = std::find_if(items.begin(), items.end(), [](const ProcessedItem& item) {
    return item.type == ItemType::heading && !item.isBlockDelimiter && !item.isEscaped &&
           !item.content.empty();
  });
  return heading == items.end() ? kf::Text(filename) : heading->content.text();
}

// A missing key and a value that yields no entries both give nothing, so a present list has at
// least one.
std::optional<std::vector<kf::Text>> nonEmptyList(const MetadataValues& values, kf::TextView key) {
  const auto value = values.value(key);
  if (!value) return std::nullopt;
  std::vector<kf::Text> list = MetadataValues::commaList(*value);
  if (list.empty()) return std::nullopt;
  return list;
}

}  // namespace

SpotlightAttributes SpotlightAttributes::build(std::span<const ProcessedItem> items,
                                               kf::TextView filename,
                                               const markup::MetadataDateContext& context) {
  SpotlightAttributes attributes{.title = titleOf(items, filename)};
  kf::Text text;
  for (const ProcessedItem& item : items) {
    if (!isSearchable(item) || item.content.empty()) continue;
    // Separates contents without a leading or trailing newline; skipped items leave no empty line.
    if (!text.empty()) text.push_back(u'\n');
    text += item.content;
    // The first searchable item that is not a heading supplies the description, and later ones
    // leave it alone. Headings still go into the text.
    if (!attributes.description && item.type != ItemType::heading) {
      attributes.description = kf::prefixChars(item.content, descriptionCharacterLimit);
    }
  }
  if (!text.empty()) attributes.textContent = std::move(text);

  const MetadataValues values = MetadataValues::fromItems(items);
  attributes.keywords = nonEmptyList(values, u"tags");
  attributes.authors = nonEmptyList(values, u"aliases");
  if (const auto due = values.dueDate(context)) attributes.dueDate = due->date;
  return attributes;
}

}  // namespace kestrow::interchange
