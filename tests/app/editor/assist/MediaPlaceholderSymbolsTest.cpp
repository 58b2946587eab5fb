#include <gtest/gtest.h>

#include "app/editor/assist/SymbolCatalog.h"
#include "app/media/MediaLabels.h"

namespace kestrow::editor::assist {
namespace {

TEST(MediaLabels, namesAndSymbolsByReference) {
  struct Case {
    std::string reference;
    std::string lastComponent;
    std::string fallbackLabel;
    std::string symbol;
  };
  const Case cases[] = {
      {"", "", "image", "photo.badge.exclamationmark"},
      {"trips/photo.png", "photo.png", "photo", "photo"},
      {"trips/", "trips", "trips", "photo.badge.exclamationmark"},
      {"https://example.com/page", "page", "page", "link"},
      {"https://example.com/", "example.com", "example", "link"},
      {"https://example.com/clip.MP4?x=1", "clip.MP4?x=1", "clip", "film"},
      {"https://example.com/pic.png#frag", "pic.png#frag", "pic", "photo"},
      {"song.mp3", "song.mp3", "song", "music.note"},
      {"paper.pdf", "paper.pdf", "paper", "photo.badge.exclamationmark"},
      // Not a web address to the case-sensitive scheme test: read by the path's extension.
      {"HTTPS://example.com/a.png", "a.png", "a", "photo"},
      // A name that is all extension has no stem (and a leading dot starts no extension).
      {".mp4", ".mp4", "image", "photo.badge.exclamationmark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(media::lastPathComponent(c.reference), c.lastComponent);
    EXPECT_EQ(media::mediaFallbackLabel(c.reference), c.fallbackLabel);
    EXPECT_EQ(media::mediaPlaceholderSymbolName(c.reference), c.symbol);
    // Every symbol a placeholder can name has a picture.
    EXPECT_TRUE(SymbolCatalog::isAvailable(c.symbol));
  }
  EXPECT_FALSE(SymbolCatalog::isAvailable("sparkles"));
}

}  // namespace
}  // namespace kestrow::editor::assist
