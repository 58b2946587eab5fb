/*
 * Joins a paragraph's pieces in order; an empty paragraph gives an empty text.
 */
#include "app/cheatsheet/StyledText.h"

namespace kestrow::cheatsheet {

kf::Text joinedText(const StyledText& text) {
  kf::Text joined;
  for (const StyledPiece& piece : text) joined += piece.text;
  return joined;
}

}  // namespace kestrow::cheatsheet
