#pragma once

#include <cstdint>
#include <string_view>

namespace kf {

// FNV-1a, 64 bit, bit-exact: for each byte, xor then multiply by the prime, modulo 2^64.
inline constexpr uint64_t fnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t fnv1a64Prime = 0x100000001b3ULL;

// Continues a hash whose state is `seed`; the default seed starts a fresh hash.
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t seed = fnv1a64OffsetBasis) {
  uint64_t hash = seed;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= fnv1a64Prime;
  }
  return hash;
}

// Incremental form, for inputs fed in pieces (equal to one call over the concatenation).
class Fnv1a64 {
 public:
  constexpr explicit Fnv1a64(uint64_t seed = fnv1a64OffsetBasis) : value_(seed) {}

  constexpr void update(std::string_view bytes) { value_ = fnv1a64(bytes, value_); }
  constexpr void updateByte(uint8_t byte) {
    value_ ^= byte;
    value_ *= fnv1a64Prime;
  }
  [[nodiscard]] constexpr uint64_t value() const { return value_; }

 private:
  uint64_t value_;
};

}  // namespace kf
