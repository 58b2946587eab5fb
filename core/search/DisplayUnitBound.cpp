#include "core/search/DisplayUnitBound.h"

#include <algorithm>

namespace kestrow::search::FindReplaceEngine {

namespace {

// The units a display may hold that its source lacks: a timer embed shows its duration as a
// clock (digits and ":", though a timer embed is written with ":" anyway), and the parse of a
// brace embed's text turns each whitespace character but the tab into a space.
bool isIntroducedUnit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || unit == u':' || unit == u' ';
}

}  // namespace

bool foldedDisplayMayHold(kf::TextView source, char16_t unit) {
  // With the engine's settings (no typography, no footnote ordinals, the default embed display,
  // metadata shown as nothing) every other unit of a display is a unit of its source: the
  // formatter only drops markers, escapes' backslashes and paired star and backtick runs; a
  // link shows a trimmed piece of its text (target and fragment joined by the "#" written
  // between them); an embed shows a trimmed piece of its brace text; metadata shows nothing.
  // So an ASCII source has an ASCII display, whose folded form is the display lowered, and a
  // unit other than a letter is in it exactly where it is in the display. Any other source is
  // derived: folding a character may make an ASCII unit the source lacks (U+037E folds to ";",
  // U+1FEF to "`") or take one away by composing it with a mark ("=" and U+0338 make U+2260),
  // and which characters meet depends on the display.
  const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
  if (letter || isIntroducedUnit(unit) || unit >= 0x80) return true;
  return !std::all_of(source.begin(), source.end(),
                      [unit](char16_t c) { return c < 0x80 && c != unit; });
}

}  // namespace kestrow::search::FindReplaceEngine
