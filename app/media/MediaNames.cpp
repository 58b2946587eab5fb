/*
 * Builds hyphenated names from randomly drawn table words. Each word takes at least one 64-bit
 * value from the given source, which defaults to the kernel's, and unique names are drawn until
 * enough differ or the draw limit is reached.
 */
#include "app/media/MediaNames.h"

#include <cerrno>
#include <random>
#include <unordered_set>

#include <sys/random.h>

#include "app/media/MediaNameWords.h"

namespace kestrow::media {

namespace {
__extension__ typedef unsigned __int128 Uint128;
}  // namespace

uint64_t secureRandom64() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    // May give fewer bytes than asked or be interrupted by a signal; the loop then goes on from
    // `filled`.
    const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // A kernel without getrandom: the library's device reads /dev/urandom.
      static std::random_device device;
      return (static_cast<uint64_t>(device()) << 32) ^ device();
    }
  }
  return value;
}

std::size_t drawMediaNameWordIndex(const RandomSource& random) {
  constexpr uint64_t range = mediaNameWordCount;
  // 2^64 mod 4305: low halves below it belong to a partial last round of the range.
  constexpr uint64_t threshold = (0 - range) % range;
  while (true) {
    // The high half is the index: r = 2^63 gives 2152. For r = 0 the low half is 0, below the
    // threshold of 16, so another value is drawn.
    const Uint128 product = static_cast<Uint128>(random()) * range;
    if (static_cast<uint64_t>(product) >= threshold) {
      return static_cast<std::size_t>(product >> 64);
    }
  }
}

std::string generateMediaName(const RandomSource& random) {
  std::string name;
  for (int word = 0; word < 3; ++word) {
    if (word > 0) name += '-';
    name += mediaNameWords[drawMediaNameWordIndex(random)];
  }
  return name;
}

std::vector<std::string> generateUniqueMediaNames(int64_t count, const RandomSource& random) {
  std::vector<std::string> names;
  if (count < 1) return names;
  std::unordered_set<std::string> seen;
  const int64_t maxDraws = 50 * count;
  for (int64_t draws = 0; draws < maxDraws && static_cast<int64_t>(names.size()) < count; ++draws) {
    std::string name = generateMediaName(random);
    // The set takes a copy, which leaves `name` free to be moved into the result.
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kestrow::media
