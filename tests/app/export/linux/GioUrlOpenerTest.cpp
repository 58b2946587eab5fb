/*
 * Runs GioUrlOpener against real GIO lookups, with a private set of XDG folders in place of the
 * machine's own. PrivateDesktop registers a shell script as the handler for one scheme, and
 * opening a URL makes that script write its argument to a file. The test waits for the file and
 * compares it with the URL, then asks for a scheme that has no handler and checks the message and
 * the log entry.
 */
#include "app/export/linux/GioUrlOpener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/base/Log.h"

namespace kestrow::platform {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file stream does not create folders, so the parents are made first. The temporary stream
// closes at the end of its statement, which leaves the file complete before anything runs or reads
// it.
void writeAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A desktop of its own: data and config folders under a fresh temporary folder, holding one
// application that claims x-scheme-handler/obsidian and writes the URL it is given to a file.
// GIO reads the folders once, so this must come before any lookup in the process.
class PrivateDesktop {
 public:
  PrivateDesktop() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a literal.
    std::string pattern = (fs::temp_directory_path() / "kestrow-gio-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    const fs::path applications = root_ / "data" / "applications";
    // The script writes to a ".part" file and then renames it, so a reader that sees opened.txt
    // finds the whole URL in it.
    writeAll(handler(), "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened().string() + ".part\" && mv \"" +
                            opened().string() + ".part\" \"" + opened().string() + "\"\n");
    fs::permissions(handler(), fs::perms::owner_all);
    // GIO puts the URL in place of %u, which makes it the first argument of the script.
    writeAll(applications / "kestrow-test-obsidian.desktop",
             "[Desktop Entry]\nType=Application\nName=Obsidian Test Handler\nExec=" +
                 handler().string() +
                 " %u\nMimeType=x-scheme-handler/obsidian;\nNoDisplay=true\n");
    fs::create_directories(root_ / "config");
    // This empty folder replaces the system-wide data and config folders. Without it an
    // application installed on the machine could claim bear and change the result.
    fs::create_directories(root_ / "system");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "system").c_str(), 1);
    // The tool writes the MIME cache that links the scheme to the desktop file. If it is not
    // installed or fails, isReady() stays false and the test stops at its first assertion.
    const std::string update = "update-desktop-database '" + applications.string() + "'";
    isReady_ = std::system(update.c_str()) == 0;
  }
  ~PrivateDesktop() {
    // The error_code overload is used because an exception must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A copy would delete the same folder a second time, possibly while the first object still needs
  // it.
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  [[nodiscard]] bool isReady() const { return isReady_; }
  [[nodiscard]] fs::path handler() const { return root_ / "handler.sh"; }
  [[nodiscard]] fs::path opened() const { return root_ / "opened.txt"; }

 private:
  fs::path root_;
  bool isReady_ = false;
};

// The handler runs as a process of its own, so its file appears some time after the open call
// returns. 200 attempts of 50 ms give it about ten seconds.
bool waitForFile(const fs::path& path) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(GioUrlOpener, opensRegisteredSchemesAndNamesTheMissingOnes) {
  const PrivateDesktop desktop;
  ASSERT_TRUE(desktop.isReady());
  GioUrlOpener opener;

  // Escapes such as %26 and items without a value must reach the handler unchanged; decoding and
  // encoding again along the way could alter them.
  const std::string url = "obsidian://new?vault=My%20Vault&name=A%26B&content=x&overwrite&silent";
  EXPECT_TRUE(opener.hasApplicationFor(url));
  EXPECT_EQ(exporting::openURLWithInstalledApp(url, &opener),
            (exporting::URLOpenResult{.isOpened = true}));
  ASSERT_TRUE(waitForFile(desktop.opened()));
  EXPECT_EQ(readAll(desktop.opened()), url);

  EXPECT_FALSE(opener.hasApplicationFor("bear://x-callback-url/create?text=a"));
  EXPECT_FALSE(opener.hasApplicationFor("no scheme"));
  // The capture starts after the earlier calls, so the single entry expected below belongs to the
  // failed open.
  const kf::LogCapture log;
  EXPECT_EQ(exporting::openURLWithInstalledApp("bear://x-callback-url/create?text=a", &opener),
            (exporting::URLOpenResult{.isOpened = false, .message = u"Bear is not installed"}));
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].message.find("'bear'"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::platform
