#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "app/sync/SharedText.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

// Whether two texts have the same units. Unlike the string comparison operator, which reads a
// char16_t text up to its first difference even when the lengths differ, this answers texts of
// different lengths at once and compares equal lengths by memcmp.
inline bool sameUnits(kf::TextView a, kf::TextView b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Equality of observable texts and paths: canonical equivalence, so a precomposed and a
// decomposed spelling of the same text count as one value and notify nobody.
struct CanonicallyEqual {
  bool operator()(const kf::Text& a, const kf::Text& b) const {
    // Only the part between the longest common head and tail can differ, and normalisation
    // never reaches across a unit below U+0300 (nothing there decomposes or combines with what
    // precedes it). Widened to such units on both sides, the differing parts are equivalent
    // exactly when the whole texts are: a keystroke in the editor's whole text compares a few
    // units instead of normalising the note.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = commonRun(a.data(), b.data(), shorter, +1);
    if (head == a.size() && head == b.size()) return true;
    std::size_t tail = commonRun(a.data() + a.size(), b.data() + b.size(), shorter - head, -1);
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
  // One buffer is one text, found without reading it.
  bool operator()(const sync::SharedText& a, const sync::SharedText& b) const {
    return a.sharesBufferWith(b) || (*this)(a.get(), b.get());
  }

 private:
  static constexpr char16_t firstComposingUnit = 0x0300;

  // How many units `a` and `b` share from their start forwards (`step` +1) or from their end
  // backwards (`step` -1, the pointers one past the end), at most `limit`. The common parts are
  // most of a long note, so they are compared by memcmp over blocks that double while they
  // match, and halve around the first difference: a handful of calls instead of one per block.
  static std::size_t commonRun(const char16_t* a, const char16_t* b, std::size_t limit, int step) {
    constexpr std::size_t smallest = 64;
    std::size_t run = 0;
    std::size_t block = smallest;
    while (run < limit) {
      const std::size_t size = std::min(block, limit - run);
      const std::size_t at = step > 0 ? run : run + size;
      const char16_t* x = step > 0 ? a + at : a - at;
      const char16_t* y = step > 0 ? b + at : b - at;
      if (std::memcmp(x, y, size * sizeof(char16_t)) == 0) {
        run += size;
        block = size * 2;
      } else if (size > smallest) {
        block = size / 2;
      } else {
        break;
      }
    }
    while (run < limit && (step > 0 ? a[run] == b[run] : a[-1 - static_cast<std::ptrdiff_t>(run)] ==
                                                              b[-1 - static_cast<std::ptrdiff_t>(run)])) {
      ++run;
    }
    return run;
  }
};

}  // namespace kestrow::editor
