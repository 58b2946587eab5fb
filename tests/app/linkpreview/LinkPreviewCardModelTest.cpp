/*
 * Checks the card's decisions apart from any widget: host labels, the accessibility text, whether
 * a video plays in place, what a tap does and which face a cache entry gives. These tests pass
 * plain values in and compare the result. The picture tests use real files in a temporary folder
 * and a decoder that counts its calls, which tells a cached answer from a fresh decode. The
 * fixture installs that decoder before the first lookup and uninstalls it before it is destroyed.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/linkpreview/LinkPreviewCardModel.h"
#include "app/media/MediaImageCache.h"

namespace kestrow::linkpreview {
namespace {

namespace fs = std::filesystem;

vault::LinkPreviewData page(std::optional<kf::Text> title, std::optional<kf::Text> host,
                            bool isVideo = false, std::optional<kf::Text> video = std::nullopt) {
  return {.url = u"https://a.org/p",
          .title = std::move(title),
          .hostname = std::move(host),
          .isVideo = isVideo,
          .remoteVideoURL = std::move(video)};
}

TEST(LinkPreviewCardModel, hostLabelsFollowTheAddress) {
  struct Case {
    std::string url;
    std::string compact;
    std::string placeholder;
  };
  const Case cases[] = {
      {"https://WWW.Example.COM/x", "example.com", "WWW.Example.COM"},
      {"https://news.Site.org", "news.site.org", "news.Site.org"},
      {"https://www.", "", "www."},
      {"mailto:someone@a.org", "mailto:someone@a.org", "mailto:someone@a.org"},
      {"not a url", "not a url", "not a url"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compactHostLabel(c.url), c.compact) << c.url;
    EXPECT_EQ(placeholderHostText(c.url), c.placeholder) << c.url;
  }
}

TEST(LinkPreviewCardModel, theAccessibilityLabelNamesWhatIsKnown) {
  const std::string url = "https://a.org/p";
  EXPECT_EQ(cardAccessibilityLabel(page(u"T", u"h", true), url), "Link: T, h, video");
  EXPECT_EQ(cardAccessibilityLabel(page(u"T", u"h"), url), "Link: T, h");
  EXPECT_EQ(cardAccessibilityLabel(page(std::nullopt, std::nullopt, true), url), "Link: video");
  // The address stands in only when title, host and video are all absent; one known part is enough
  // to leave it out.
  EXPECT_EQ(cardAccessibilityLabel(page(std::nullopt, std::nullopt), url),
            "Link: https://a.org/p");
  EXPECT_EQ(cardAccessibilityLabel(page(std::nullopt, u"h"), url), "Link: h");
}

TEST(LinkPreviewCardModel, onlyAnHttpsVideoOnAPublicHostPlaysInPlace) {
  const std::set<std::string> none;
  struct Case {
    bool isVideo;
    std::optional<kf::Text> video;
    bool plays;
  };
  // The scheme compares without regard to case, and the host must be present and public. A good
  // address still does not play when the page is not marked as a video.
  const Case cases[] = {
      {true, u"https://cdn.a.org/v.mp4", true},
      {true, u"HTTPS://cdn.a.org/v.mp4", true},
      {false, u"https://cdn.a.org/v.mp4", false},
      {true, std::nullopt, false},
      {true, u"http://cdn.a.org/v.mp4", false},
      {true, u"https://127.0.0.1/v.mp4", false},
      {true, u"https://localhost/v.mp4", false},
      {true, u"https://printer.local/v.mp4", false},
      {true, u"https:///v.mp4", false},
      {true, u"::not a url", false},
  };
  for (const Case& c : cases) {
    const auto data = page(u"T", u"h", c.isVideo, c.video);
    EXPECT_EQ(inlinePlayableURL(data, none).has_value(), c.plays)
        << kf::toUtf8(c.video.value_or(u"(none)"));
  }
  const auto data = page(u"T", u"h", true, u"https://cdn.a.org/v.mp4");
  EXPECT_EQ(inlinePlayableURL(data, {"https://cdn.a.org/v.mp4"}), std::nullopt)
      << "a video that failed in this card is not tried again";
}

TEST(LinkPreviewCardModel, aTapCopiesPlaysOpensOrDoesNothing) {
  using Kind = LinkTap::Kind;
  const std::string url = "https://a.org/p";
  const auto video = page(u"T", u"h", true, u"https://cdn.a.org/v.mp4");
  const auto plain = page(u"T", u"h");
  const std::set<std::string> none;
  // Copying wins over playing: the same video plays once the flag is off, as the next expectation
  // shows.
  EXPECT_EQ(linkTapOutcome(url, true, &video, false, none), (LinkTap{Kind::copy, url}));
  EXPECT_EQ(linkTapOutcome(url, false, &video, false, none),
            (LinkTap{Kind::play, "https://cdn.a.org/v.mp4"}));
  EXPECT_EQ(linkTapOutcome(url, false, &video, true, none), (LinkTap{Kind::open, url}))
      << "a second click while it plays opens the page";
  EXPECT_EQ(linkTapOutcome(url, false, &video, false, {"https://cdn.a.org/v.mp4"}),
            (LinkTap{Kind::open, url}));
  EXPECT_EQ(linkTapOutcome(url, false, &plain, false, none), (LinkTap{Kind::open, url}));
  EXPECT_EQ(linkTapOutcome(url, false, nullptr, false, none), (LinkTap{Kind::open, url}));
  for (const std::string_view other : {"mailto:a@b.org", "TEL:+1555", "HTTP://a.org"}) {
    EXPECT_EQ(linkTapOutcome(other, false, nullptr, false, none).kind, Kind::open) << other;
  }
  // A refused scheme blocks opening only; copying the same address stays allowed.
  for (const std::string_view refused : {"ftp://a.org/f", "javascript:alert(1)", "file:///etc/passwd",
                                    "no scheme"}) {
    EXPECT_EQ(linkTapOutcome(refused, false, nullptr, false, none).kind, Kind::nothing)
        << refused;
    EXPECT_EQ(linkTapOutcome(refused, true, nullptr, false, none).kind, Kind::copy) << refused;
  }
}

TEST(LinkPreviewCardModel, theCardFaceFollowsTheCacheEntry) {
  // One map is changed in place, so the expectations differ by the entry's state alone. A page
  // still loading looks the same as one not yet asked for.
  std::map<std::string, LinkPreviewCacheEntry> entries;
  const std::string url = "https://a.org/p";
  EXPECT_EQ(linkCardContent(entries, url).face, LinkCardContent::Face::placeholder);
  entries[url] = {LinkPreviewCacheEntry::Loading{}};
  EXPECT_EQ(linkCardContent(entries, url).face, LinkCardContent::Face::placeholder);
  entries[url] = {LinkPreviewCacheEntry::Failed{}};
  EXPECT_EQ(linkCardContent(entries, url).face, LinkCardContent::Face::unavailable);
  entries[url] = {LinkPreviewCacheEntry::Ready{page(u"T", u"h")}};
  const auto ready = linkCardContent(entries, url);
  EXPECT_EQ(ready.face, LinkCardContent::Face::ready);
  ASSERT_NE(ready.data, nullptr);
  EXPECT_EQ(ready.data->title, kf::Text(u"T"));
  EXPECT_EQ(linkCardContent(entries, "https://a.org/q").face, LinkCardContent::Face::placeholder);
}

// The side carries the number read from the file, so a test can tell which contents were decoded.
class SizedPicture final : public media::MediaPicture {
 public:
  explicit SizedPicture(double side) : side_(side) {}
  [[nodiscard]] media::PictureSize naturalSize() const override { return {side_, side_}; }

 private:
  double side_;
};

// Decodes a file holding one number into a square picture of that side; anything else fails.
class CountingDecoder final : public media::MediaImageDecoder {
 public:
  std::shared_ptr<const media::MediaPicture> decode(const fs::path& path) const override {
    // Counted before the file is read, so failed decodes count too.
    ++decodes;
    std::ifstream in(path);
    double side = 0;
    if (!(in >> side)) return nullptr;
    return std::make_shared<SizedPicture>(side);
  }
  mutable int decodes = 0;
};

class LinkPreviewImagesTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder.
  LinkPreviewImagesTest()
      : folder(fs::temp_directory_path() / ("kestrow-card-images-" + std::to_string(::getpid()))) {
    fs::create_directories(folder);
    media::installMediaImageDecoder(&decoder);
  }
  ~LinkPreviewImagesTest() override {
    media::installMediaImageDecoder(nullptr);
    // The overload with an error code is needed because an exception leaving a destructor would
    // end the test program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << text;
  }

  fs::path folder;
  CountingDecoder decoder;
  LinkPreviewImages images;
};

const kf::Text thumbName = u"0123456789abcdef-thumb.bin";

TEST_F(LinkPreviewImagesTest, aFileIsDecodedOncePerModificationTime) {
  write(kf::toUtf8(thumbName), "40");
  const auto first = images.image(folder, thumbName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->naturalSize().width, 40);
  // Equal pointers show that the cached picture itself comes back, not an equal one decoded again.
  EXPECT_EQ(images.image(folder, thumbName), first);
  EXPECT_EQ(decoder.decodes, 1);

  write(kf::toUtf8(thumbName), "60");
  // Two quick writes can carry the same timestamp; moving the time five seconds ahead makes the
  // change certain to be seen.
  fs::last_write_time(folder / kf::toUtf8(thumbName),
                      fs::last_write_time(folder / kf::toUtf8(thumbName)) + std::chrono::seconds(5));
  const auto changed = images.image(folder, thumbName);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->naturalSize().width, 60);
  EXPECT_EQ(decoder.decodes, 2);

  fs::remove(folder / kf::toUtf8(thumbName));
  EXPECT_EQ(images.image(folder, thumbName), nullptr) << "a pruned file is no image";
}

TEST_F(LinkPreviewImagesTest, missingUnsafeOversizedAndUndecodableFilesGiveNoImage) {
  write("0123456789abcdef-icon.bin", "garbage");
  EXPECT_EQ(images.image(folder, u"0123456789abcdef-icon.bin"), nullptr);
  EXPECT_EQ(images.image(folder, u"0123456789abcdef-icon.bin"), nullptr);
  EXPECT_EQ(decoder.decodes, 1) << "a failed decode is remembered for the same file";

  // This puts a real file beside the folder, so the null for "../outside" comes from refusing the
  // name, not from a missing file.
  write("../outside", "10");
  for (const kf::Text& name : {kf::Text(u"../outside"), kf::Text(u"photo.png"), kf::Text()}) {
    EXPECT_EQ(images.image(folder, name), nullptr) << kf::toUtf8(name);
  }
  EXPECT_EQ(images.image(folder, std::nullopt), nullptr);
  EXPECT_EQ(images.image(std::nullopt, thumbName), nullptr);

  // Two digits and 10485760 spaces make 10485762 bytes, two over 10 MiB. The decoder would read
  // this as 10, so the unchanged count shows that the size is checked before decoding.
  write(kf::toUtf8(thumbName), "10" + std::string(10485760, ' '));
  EXPECT_EQ(images.image(folder, thumbName), nullptr) << "beyond the folder's file limit";
  EXPECT_EQ(decoder.decodes, 1);
}

}  // namespace
}  // namespace kestrow::linkpreview
