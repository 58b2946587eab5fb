/*
 * Shapes simple texts into Pango layouts and remembers the results in a list ordered by last use,
 * with a hash index of iterators into it. A request builds a key from content, width, line height
 * and line mode; a hit moves its entry to the front, a miss shapes the text, stores it and drops
 * entries from the back. List and index must change together, since each indexed iterator points
 * at a live entry.
 */
#include "app/rendered/itemviews/ui/SimpleTextLayouts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::rendered::ui {

namespace {

size_t combine(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The text and where its runs break; the runs' attributes are compared, not hashed.
size_t contentHash(const formatting::AttributedText& string) {
  size_t hash = std::hash<std::u16string_view>()(string.text());
  for (const auto& run : string.runs()) {
    hash = combine(hash, static_cast<size_t>(run.range.location));
    hash = combine(hash, static_cast<size_t>(run.range.length));
  }
  return hash;
}

}  // namespace

bool SimpleTextLayouts::Key::operator==(const Key& other) const {
  if (hash != other.hash || width != other.width || lineHeight != other.lineHeight ||
      singleLine != other.singleLine) {
    return false;
  }
  // The same pointer settles equality without comparing text; otherwise the contents decide, so
  // equal hashes alone never match two texts.
  return string == other.string || (string && other.string && *string == *other.string);
}

SimpleTextLayouts::SimpleTextLayouts(const platform::PangoTextMeasurer& pango, size_t capacity)
    : pango_(pango), capacity_(std::max<size_t>(capacity, 1)) {}

LayoutRef SimpleTextLayouts::newLayout(const platform::PangoTextMeasurer& pango,
                                       const SimpleTextShape& shape, int width) {
  RowText row{.attributed = shape.string ? *shape.string : formatting::AttributedText()};
  platform::PangoRowText converted = pango.convert(row, width);
  if (row.length() > 0) {
    // Every line is exactly the font's line height, whatever the glyphs' own extents.
    PangoAttribute* height = pango_attr_line_height_new_absolute(
        static_cast<int>(std::lround(shape.lineHeight * PANGO_SCALE)));
    // Pango counts attribute ranges in UTF-8 bytes, hence the size of the converted string and not
    // its character count.
    height->start_index = 0;
    height->end_index = static_cast<guint>(converted.utf8.size());
    pango_attr_list_insert(converted.attributes.get(), height);
  }
  return LayoutRef(pango.newLayout(converted, std::max(width, 1), shape.singleLine));
}

ShapedText SimpleTextLayouts::shaped(const SimpleTextShape& shape, int width) {
  // The line height is keyed as rounded Pango units, as newLayout applies it: 20.5 becomes 20992.
  Key key{.string = shape.string,
          .hash = shape.string ? contentHash(*shape.string) : 0,
          .width = width,
          .lineHeight = static_cast<int>(std::lround(shape.lineHeight * PANGO_SCALE)),
          .singleLine = shape.singleLine};
  if (const auto found = index_.find(key); found != index_.end()) {
    // Splicing relinks the node, so the iterator held in the index stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->shaped;
  }
  ++shapedCount_;
  ShapedText shaped{.layout = newLayout(pango_, shape, width)};
  pango_layout_get_extents(shaped.layout.get(), nullptr, &shaped.logical);
  // The caller gets the layout even at an unwrapped width; a later hit there returns the extents
  // with an empty layout.
  ShapedText kept = shaped;
  // An unwrapped layout is asked for its width only; nothing draws it.
  if (width >= unwrappedWidth) kept.layout = LayoutRef();
  entries_.push_front(Entry{.key = key, .shaped = std::move(kept)});
  index_.emplace(std::move(key), entries_.begin());
  while (entries_.size() > capacity_) {
    // Erase from the index first, while the entry still holds the key. With a capacity of at least
    // 1 the new front entry survives.
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
  return shaped;
}

size_t SimpleTextLayouts::keptWidths(kf::TextView text) const {
  return static_cast<size_t>(std::count_if(
      entries_.begin(), entries_.end(),
      [&](const Entry& entry) { return entry.key.string && entry.key.string->text() == text; }));
}

}  // namespace kestrow::rendered::ui
