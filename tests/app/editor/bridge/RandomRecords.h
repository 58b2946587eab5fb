/*
 * Builds random values by walking their types at compile time: make starts from a
 * value-initialised object, and fill recurses through records, optionals and vectors down to
 * enums, numbers, flags and strings. Every draw comes from one generator, so a value depends on
 * the seed and on all draws before it, including those a caller makes through rng or pick.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/editor/bridge/RecordCodec.h"
#include "platform/base/Text.h"

// Random values of any wire record, built from the records' own field tables, so a round trip
// covers every field of every record without a hand-written sample per record.
namespace kestrow::editor::testing {

class RandomRecords {
 public:
  explicit RandomRecords(uint32_t seed) : rng_(seed) {}

  template <class T>
  T make() {
    T value{};
    fill(value);
    return value;
  }

  std::mt19937& rng() { return rng_; }

  // `count` must be at least 1; both ends are included, so pick(4) gives 0 to 3.
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

 private:
  template <class T>
  void fill(T& value) {
    if constexpr (WireRecord<T>) {
      // The comma fold fills the fields from left to right in table order, which keeps the draws
      // in a fixed order for a given seed.
      std::apply([&](const auto&... fields) { (fill(value.*(fields.member)), ...); }, T::fields());
    } else if constexpr (NamedEnum<T>) {
      // Relies on the enumerators running from 0 without gaps, one for each name.
      value = static_cast<T>(pick(static_cast<int>(EnumNames<T>::names.size())));
    } else if constexpr (OptionalTraits<T>::value) {
      if (pick(2) == 0) {
        value.reset();
      } else {
        value.emplace();
        fill(*value);
      }
    } else if constexpr (VectorTraits<T>::value) {
      value.resize(static_cast<size_t>(pick(4)));
      for (auto& element : value) fill(element);
    } else if constexpr (std::is_same_v<T, bool>) {
      value = pick(2) == 1;
    } else if constexpr (std::is_same_v<T, int64_t>) {
      // Half the values lie in -1000 to 999, which a draw over the full range would almost never
      // give.
      value = pick(2) == 0 ? pick(2000) - 1000
                           : std::uniform_int_distribution<int64_t>(
                                 std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max())(rng_);
    } else if constexpr (std::is_same_v<T, double>) {
      switch (pick(3)) {
        case 0:
          value = pick(100000);
          break;
        case 1:
          value = std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
          break;
        default:
          // Spreads the magnitude: a fraction from 0.5 up to 1 is scaled by two to a power from
          // -300 to 299, so the result stays finite and above zero.
          value = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng_), pick(600) - 300);
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = kf::toUtf8(randomText());
    } else if constexpr (std::is_same_v<T, kf::Text>) {
      value = randomText();
    } else {
      // The condition depends on T, so it stops the build only when a field's type reaches this
      // branch.
      static_assert(sizeof(T) == 0, "no generator for this field type");
    }
  }

  // Valid UTF-16: ASCII (quotes, backslashes, slashes and controls included), accented letters,
  // CJK and surrogate pairs.
  kf::Text randomText() {
    static constexpr char16_t pool[] = {u'a',  u'Z',    u'0',    u' ', u'"', u'\\', u'/',     u'\n',
                                        u'\t', u'\x01', u'\x7f', u'é', u'…', u'中', u'\uFFFD'};
    kf::Text text;
    const int length = pick(8);
    for (int i = 0; i < length; ++i) {
      if (pick(6) == 0) {
        // Appends both halves of a surrogate pair at once, so none stands alone; seven rounds can
        // thus give up to 14 units.
        text += u"\U0001F600";
      } else {
        text += pool[pick(static_cast<int>(std::size(pool)))];
      }
    }
    return text;
  }

  std::mt19937 rng_;
};

}  // namespace kestrow::editor::testing
