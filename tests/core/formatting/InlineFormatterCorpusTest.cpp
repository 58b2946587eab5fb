#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"

// Every line of the realistic notes (CRLF, tabs, emoji, CJK, escapes, emphasis, code) must parse
// into a consistent result: a usable map, formats inside the display text, and spans whose
// markers are where the input has them.
namespace {

using namespace kestrow::formatting;

std::vector<kf::Text> corpusLines() {
  std::vector<kf::Text> lines;
  const std::filesystem::path notes = KESTROW_SOURCE_DIR "/tests/data/corpus/notes";
  for (const auto& entry : std::filesystem::directory_iterator(notes)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string line;
    while (std::getline(bytes, line)) lines.push_back(kf::toUtf16(line));
  }
  return lines;
}

bool within(kf::Range range, int64_t length) {
  return range.location >= 0 && range.length >= 0 && range.end() <= length;
}

TEST(InlineFormatter, parsesEveryCorpusLineConsistently) {
  const auto lines = corpusLines();
  ASSERT_GT(lines.size(), 1000u);
  int formatted = 0;
  for (const kf::Text& line : lines) {
    SCOPED_TRACE(kf::toUtf8(line));
    const InlineFormatResult result = InlineFormatter::parseUncached(line);
    const auto displayLength = std::ssize(result.text());
    ASSERT_EQ(result.sourceMap().displayLength, displayLength);
    ASSERT_EQ(result.sourceMap().segments.empty(), displayLength == 0);
    ASSERT_EQ(result.formats().size(), result.sourceSpans().size());
    formatted += result.formats().empty() ? 0 : 1;
    for (const InlineFormatSourceSpan& span : result.sourceSpans()) {
      EXPECT_TRUE(within(span.displayRange, displayLength));
      EXPECT_TRUE(within(span.sourceRange, std::ssize(line)));
      const auto opening = line.substr(size_t(span.openingMarkerRange.location),
                                       size_t(span.openingMarkerRange.length));
      const auto closing = line.substr(size_t(span.closingMarkerRange.location),
                                       size_t(span.closingMarkerRange.length));
      EXPECT_EQ(opening, span.marker);
      EXPECT_EQ(closing, span.marker);
    }
  }
  EXPECT_GT(formatted, 20);  // the corpus does exercise emphasis and code
}

}  // namespace
