/*
 * Tests which texts count as linkable, which URLs are handed to the desktop, and which files are
 * opened instead of only revealed. FakeOpener takes the desktop's place and records calls as text,
 * so comparing one list checks the action, the URI and the order together. The file tests run on
 * real files in a fresh temporary directory, since the verdict depends on names, permission bits,
 * symlinks and existence.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/rendered/settings/ExternalURL.h"

namespace kestrow::rendered {
namespace {

namespace fs = std::filesystem;

struct FakeOpener final : ExternalURLOpener {
  void openURI(const std::string& uri) override { calls.push_back("open " + uri); }
  void revealFile(const std::string& fileURI) override { calls.push_back("reveal " + fileURI); }

  // Stays empty when a URL is ignored, which is how the tests show that nothing was launched.
  std::vector<std::string> calls;
};

TEST(LinkableURL, acceptsOnlyAbsoluteWebAddresses) {
  // The refused rows include whitespace in any position, a malformed escape (%zz is not
  // hexadecimal), an empty host and a missing double slash. mailto is refused here although
  // openExternalURL accepts it, so the two functions must not share one scheme check.
  const struct {
    const char* text;
    bool linkable;
  } cases[] = {
      {"https://example.com", true},
      {"HTTPS://example.com", true},
      {"Http://example.com/a%20b?q=1#top", true},
      {"http://[::1]:8080/x", true},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/file", false},
      {"example.com", false},
      {"", false},
      {" https://example.com", false},  // not trimmed
      {"https://example.com/a b", false},
      {"https://exa\tmple.com", false},
      {"https://ex%zzample.com", false},
      {"https:///path", false},
      {"http:example.com", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> url = linkableURL(c.text);
    EXPECT_EQ(url.has_value(), c.linkable);
    // An accepted address comes back exactly as given: capitals in the scheme and percent escapes
    // are kept.
    if (url) {
      EXPECT_EQ(*url, c.text);
    }
  }
}

TEST(OpenExternalURL, opensTheAllowedSchemesAndIgnoresTheRest) {
  // Scheme case is irrelevant on both sides: capitals neither block an allowed scheme nor let a
  // refused one through. Text without a scheme is ignored too.
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"http://example.com", true},
      {"https://example.com/page", true},
      {"HtTpS://example.com", true},
      {"mailto:someone@example.com", true},
      {"MAILTO:someone@example.com", true},
      {"tel:+441234567890", true},
      {"Tel:+441234567890", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<b>hi</b>", false},
      {"ftp://example.com/file", false},
      {"kestrow://open?name=Note", false},
      {"x-custom:thing", false},
      {"example.com/page", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A new opener for each row keeps earlier calls out of the next comparison.
    FakeOpener opener;
    openExternalURL(c.url, opener);
    EXPECT_EQ(opener.calls, c.opens ? std::vector<std::string>{std::string("open ") + c.url}
                                    : std::vector<std::string>{});
  }
}

TEST(OpenExternalURL, usesTheInstalledOpenerOnly) {
  FakeOpener opener;
  openExternalURL("https://example.com");  // none installed: nothing happens
  setExternalURLOpener(&opener);
  openExternalURL("https://example.com");
  // The installed pointer refers to a local variable, so it has to be cleared before the test
  // ends, or later calls would reach a destroyed object. The next call uses a different host, so a
  // stray record would be visible in the list.
  setExternalURLOpener(nullptr);
  openExternalURL("https://example.org");
  EXPECT_EQ(opener.calls, std::vector<std::string>{"open https://example.com"});
}

class FileOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards the
    // same string holds the real directory path.
    std::string pattern = (fs::temp_directory_path() / "kestrow-open-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const std::string& name, const std::string& content, mode_t mode = 0644) {
    const fs::path path = root_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. The mode is then set explicitly because the umask would narrow permissions given at
    // creation.
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }

  // Joins the path without percent-encoding, so file names used with it must not need escaping.
  static std::string uriOf(const fs::path& path) { return "file://" + path.string(); }

  fs::path root_;
};

// The explicit length of 16 keeps the zero bytes; building from the pointer alone would stop at
// the first one, after 8 bytes.
const std::string pngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST_F(FileOpeningTest, opensDocumentsAndFoldersButOnlyShowsWhatCouldRun) {
  const fs::path folder = root_ / "Pictures";
  fs::create_directory(folder);
  const fs::path png = write("photo.png", pngBytes);
  const fs::path pdf = write("paper.pdf", "%PDF-1.4\n");
  const fs::path launcher = write("evil.desktop", "[Desktop Entry]\nExec=sh\n");
  const fs::path upperLauncher = write("Evil.DESKTOP", "[Desktop Entry]\nExec=sh\n");
  // Written with mode 0644, so the expected reveal cannot come from an execute bit.
  const fs::path script = write("run.sh", "#!/bin/sh\necho hi\n");
  const fs::path executablePng = write("trick.png", pngBytes, 0755);
  // 0654 gives the owner read and write (6) but the group read and execute (5), so testing the
  // owner's bit alone would miss it.
  const fs::path groupExecutable = write("trick.pdf", "%PDF-1.4\n", 0654);
  // Links are judged by their target, not their own name: this one ends in .png yet must be
  // revealed, while the link to a real image opens.
  const fs::path linkToLauncher = root_ / "innocent.png";
  fs::create_symlink(launcher, linkToLauncher);
  const fs::path linkToPng = root_ / "alias.png";
  fs::create_symlink(png, linkToPng);

  const struct {
    const char* name;
    fs::path path;
    FileOpening expected;
  } cases[] = {
      {"folder", folder, FileOpening::open},
      {"image", png, FileOpening::open},
      {"pdf", pdf, FileOpening::open},
      {"link to an image", linkToPng, FileOpening::open},
      {"desktop file", launcher, FileOpening::reveal},
      {"desktop file in capitals", upperLauncher, FileOpening::reveal},
      {"script without execute bit", script, FileOpening::reveal},
      {"executable with an image name", executablePng, FileOpening::reveal},
      {"group execute bit", groupExecutable, FileOpening::reveal},
      {"link to a desktop file", linkToLauncher, FileOpening::reveal},
      {"missing file", root_ / "gone.png", FileOpening::reveal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileOpening(c.path), c.expected);
  }
}

TEST_F(FileOpeningTest, fileURLsOpenOrAreShownAndRemoteOnesAreIgnored) {
  const fs::path png = write("photo.png", pngBytes);
  const fs::path launcher = write("app.desktop", "[Desktop Entry]\nExec=sh\n");
  FakeOpener opener;
  openExternalURL(uriOf(png), opener);
  // The scheme matches in capitals and localhost counts as this machine; both URIs are passed on
  // as written, not normalised.
  openExternalURL("FILE://" + png.string(), opener);
  openExternalURL("file://localhost" + png.string(), opener);
  openExternalURL(uriOf(launcher), opener);
  // Another host is neither opened nor revealed, so five calls leave four entries.
  openExternalURL("file://server.example" + png.string(), opener);
  EXPECT_EQ(opener.calls, (std::vector<std::string>{
                              "open " + uriOf(png),
                              "open FILE://" + png.string(),
                              "open file://localhost" + png.string(),
                              "reveal " + uriOf(launcher),
                          }));
}

}  // namespace
}  // namespace kestrow::rendered
