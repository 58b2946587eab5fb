#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include <pango/pango.h>

#include "core/formatting/AttributedText.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

// One reference to a Pango layout; empty when default-made.
class LayoutRef {
 public:
  LayoutRef() = default;
  // Takes over the reference the caller holds.
  explicit LayoutRef(PangoLayout* adopted) : layout_(adopted) {}
  LayoutRef(const LayoutRef& other) : layout_(other.layout_) {
    if (layout_ != nullptr) g_object_ref(layout_);
  }
  LayoutRef(LayoutRef&& other) noexcept : layout_(other.layout_) { other.layout_ = nullptr; }
  LayoutRef& operator=(LayoutRef other) noexcept {
    std::swap(layout_, other.layout_);
    return *this;
  }
  ~LayoutRef() {
    if (layout_ != nullptr) g_object_unref(layout_);
  }
  [[nodiscard]] PangoLayout* get() const { return layout_; }
  explicit operator bool() const { return layout_ != nullptr; }

 private:
  PangoLayout* layout_ = nullptr;
};

// What lays out one simple text: the string, its fixed line height and whether it is one
// ellipsized line.
struct SimpleTextShape {
  std::shared_ptr<const formatting::AttributedText> string;
  double lineHeight = 0;
  bool singleLine = false;
};

// A shaped simple text at one width: the layout (none when only its size was kept) and its
// logical extent in Pango units.
struct ShapedText {
  LayoutRef layout;
  PangoRectangle logical{};
};

// The item texts shaped by one measurer, by content and width: a text view built again for an
// equal row (an edit elsewhere rebuilt its section) takes the layout shaped for the old one
// instead of shaping it again. Keeps the most recently used `capacity` layouts; unwrapped
// widths (a horizontal measurement) are kept as extents only. Main thread.
class SimpleTextLayouts {
 public:
  explicit SimpleTextLayouts(const platform::PangoTextMeasurer& pango, size_t capacity = 768);
  SimpleTextLayouts(const SimpleTextLayouts&) = delete;
  SimpleTextLayouts& operator=(const SimpleTextLayouts&) = delete;

  // The width a horizontal measurement lays a text out at (no wrapping).
  static constexpr int unwrappedWidth = 1 << 20;

  // `shape` laid out `width` wide, shaped now unless an equal text at that width is kept.
  [[nodiscard]] ShapedText shaped(const SimpleTextShape& shape, int width);

  [[nodiscard]] const platform::PangoTextMeasurer& measurer() const { return pango_; }
  // How many layouts were shaped since the memo was made (a diagnostic for tests).
  [[nodiscard]] int64_t shapedCount() const { return shapedCount_; }
  [[nodiscard]] size_t size() const { return entries_.size(); }
  // How many widths of a text with these characters are kept (a diagnostic for tests).
  [[nodiscard]] size_t keptWidths(kf::TextView text) const;

  // A new layout of `shape` `width` wide in `pango`'s context (what the memo keeps).
  [[nodiscard]] static LayoutRef newLayout(const platform::PangoTextMeasurer& pango,
                                           const SimpleTextShape& shape, int width);

 private:
  struct Key {
    std::shared_ptr<const formatting::AttributedText> string;
    size_t hash = 0;
    int width = 0;
    int lineHeight = 0;  // in Pango units
    bool singleLine = false;
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return key.hash; }
  };
  struct Entry {
    Key key;
    ShapedText shaped;
  };

  const platform::PangoTextMeasurer& pango_;
  size_t capacity_;
  int64_t shapedCount_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace kestrow::rendered::ui
