#include "core/search/DisplayUnitBound.h"

#include <bitset>
#include <cstddef>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include "platform/base/Unicode.h"

namespace kestrow::search::FindReplaceEngine {

namespace {

// The units a display may hold that its source lacks: a timer embed shows its duration as a
// clock (digits and ":", though a timer embed is written with ":" anyway), and the parse of a
// brace embed's text turns each whitespace character but the tab into a space.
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

// `isInertInFolding` of the code points below U+2000 (the alphabets of most names and words
// written in a note, Latin ones with their extended and Vietnamese letters among them), worked out
// once: each call asks ICU three properties.
constexpr char32_t tabledCodePoints = 0x2000;

bool isInertInFoldingTabled(char32_t codePoint) {
  static const std::bitset<tabledCodePoints> inert = [] {
    std::bitset<tabledCodePoints> bits;
    for (char32_t c = 0; c < tabledCodePoints; ++c) bits[c] = isInertInFolding(c);
    return bits;
  }();
  return codePoint < tabledCodePoints ? inert[codePoint] : isInertInFolding(codePoint);
}

}  // namespace

bool foldedDisplayMayHold(kf::TextView source, char16_t unit) {
  // With the engine's settings (no typography, no footnote ordinals, the default embed display,
  // metadata shown as nothing) every other code point of a display is one of its source: the
  // formatter only drops markers, escapes' backslashes and paired star and backtick runs; a
  // link shows a trimmed piece of its text (target and fragment joined by the "#" written
  // between them); an embed shows a trimmed piece of its brace text; metadata shows nothing.
  // Every piece is cut between code points.
  //
  // Folding a character may make an ASCII unit its source lacks (U+037E folds to ";", U+1FEF
  // to "`") or take one away by composing it with a mark ("=" and U+0338 make U+2260), and
  // which characters meet depends on the display. A source of ASCII and inert code points (see
  // isInertInFolding) has such a display, which folds to itself with its ASCII letters lowered:
  // a unit other than a letter is in the folded display only where it is in the display, so
  // only where it is in the source. Anything else is derived.
  const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
  if (letter || isIntroducedUnit(unit) || unit >= 0x80) return true;
  // Most sources are ASCII and lack the unit: one pass that the compiler does a block of units
  // at a time tells so.
  // (Units kept as 16 bits throughout, so that it does.)
  uint16_t stops = 0;
  for (const char16_t first : source) {
    stops |= static_cast<uint16_t>((first == unit ? 0xFFFF : 0) | (first & 0xFF80));
  }
  if (stops == 0) return false;
  for (std::size_t at = 0; at < source.size(); ++at) {
    const char16_t first = source[at];
    if (first == unit) return true;
    if (first < 0x80) continue;
    const char32_t codePoint = kf::scalarAt(source, std::int64_t(at));
    // A lone surrogate reads as U+FFFD.
    if (codePoint == 0xFFFD && first != 0xFFFD) return true;
    if (codePoint > 0xFFFF) ++at;
    if (!isInertInFoldingTabled(codePoint)) return true;
  }
  return false;
}

}  // namespace kestrow::search::FindReplaceEngine
