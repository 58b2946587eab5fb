/*
 * Checks how a media reference is sorted: portable as it stands, rewritable relative to a media
 * root, importable from elsewhere, or unresolvable. Real files in a temporary world back the
 * table, since some outcomes depend on what exists on disk.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/MediaReferenceNormalizer.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

namespace fs = std::filesystem;
namespace N = MediaReferenceNormalizer;

TEST(MediaReferenceNormalizer, sortsReferencesIntoTheFourKinds) {
  testing::TemporaryMediaWorld world;
  world.write(world.vaultMedia() / "in.png", "i");
  const fs::path photo = world.write(world.desktop() / "photo.JPG", "j");
  world.write(world.desktop() / "song.mp3", "s");
  world.write(world.desktop() / "doc.pdf", "d");
  const fs::path linkedRoot = world.root() / "media-link";
  // A second way to name the vault's media folder. The table uses the link once as the root and
  // once in the reference, and both must still give in.png.
  fs::create_symlink(world.vaultMedia(), linkedRoot);
  const std::vector<fs::path> roots{world.vaultMedia()};

  struct Case {
    std::string reference;
    N::Classification expected;
    std::vector<fs::path> roots;
  };
  // Bare names and web addresses are portable without a file behind them, and sub/x.png under a
  // root is relativizable although it was never written. Outside the roots the file must exist and
  // be of an accepted type: photo.JPG passes, while gone.png, song.mp3 and doc.pdf do not.
  // Surrounding white space is dropped first.
  const Case cases[] = {
      {"https://example.org/a.png", N::Portable{}, roots},
      {"http://example.org/a", N::Portable{}, roots},
      {"HTTPS://example.org/x.png", N::Portable{}, roots},  // another scheme: not a local path
      {"missing-bare.png", N::Portable{}, roots},
      {"kestrow-media/in.png", N::Portable{}, roots},
      {(world.vaultMedia() / "in.png").string(), N::Relativizable{"in.png"}, roots},
      {"file://" + (world.vaultMedia() / "sub" / "x.png").string(), N::Relativizable{"sub/x.png"},
       roots},
      {(world.vaultMedia() / "in.png").string(), N::Relativizable{"in.png"}, {linkedRoot}},
      {(linkedRoot / "in.png").string(), N::Relativizable{"in.png"}, roots},
      {"  " + photo.string() + "\n", N::Importable{photo}, roots},
      {(world.vaultMedia() / "in.png").string() + "\r", N::Relativizable{"in.png"}, roots},  // CRLF
      {(world.desktop() / "gone.png").string(), N::Unresolvable{}, roots},
      {(world.desktop() / "song.mp3").string(), N::Unresolvable{}, roots},
      {(world.desktop() / "doc.pdf").string(), N::Unresolvable{}, roots},
      {"", N::Unresolvable{}, roots},
      {" \t\n", N::Unresolvable{}, roots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_TRUE(N::classify(c.reference, c.roots) == c.expected);
  }
}

}  // namespace
}  // namespace kestrow::media
