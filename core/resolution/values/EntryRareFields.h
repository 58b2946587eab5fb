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

// An entry's rare fields in one box, none when all are unset: a line that sets none holds one
// null pointer for all of them. Copies share the box (the lines of a named block share the one
// that holds the name); a write replaces the box of the holder written, never the shared one.
class EntryRareBox {
 public:
  EntryRareBox() noexcept = default;
  EntryRareBox(EntryRareFields fields)  // NOLINT(google-explicit-constructor)
      : fields_(fields.isEmpty() ? kf::BoxedOptional<EntryRareFields>()
                                 : kf::BoxedOptional<EntryRareFields>(std::move(fields))) {}

  [[nodiscard]] const EntryRareFields& operator*() const { return fields_ ? *fields_ : none; }
  [[nodiscard]] const EntryRareFields* operator->() const { return &**this; }
  [[nodiscard]] bool isEmpty() const { return !fields_; }

  // Sets one field (`field` names it, e.g. `&EntryRareFields::destination`) to `value`.
  template <class T>
  void set(kf::BoxedOptional<T> EntryRareFields::*field, kf::BoxedOptional<T> value) {
    if (!fields_ && !value) return;
    EntryRareFields fields = **this;
    fields.*field = std::move(value);
    *this = EntryRareBox(std::move(fields));
  }

  // Whether both are the very same box (or both none): equal without comparing fields.
  [[nodiscard]] bool sharesWith(const EntryRareBox& other) const {
    return fields_.sharesWith(other.fields_);
  }

  // A box is never made for fields that are all unset, so none equals only none.
  bool operator==(const EntryRareBox&) const = default;

 private:
  // Read for every entry without a box: a constant-initialized object needs no guard to read.
  static const EntryRareFields none;

  kf::BoxedOptional<EntryRareFields> fields_;
};

inline const EntryRareFields EntryRareBox::none{};

}  // namespace kestrow::resolution
