#include "core/search/DisplayUnitBound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include "platform/base/Unicode.h"

namespace kestrow::search::FindReplaceEngine {

namespace {

// The units a display may hold that its source lacks, brace embeds' results aside: a timer embed
// shows its duration as a clock (digits and ":", though a timer embed is written with ":"
// anyway), and the parse of a brace embed's text turns each whitespace character but the tab
// into a space.
bool isIntroducedUnit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || unit == u':' || unit == u' ';
}

// A code point that search folding keeps as it is in a character of ASCII and other such code
// points: it is in NFC on its own and composes with nothing (NFC_Quick_Check yes, combining
// class 0), so such a character is in NFC, and folding changes it at most to an equivalent
// spelling (Changes_When_Casefolded no; "ǰ" folds to "j" and a caron) that NFC composes back.
// Such a character folds to itself with its ASCII letters lowered.
bool isInertInFolding(char32_t codePoint) {
  return u_getCombiningClass(UChar32(codePoint)) == 0 &&
         u_getIntPropertyValue(UChar32(codePoint), UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
         !u_hasBinaryProperty(UChar32(codePoint), UCHAR_CHANGES_WHEN_CASEFOLDED);
}

// `isInertInFolding` of a code point of the first two planes (those of nearly every letter, mark
// and emoji written), worked out once per code point (each working-out asks ICU three properties)
// and kept in a table: 0 for not known yet, 1 for inert, 2 for not. Threads that meet an unknown
// code point at once both work out the same answer.
bool isInertInFoldingKept(char32_t codePoint) {
  constexpr char32_t kept = 0x20000;
  if (codePoint >= kept) return isInertInFolding(codePoint);
  static std::array<std::atomic<uint8_t>, kept> known{};
  std::atomic<uint8_t>& slot = known[codePoint];
  uint8_t answer = slot.load(std::memory_order_relaxed);
  if (answer == 0) {
    answer = isInertInFolding(codePoint) ? 1 : 2;
    slot.store(answer, std::memory_order_relaxed);
  }
  return answer == 1;
}

// The unit that opens a brace embed, whose display is the result of its content.
constexpr char16_t embedOpening = u'{';

// Eight units at once: whether any of `units[0, 8)` is `unit`, the embed opening or a unit past
// ASCII.
constexpr std::size_t unitsPerBlock = 8;
using UnitBlock = uint16_t __attribute__((vector_size(16)));

bool blockStops(const char16_t* units, char16_t unit) {
  UnitBlock block;
  std::memcpy(&block, units, sizeof block);
  const UnitBlock wanted = UnitBlock{} + uint16_t(unit);
  const UnitBlock opening = UnitBlock{} + uint16_t(embedOpening);
  const UnitBlock stops =
      UnitBlock(block == wanted) | UnitBlock(block == opening) | (block & uint16_t(0xFF80));
  uint64_t halves[2];
  std::memcpy(halves, &stops, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

bool foldedDisplayMayHold(kf::TextView source, char16_t unit) {
  // With the engine's settings (no typography, no footnote ordinals, the default embed display,
  // metadata shown as nothing) every other code point of a display is one of its source: the
  // formatter only drops markers, escapes' backslashes and paired star and backtick runs; a
  // link shows a trimmed piece of its text (target and fragment joined by the "#" written
  // between them); an embed other than math shows a trimmed piece of its brace text or a
  // timer's clock; metadata shows nothing. Every piece is cut between code points. A math embed
  // shows its result ("0.25", "-0.693147", "2024-03-07", "$12.5"), whose units need not be in
  // the source at all: a source that may hold one, any "{", is taken to hold every unit.
  //
  // Folding a character may make an ASCII unit its source lacks (U+037E folds to ";", U+1FEF
  // to "`") or take one away by composing it with a mark ("=" and U+0338 make U+2260), and
  // which characters meet depends on the display. A source of ASCII and inert code points (see
  // isInertInFolding) has such a display, which folds to itself with its ASCII letters lowered:
  // a unit other than a letter is in the folded display only where it is in the display, so
  // only where it is in the source. Anything else is derived.
  const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
  if (letter || isIntroducedUnit(unit) || unit >= 0x80) return true;
  // Most of a source is ASCII other than the unit: blocks of such units are passed over eight at
  // a time, and only a block that holds the unit or another code point is read unit by unit.
  std::size_t at = 0;
  while (at < source.size()) {
    while (at + unitsPerBlock <= source.size() && !blockStops(source.data() + at, unit)) {
      at += unitsPerBlock;
    }
    // A surrogate pair may end past the block: the next block starts after it.
    for (const std::size_t end = std::min(source.size(), at + unitsPerBlock); at < end; ++at) {
      const char16_t first = source[at];
      if (first == unit || first == embedOpening) return true;
      if (first < 0x80) continue;
      const char32_t codePoint =
          (first & 0xF800) == 0xD800 ? kf::scalarAt(source, std::int64_t(at)) : char32_t(first);
      // A lone surrogate reads as U+FFFD.
      if (codePoint == 0xFFFD && first != 0xFFFD) return true;
      if (codePoint > 0xFFFF) ++at;
      if (!isInertInFoldingKept(codePoint)) return true;
    }
  }
  return false;
}

}  // namespace kestrow::search::FindReplaceEngine
