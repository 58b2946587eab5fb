#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::cheatsheet {

// How one piece of a cheat-sheet paragraph is set. No piece carries a colour, weight or size
// of its own: the paragraph's font and colour apply to all of them.
enum class PieceStyle : uint8_t {
  localizable,  // ordinary prose, already in the user's language
  verbatim,     // punctuation shown as written
  monospaced,   // code, names and sample input, in the monospaced design of the paragraph font
};

struct StyledPiece {
  PieceStyle style = PieceStyle::localizable;
  kf::Text text;

  bool operator==(const StyledPiece&) const = default;
};

// A paragraph as pieces joined end to end, with no spaces added between them. The texts may
// hold "&", "<" and quotes: a view sets them as text, never as markup.
using StyledText = std::vector<StyledPiece>;

// The pieces' texts joined: the paragraph as it reads.
[[nodiscard]] kf::Text joinedText(const StyledText& text);

}  // namespace kestrow::cheatsheet
