#pragma once

#include <utility>
#include <vector>

#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// The fields of a resolution entry that few lines set.
struct EntryRareFields {
  // The name of the block the line is in.
  kf::BoxedOptional<kf::Text> blockName;
  // A move or write-to directive's destination heading text.
  kf::BoxedOptional<kf::Text> destination;
  kf::BoxedOptional<std::vector<kf::Text>> cachedDirectiveWords;
  // A completion or removal directive's raw location clause (after " @ "), unparsed.
  kf::BoxedOptional<kf::Text> scopeLocation;

  bool operator==(const EntryRareFields&) const = default;

  [[nodiscard]] bool isEmpty() const {
    return !blockName && !destination && !cachedDirectiveWords && !scopeLocation;
  }
};

// An entry's rare fields and its display text in one word, none when all are unset: a line that
// sets none holds one null pointer for all of them. The rare fields sit in a box of their own
// that copies share (the lines of a named block share the one that holds the name); the word
// points at a small shared node holding that box beside the display, so a line that sets a
// display keeps its block's box. A write replaces the node and box of the holder written, never
// the shared ones.
class EntryRareBox {
 public:
  EntryRareBox() noexcept = default;
  EntryRareBox(EntryRareFields fields)  // NOLINT(google-explicit-constructor)
      : EntryRareBox(boxOf(std::move(fields)), {}) {}

  [[nodiscard]] const EntryRareFields& operator*() const {
    return slot_ && slot_->rare ? *slot_->rare : none;
  }
  [[nodiscard]] const EntryRareFields* operator->() const { return &**this; }
  // No rare field is set (a display may be).
  [[nodiscard]] bool isEmpty() const { return !slot_ || !slot_->rare; }

  // Sets one field (`field` names it, e.g. `&EntryRareFields::destination`) to `value`.
  template <class T>
  void set(kf::BoxedOptional<T> EntryRareFields::*field, kf::BoxedOptional<T> value) {
    if (isEmpty() && !value) return;
    EntryRareFields fields = **this;
    fields.*field = std::move(value);
    *this = EntryRareBox(boxOf(std::move(fields)), display());
  }

  // The text as shown when the note's replacing find directives change it.
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& display() const {
    return slot_ ? slot_->display : noDisplay;
  }
  void setDisplay(kf::BoxedOptional<kf::Text> value) {
    if (!slot_ && !value) return;
    *this = EntryRareBox(rareBox(), std::move(value));
  }

  // Whether both hold the very same box of rare fields (or both none): equal rare fields without
  // comparing them, whatever their displays.
  [[nodiscard]] bool sharesWith(const EntryRareBox& other) const {
    return rareBox().sharesWith(other.rareBox());
  }

  // A node is never made for fields and a display that are all unset, nor a box for rare fields
  // that are, so none equals only none.
  bool operator==(const EntryRareBox&) const = default;

 private:
  struct Slot {
    kf::BoxedOptional<EntryRareFields> rare;
    kf::BoxedOptional<kf::Text> display;
    bool operator==(const Slot&) const = default;
  };

  EntryRareBox(kf::BoxedOptional<EntryRareFields> rare, kf::BoxedOptional<kf::Text> display)
      : slot_(rare || display ? kf::BoxedOptional<Slot>(
                                    Slot{.rare = std::move(rare), .display = std::move(display)})
                              : kf::BoxedOptional<Slot>()) {}

  static kf::BoxedOptional<EntryRareFields> boxOf(EntryRareFields fields) {
    return fields.isEmpty() ? kf::BoxedOptional<EntryRareFields>()
                            : kf::BoxedOptional<EntryRareFields>(std::move(fields));
  }
  [[nodiscard]] kf::BoxedOptional<EntryRareFields> rareBox() const {
    return slot_ ? slot_->rare : kf::BoxedOptional<EntryRareFields>();
  }

  // Read for every entry without a node: constant-initialized objects need no guard to read.
  static const EntryRareFields none;
  static const kf::BoxedOptional<kf::Text> noDisplay;

  kf::BoxedOptional<Slot> slot_;
};

inline const EntryRareFields EntryRareBox::none{};
inline const kf::BoxedOptional<kf::Text> EntryRareBox::noDisplay{};

}  // namespace kestrow::resolution
