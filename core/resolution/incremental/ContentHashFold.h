#pragma once

#include <cstdint>
#include <span>

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

// The rule that folds per-node hash words into one word per note, so that a caller can tell
// whether anything it depends on changed. Each kind of fold starts from its own seed: the same
// words fold to different values under different seeds, so folds of different kinds never
// compare equal by accident.
namespace kestrow::resolution::ContentHashFold {

// The 64-bit FNV-1a offset basis: the seed of a plain fold.
inline constexpr uint64_t offsetBasis = 0xcbf29ce484222325ULL;
// The 64-bit FNV-1a prime.
inline constexpr uint64_t prime = 0x100000001b3ULL;
// The seed of the rendered-structure fold.
inline constexpr uint64_t renderSeed = offsetBasis - 1;
// The seed of the resolution fold.
inline constexpr uint64_t resolutionSeed = offsetBasis + 1;

// FNV-1a over whole 64-bit words (not their bytes): h = (h ^ w) * prime for each word in order.
// The words of an empty list fold to `seed`. Deterministic across runs; any thread.
constexpr uint64_t fold(std::span<const uint64_t> words, uint64_t seed = offsetBasis) {
  uint64_t hash = seed;
  for (const uint64_t word : words) hash = (hash ^ word) * prime;
  return hash;
}

// The item's content hash (all its content fields, its line included; not its identity) under
// the process key: compared within one run only, never stored. Main thread: reads the node.
uint64_t itemHash(const document::ItemNode& item);

}  // namespace kestrow::resolution::ContentHashFold
