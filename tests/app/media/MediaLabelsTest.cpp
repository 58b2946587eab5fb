/*
 * Table tests for two text helpers: one strips blanks and quotes around a reference, the other
 * derives a display label from its file stem.
 */
#include <gtest/gtest.h>

#include "app/media/MediaLabels.h"

namespace kestrow::media {
namespace {

TEST(MediaLabels, stripsBlanksAndOnePairOfMatchingQuotes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"  photo.png\t", "photo.png"},
      {"'a b.png'", "a b.png"},
      {"\" spaced \"", " spaced "},  // the inside is not trimmed again
      {"''x''", "'x'"},
      {"'mixed\"", "'mixed\""},
      {"'open", "'open"},
      {"'", "'"},
      {"''", ""},
      {"\nline\n", "\nline\n"},  // line breaks are not blanks here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stripEnclosingQuotes(c.text), c.expected);
  }
}

TEST(MediaLabels, fileStemsAndTheLabelsBuiltFromThem) {
  struct Case {
    std::string reference;
    std::optional<std::string> stem;
    std::string label;
  };
  // Only the last extension is dropped, so photo.final.png keeps photo.final. Trailing slashes are
  // skipped first, which lets a folder give its own name and makes example.com lose its .com. When
  // nothing is left before the extension there is no stem, and the label falls back to "image".
  const Case cases[] = {
      {"trips/photo.final.png", "photo.final", "photo.final"},
      {"trips/", "trips", "trips"},
      {".mp4", std::nullopt, "image"},
      {"", std::nullopt, "image"},
      {"/", std::nullopt, "image"},
      {"https://example.com/", "example", "example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(mediaFileStem(c.reference), c.stem);
    EXPECT_EQ(mediaFallbackLabel(c.reference), c.label);
  }
}

}  // namespace
}  // namespace kestrow::media
