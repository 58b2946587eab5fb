/*
 * Runs drops and clipboard contents through a capture stager and looks at the two things that come
 * out: files in the staging folder and notifications on a private center. The fixture owns the
 * vault, the capture target and the ports, and tests change these before they ask for a stager.
 * Payload parts are tried in order, files, then PNG, then TIFF, then text, with text left to
 * drops. Two further tests cover the parsing of URI lists and the sweep of old staged files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../MediaTesting.h"
#include "app/media/capture/CaptureStaging.h"
#include "app/media/capture/StagingSweep.h"
#include "app/media/capture/URIList.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media::capture {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryMediaWorld;

// A missing key and a value of another type come back as distinct markers, so a failed comparison
// prints which of the two happened.
std::string text(const kf::Notification& note, const std::string& key) {
  const auto found = note.userInfo.find(key);
  if (found == note.userInfo.end()) return "<none>";
  const auto* value = found->second.getIf<std::string>();
  return value != nullptr ? *value : "<not text>";
}

// GLib needs an absolute path here and returns null otherwise; the string it allocates must be
// released with g_free.
std::string uri(const fs::path& path) {
  gchar* made = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result(made);
  g_free(made);
  return result;
}

class CaptureStagingTest : public ::testing::Test {
 protected:
  TemporaryMediaWorld world;
  kf::NotificationCenter center;
  // Both observers append to this one list, so its order is the order of posting across the two
  // notification names.
  std::vector<kf::Notification> posted;
  std::optional<CaptureTarget> target = CaptureTarget{.vaultURL = world.vault()};
  CaptureStagingPorts ports = realCaptureStagingPorts();
  // The tokens are declared after the center and the list, and so are destroyed before them.
  kf::ObserverToken staged =
      center.addObserver(std::string(stageMediaNotification),
                         [this](const kf::Notification& n) { posted.push_back(n); });
  kf::ObserverToken appended =
      center.addObserver(std::string(appendInputNotification),
                         [this](const kf::Notification& n) { posted.push_back(n); });

  // Builds a new stager for each call, so ports replaced earlier in a test take effect. The target
  // is looked up through the lambda, not fixed here.
  [[nodiscard]] CaptureStager stager() {
    return CaptureStager([this] { return target; }, center, ports);
  }
  [[nodiscard]] fs::path staging() const {
    return world.appMedia() / std::string(stagingFolderName);
  }
};

TEST_F(CaptureStagingTest, DroppedMediaFilesAreCopiedAndAnnouncedInOrder) {
  const fs::path png = TemporaryMediaWorld::write(world.desktop() / "a.PNG", "png bytes");
  const fs::path pdf = TemporaryMediaWorld::write(world.desktop() / "b.pdf", "pdf");
  const fs::path mov = TemporaryMediaWorld::write(world.desktop() / "c.mov", "mov bytes");
  // The PDF between the two media files is passed over without spoiling the drop, and the text is
  // not used because files were found.
  const CapturePayload payload{.uriList = uri(png) + "\r\n" + uri(pdf) + "\r\n" + uri(mov) + "\r\n",
                               .text = "ignored"};
  EXPECT_TRUE(stager().performDrop(payload));
  ASSERT_EQ(posted.size(), 2U);
  // The extension is lower-cased: "a.PNG" is announced as "png" and its staged name ends in
  // ".png".
  EXPECT_EQ(text(posted[0], "ext"), "png");
  EXPECT_EQ(text(posted[1], "ext"), "mov");
  const std::string name = text(posted[0], "relativePath");
  EXPECT_TRUE(name.ends_with(".png"));
  EXPECT_EQ(text(posted[0], "markup"), "@ " + name);
  EXPECT_EQ(text(posted[0], "vaultURL"), uri(world.vault()));
  EXPECT_EQ(TemporaryMediaWorld::read(staging() / name), "png bytes");
  EXPECT_TRUE(fs::exists(png)) << "copied, never moved";
  EXPECT_EQ(TemporaryMediaWorld::names(staging()).size(), 2U);
}

// Both names end in ".png", so the extension alone would let them through; it is the kind of file
// that rules them out.
TEST_F(CaptureStagingTest, OnlyRegularFilesAreTaken) {
  const fs::path folder = world.desktop() / "album.png";
  fs::create_directories(folder);
  const fs::path fifo = world.desktop() / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const CapturePayload payload{.uriList = uri(folder) + "\n" + uri(fifo) + "\n"};
  EXPECT_FALSE(stager().performDrop(payload));
  EXPECT_TRUE(posted.empty());
}

TEST_F(CaptureStagingTest, WithoutCaptureTargetNothingIsTaken) {
  // The same payloads would be taken with a target, so the refusals below come from its absence.
  target.reset();
  const fs::path png = TemporaryMediaWorld::write(world.desktop() / "a.png", "png");
  EXPECT_FALSE(stager().performDrop({.uriList = uri(png), .text = "hello"}));
  EXPECT_FALSE(stager().stageClipboardMedia({.uriList = uri(png)}));
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(TemporaryMediaWorld::names(staging()).empty());
}

TEST_F(CaptureStagingTest, AFailedCopyStillTakesTheDrop) {
  ports.stageFile = [](const fs::path&) -> MediaResult<StagedMedia> {
    return kf::unexpected(MediaStorageError{.domain = "posix", .code = EACCES});
  };
  const fs::path png = TemporaryMediaWorld::write(world.desktop() / "a.png", "png");
  // True means the payload was recognised and used up, not that it was stored: the copy fails with
  // EACCES and nothing is announced.
  EXPECT_TRUE(stager().performDrop({.uriList = uri(png)}));
  EXPECT_TRUE(stager().stageClipboardMedia({.uriList = uri(png)}));
  EXPECT_TRUE(posted.empty());
}

TEST_F(CaptureStagingTest, TextIsAppendedUnchangedAndEmptyTextRefused) {
  EXPECT_TRUE(stager().performDrop({.text = "  two\nlines "}));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].name, appendInputNotification);
  // Leading and trailing blanks and the line break arrive as they were dropped.
  EXPECT_EQ(text(posted[0], "text"), "  two\nlines ");
  // Text that is present but empty counts as no text, so the drop is refused. The clipboard call
  // refuses text of any length, since it handles media alone.
  EXPECT_FALSE(stager().performDrop({.text = ""}));
  EXPECT_FALSE(stager().stageClipboardMedia({.text = "only text"}));
  EXPECT_EQ(posted.size(), 1U);
}

TEST_F(CaptureStagingTest, ImagesAreStagedAsPNG) {
  const std::string tiff = testing::imageBytes(3, 2, "tiff");
  ASSERT_FALSE(tiff.empty());
  EXPECT_TRUE(stager().stageClipboardMedia({.tiff = tiff}));
  ASSERT_EQ(posted.size(), 1U);
  const std::string name = text(posted[0], "relativePath");
  EXPECT_TRUE(name.ends_with(".png"));
  // The input was TIFF, so the staged bytes must be a converted picture and not the input under a
  // new name.
  EXPECT_TRUE(isDecodableImage(TemporaryMediaWorld::read(staging() / name)));

  // A failed PNG write falls through to the TIFF.
  int writes = 0;
  // The first write reports a full disk; later ones go to the real free function of the same name,
  // not back into this port.
  ports.stageImageData = [&writes](std::string_view png) -> MediaResult<StagedMedia> {
    if (++writes == 1) return kf::unexpected(MediaStorageError{.domain = "posix", .code = ENOSPC});
    return stageImageData(png);
  };
  EXPECT_TRUE(stager().performDrop({.png = "png", .tiff = tiff}));
  // One write for the PNG that failed and one for the TIFF converted to PNG. Only the second
  // announces anything, which adds one to the notification already there.
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(posted.size(), 2U);

  // Undecodable TIFF: the clipboard refuses, the drop goes on to the text.
  EXPECT_FALSE(stager().stageClipboardMedia({.tiff = "not an image"}));
  EXPECT_TRUE(stager().performDrop({.tiff = "not an image", .text = "caption"}));
  EXPECT_EQ(posted.back().name, appendInputNotification);
}

TEST(URIList, ReadsLocalFilesOnly) {
  const std::string list =
      "# a comment\r\nfile:///tmp/a%20b.png\r\nhttps://example.com/x.png\nfile://elsewhere/c.png\n"
      "file://localhost/tmp/d.mov\nnot a uri\n\nfile:///tmp/e.gif";
  // Percent escapes are decoded ("a%20b" becomes "a b") and "localhost" counts as this machine.
  // The comment, the https address, the other host, the malformed line and the blank one are
  // dropped. Both CRLF and LF end a line, and the last needs no ending.
  const std::vector<fs::path> expected = {"/tmp/a b.png", "/tmp/d.mov", "/tmp/e.gif"};
  EXPECT_EQ(fileURIsOfURIList(list), expected);
  EXPECT_TRUE(fileURIsOfURIList("").empty());
}

TEST(StagingSweep, RemovesOnlyDayOldEntries) {
  TemporaryMediaWorld world;
  const fs::path folder = mediaStagingDirectoryURL(world.vault());
  const fs::path old = TemporaryMediaWorld::write(folder / "old.png", "x");
  const fs::path fresh = TemporaryMediaWorld::write(folder / "fresh.png", "x");
  const kf::Date now = kf::Date::now();
  // The first entry is the access time, left alone by UTIME_OMIT; the second sets the modification
  // time 25 hours back, one hour past the day.
  const timespec times[2] = {
      {.tv_sec = 0, .tv_nsec = UTIME_OMIT},
      {.tv_sec = static_cast<time_t>(::time(nullptr) - 25 * 3600), .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  // The result is the number of entries removed: the old file counts, the fresh one does not.
  EXPECT_EQ(sweepStaleStagedMedia(world.vault(), now), 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace
}  // namespace kestrow::media::capture
