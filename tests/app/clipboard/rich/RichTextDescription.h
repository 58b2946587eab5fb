#pragma once

#include <sstream>
#include <string>

#include "app/clipboard/RichText.h"

namespace kestrow::clipboard::test {

// The runs of a text as "[text]" followed by their font (size, b bold, i italic, m fixed pitch)
// and #n for attachment n; a line break between lines is written as "/" without its font.
inline std::string describe(const RichText& text) {
  std::ostringstream out;
  int64_t start = 0;
  for (const auto& run : text.runs) {
    const std::string piece = kf::toUtf8(kf::TextView(text.text).substr(
        static_cast<size_t>(start), static_cast<size_t>(run.length)));
    start += run.length;
    if (piece.find_first_not_of('\n') == std::string::npos) {
      out << std::string(piece.size(), '/');
      continue;
    }
    out << '[' << piece << ']' << run.font.pointSize;
    if (run.font.isBold) out << 'b';
    if (run.font.isItalic) out << 'i';
    if (run.font.isFixedPitch) out << 'm';
    if (run.attachment) out << '#' << *run.attachment;
  }
  return out.str();
}

}  // namespace kestrow::clipboard::test
