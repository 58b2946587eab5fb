#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kf {

// A 128-bit SipHash key as two little-endian 64-bit words (k0 = bytes 0..7, k1 = bytes 8..15).
struct SipKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;

  bool operator==(const SipKey&) const = default;
};

// Streaming SipHash-c-d (Aumasson and Bernstein) with 64-bit output. The round counts are
// parameters so that the reference vectors, published for 2-4, check the same code that
// runs as 1-3 in `Hasher`.
template <int compressionRounds, int finalizationRounds>
class SipHash {
 public:
  constexpr explicit SipHash(SipKey key)
      : v0_(key.k0 ^ 0x736f6d6570736575ULL),
        v1_(key.k1 ^ 0x646f72616e646f6dULL),
        v2_(key.k0 ^ 0x6c7967656e657261ULL),
        v3_(key.k1 ^ 0x7465646279746573ULL) {}

  void update(std::string_view bytes) {
    length_ += bytes.size();
    size_t index = 0;
    while (index < bytes.size() && pendingCount_ != 0) {
      appendPending(static_cast<unsigned char>(bytes[index++]));
    }
    for (; index + 8 <= bytes.size(); index += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + index, 8);
      if constexpr (std::endian::native == std::endian::big) word = byteSwap(word);
      compress(word);
    }
    while (index < bytes.size()) appendPending(static_cast<unsigned char>(bytes[index++]));
  }

  // The hash of everything fed so far; the object is not changed, so feeding may go on.
  [[nodiscard]] uint64_t finish() const {
    SipHash copy = *this;
    uint64_t last = copy.pending_ | (static_cast<uint64_t>(copy.length_ & 0xFF) << 56);
    copy.compress(last);
    copy.v2_ ^= 0xFF;
    for (int i = 0; i < finalizationRounds; ++i) copy.round();
    return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
  }

 private:
  static constexpr uint64_t byteSwap(uint64_t word) {
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i) out = out << 8 | (word >> (8 * i) & 0xFF);
    return out;
  }

  void appendPending(unsigned char byte) {
    pending_ |= static_cast<uint64_t>(byte) << (8 * pendingCount_);
    if (++pendingCount_ == 8) {
      compress(pending_);
      pending_ = 0;
      pendingCount_ = 0;
    }
  }

  void compress(uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < compressionRounds; ++i) round();
    v0_ ^= word;
  }

  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  uint64_t v0_;
  uint64_t v1_;
  uint64_t v2_;
  uint64_t v3_;
  uint64_t pending_ = 0;
  int pendingCount_ = 0;
  uint64_t length_ = 0;
};

}  // namespace kf
