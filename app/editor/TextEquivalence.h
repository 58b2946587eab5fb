#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

// Equality of observable texts and paths: canonical equivalence, so a precomposed and a
// decomposed spelling of the same text count as one value and notify nobody.
struct CanonicallyEqual {
  bool operator()(const kf::Text& a, const kf::Text& b) const {
    if (a == b) return true;
    // Only the part between the longest common head and tail can differ, and normalisation
    // never reaches across a unit below U+0300 (nothing there decomposes or combines with what
    // precedes it). Widened to such units on both sides, the differing parts are equivalent
    // exactly when the whole texts are: a keystroke in the editor's whole text compares a few
    // units instead of normalising the note.
    const std::size_t shorter = std::min(a.size(), b.size());
    // Whole blocks through memcmp first: the common parts are most of a long note.
    constexpr std::size_t block = 64;
    const auto sameBlock = [](const char16_t* x, const char16_t* y) {
      return std::memcmp(x, y, block * sizeof(char16_t)) == 0;
    };
    std::size_t head = 0;
    while (head + block <= shorter && sameBlock(a.data() + head, b.data() + head)) head += block;
    while (head < shorter && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail + block <= shorter - head &&
           sameBlock(a.data() + a.size() - tail - block, b.data() + b.size() - tail - block)) {
      tail += block;
    }
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const auto startsPart = [](const kf::Text& text, std::size_t at) {
      return at == text.size() || text[at] < firstComposingUnit;
    };
    while (head > 0 && !(startsPart(a, head) && startsPart(b, head))) --head;
    while (tail > 0 && !startsPart(a, a.size() - tail)) --tail;
    return kf::textEqual(kf::TextView(a).substr(head, a.size() - tail - head),
                         kf::TextView(b).substr(head, b.size() - tail - head));
  }
  bool operator()(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) const {
    if (!a || !b) return a.has_value() == b.has_value();
    return (*this)(*a, *b);
  }

 private:
  static constexpr char16_t firstComposingUnit = 0x0300;
};

}  // namespace kestrow::editor
