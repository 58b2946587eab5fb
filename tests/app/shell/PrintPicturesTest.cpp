/*
 * Checks withInlinedPictures, which replaces the src of img tags that point to local pictures with
 * data addresses and returns the rest of the HTML as it was. The fixture builds a media folder
 * with real pictures and with files that merely look like pictures, and the tests compare whole
 * output strings, so a stray change outside a src fails too. Addresses are built by escapedURL, in
 * the form an HTML attribute holds.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/shell/PrintPictures.h"
#include "platform/base/Base64.h"
#include "platform/base/Fs.h"

namespace kestrow::shell {
namespace {

namespace fs = std::filesystem;

// A 1×1 PNG.
const std::string pngBytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

const std::string pngData = "data:image/png;base64," + kf::base64Encode(pngBytes);

// The file address as the HTML writers put it in an attribute (only "&" needs escaping in one).
std::string escapedURL(const fs::path& file) {
  // Needs an absolute path. A blank becomes %20 while "&" is left alone, and the returned string
  // must be released with g_free.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string url(uri);
  g_free(uri);
  std::string escaped;
  // "Salt%20&%20Pepper.png" becomes "Salt%20&amp;%20Pepper.png". The code under test has to undo
  // both layers, the HTML escape first and then the percent signs, to find the file.
  for (const char c : url) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  return escaped;
}

class PrintPicturesTest : public ::testing::Test {
 protected:
  PrintPicturesTest() {
    // mkdtemp replaces the Xs in place, so it needs a writable buffer and not a literal. The new
    // folder keeps test runs apart.
    std::string pattern = (fs::temp_directory_path() / "kestrow-print-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    media = root / "Vault" / "kestrow-media";
    fs::create_directories(media / "sub folder");
    write("crumb.png", pngBytes);
    write("Salt & Pepper.png", pngBytes);
    write("sub folder/deep.png", pngBytes);
    write("notes.txt", "just text, not a picture\n");
    // A picture's extension over plain text: the decision must rest on the content, not on the
    // name.
    write("fake.png", "just text under a picture's name\n");
    write("empty.png", "");
  }

  ~PrintPicturesTest() override {
    // With an error code, remove_all reports a failed deletion without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A function of its own returning void, because ASSERT_TRUE leaves by a plain return, which a
  // constructor does not allow.
  void write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(kf::writeFileAtomically(media / name, bytes));
  }

  [[nodiscard]] std::string img(const std::string& source) const {
    return "<img src=\"" + source + "\" alt=\"x\" />";
  }

  fs::path root;
  fs::path media;
};

TEST_F(PrintPicturesTest, LocalPicturesBecomeDataAddressesAndEverythingElseStaysAsWritten) {
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  // Where source and expected are equal, the address must survive as written, escapes included.
  // That covers files that cannot be inlined, a folder, a web address and a picture that is
  // inlined already.
  const std::vector<Case> cases = {
      {.name = "a picture in the media folder",
       .source = escapedURL(media / "crumb.png"),
       .expected = pngData},
      {.name = "an ampersand in the name, escaped in the attribute",
       .source = escapedURL(media / "Salt & Pepper.png"),
       .expected = pngData},
      {.name = "a space in a folder, percent-encoded",
       .source = escapedURL(media / "sub folder" / "deep.png"),
       .expected = pngData},
      {.name = "a missing file",
       .source = escapedURL(media / "gone.png"),
       .expected = escapedURL(media / "gone.png")},
      {.name = "a text file",
       .source = escapedURL(media / "notes.txt"),
       .expected = escapedURL(media / "notes.txt")},
      {.name = "text under a picture's name",
       .source = escapedURL(media / "fake.png"),
       .expected = escapedURL(media / "fake.png")},
      {.name = "an empty file",
       .source = escapedURL(media / "empty.png"),
       .expected = escapedURL(media / "empty.png")},
      {.name = "a folder",
       .source = escapedURL(media / "sub folder"),
       .expected = escapedURL(media / "sub folder")},
      {.name = "a web picture",
       .source = "https://example.com/crumb.png",
       .expected = "https://example.com/crumb.png"},
      {.name = "a data address already", .source = pngData, .expected = pngData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withInlinedPictures("<p>a</p>\n" + img(c.source) + "\n<p>b</p>"),
              "<p>a</p>\n" + img(c.expected) + "\n<p>b</p>");
  }
}

TEST_F(PrintPicturesTest, EveryPictureOfTheNoteIsInlinedAndTheTextAroundThemIsKept) {
  const std::string crumb = escapedURL(media / "crumb.png");
  const std::string gone = escapedURL(media / "gone.png");
  // The same address stands in four places: the src of the first tag, plain text that reads like
  // an attribute, the src of the second tag and its alt. Just the two src values may change, so a
  // plain search and replace would fail.
  const std::string body = "<h1>Bake</h1>\n" + img(crumb) + "\n<p>mid src=\"" + crumb +
                           "\" as text</p>\n<p>inline <img src=\"" + crumb + "\" alt=\"" + crumb +
                           "\"> and " + img(gone) + "</p>";
  EXPECT_EQ(withInlinedPictures(body), "<h1>Bake</h1>\n" + img(pngData) + "\n<p>mid src=\"" +
                                           crumb + "\" as text</p>\n<p>inline <img src=\"" +
                                           pngData + "\" alt=\"" + crumb + "\"> and " + img(gone) +
                                           "</p>");
}

TEST_F(PrintPicturesTest, MalformedTagsAreLeftAlone) {
  const std::string crumb = escapedURL(media / "crumb.png");
  // An address whose quote never closes, one that follows a tag without a src, a src written after
  // the tag has ended, and a tag cut off at once. The last is spelled as std::string so that the
  // list has one element type.
  for (const std::string& body : {"<img src=\"" + crumb, "<img alt=\"x\">" + crumb,
                                  "<img alt=\"a\">src=\"" + crumb + "\"", std::string("<img ")}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(withInlinedPictures(body), body);
  }
}

}  // namespace
}  // namespace kestrow::shell
