#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/SipHash.h"
#include "platform/base/Text.h"

namespace kf {

// The in-process keyed hasher: SipHash-1-3 under a key drawn at random once per process.
// Its values are compared only within one run and never stored or shown. Tests fix the key
// with `setProcessKeyForTesting`; "seeded with 0" means the key {0, 0}.
//
// Each value is fed in a fixed form so that equal values hash equally and adjacent values do
// not run together: text as its NFC UTF-16 units (two bytes each, little-endian) followed by
// the unit 0xFFFF, a Boolean as one byte, an integer as eight little-endian bytes, an
// optional as byte 0 or byte 1 followed by the value.
class Hasher {
 public:
  // A hasher under the process key.
  Hasher();
  // A hasher under a given key, e.g. `Hasher(SipKey{})` for "seeded with 0".
  explicit Hasher(SipKey key);

  // The key of this process: random on first use unless a test fixed it.
  static SipKey processKey();
  // Replaces the process key; call before hashers are made, from tests only.
  static void setProcessKeyForTesting(SipKey key);

  void combineBytes(std::string_view bytes);
  // Canonically equivalent texts feed the same units.
  void combineText(TextView text);
  void combineBool(bool value);
  void combineInt(int64_t value);
  void combineUInt(uint64_t value);

  // Byte 0 when absent, else byte 1 then `combine(*value)`.
  template <class T, class Combine>
  void combineOptional(const std::optional<T>& value, Combine combine) {
    combineBool(value.has_value());
    if (value) combine(*this, *value);
  }

  [[nodiscard]] uint64_t finish() const { return state_.finish(); }

 private:
  SipHash<1, 3> state_;
};

}  // namespace kf
