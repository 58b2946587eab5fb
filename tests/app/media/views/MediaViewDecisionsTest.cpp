/*
 * Covers the decisions behind the media views without building any widget: what a broken reference
 * is called, what compact rows show, whether a video plays, and how remote videos are fetched and
 * kept. Most tests pass plain values in and compare the returned value with a table. The video
 * decisions need a vault on disk, which a fixture makes and removes. The remote fetches run on the
 * GLib main loop against a fake client that records each request.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/media/views/BrokenMediaDisposition.h"
#include "app/media/views/CompactRows.h"
#include "app/media/views/RemoteVideoFiles.h"
#include "app/media/views/VideoItemModel.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"

namespace kestrow::media::views {
namespace {

using Kind = BrokenMediaDisposition::Kind;

document::ItemPtr item(kf::Text text, markup::ItemType type = markup::ItemType::media,
                       int64_t line = 0, int64_t indent = 0) {
  formatting::InlineContent content;
  content.rawText = text;
  return document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(line + 7)},
                                   .type = type,
                                   .content = std::move(content),
                                   .range = document::SourceRange::wholeLine(line),
                                   .indentLevel = indent});
}

// getenv returns null for an unset variable, and a std::string must not be built from null.
std::string home() { return std::getenv("HOME") ? std::getenv("HOME") : ""; }

TEST(BrokenMediaDisposition, tellsImportableUnsupportedAndMissingReferencesApart) {
  struct Case {
    std::string reference;
    BrokenMediaDisposition expected;
    std::string text;
  };
  // Absolute paths, file URLs and paths under ~ get a source path, and their extension then
  // decides, ignoring case, between importable and unsupported. Relative names, paths in the media
  // folder and web addresses compare equal to a default-made disposition, which reads as simply
  // missing. The ext field is filled only for an unsupported type that has an extension.
  const std::vector<Case> cases = {
      {"/x/Pic.JPG",
       {.kind = Kind::importable, .sourcePath = "/x/Pic.JPG"},
       "Can't find this media: it's outside your vault"},
      {"file:///x/v.MOV",
       {.kind = Kind::importable, .sourcePath = "/x/v.MOV"},
       "Can't find this media: it's outside your vault"},
      {"~/d.pdf",
       {.kind = Kind::unsupportedType, .sourcePath = home() + "/d.pdf", .ext = "pdf"},
       "Unsupported media type (.pdf). Only images and videos can be imported."},
      {"/x/noext",
       {.kind = Kind::unsupportedType, .sourcePath = "/x/noext"},
       "Unsupported media type. Only images and videos can be imported."},
      {"/x/a.mp3",
       {.kind = Kind::unsupportedType, .sourcePath = "/x/a.mp3", .ext = "mp3"},
       "Unsupported media type (.mp3). Only images and videos can be imported."},
      {"a.png", {}, "Can't find this media"},
      {"kestrow-media/a.png", {}, "Can't find this media"},
      {"kestrow-media//tmp/a.png", {}, "Can't find this media"},
      {"https://x.org/a.png", {}, "Can't find this media"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto disposition = BrokenMediaDisposition::classify(c.reference);
    EXPECT_EQ(disposition, c.expected);
    EXPECT_EQ(disposition.cardText(), c.text);
  }
  // An importable file is still announced as missing; only the unsupported kind changes the
  // wording.
  EXPECT_EQ(BrokenMediaDisposition::classify("/x/Pic.JPG").accessibilityLabel("/x/Pic.JPG"),
            "Missing media: /x/Pic.JPG");
  EXPECT_EQ(BrokenMediaDisposition::classify("/x/a.mp3").accessibilityLabel("/x/a.mp3"),
            "Unsupported media: /x/a.mp3");
}

TEST(BrokenMediaDisposition, readsTheItemWithoutQuotesAndPostsItsOneBasedLine) {
  // The spaces outside the quotes and the quotes themselves must both go, or the path would not
  // start with a slash and would not classify as importable.
  const auto quoted = item(u"  '/x/b.png' ");
  EXPECT_EQ(brokenMediaReference(*quoted), "/x/b.png");
  EXPECT_EQ(BrokenMediaDisposition::classify(brokenMediaReference(*quoted)).kind, Kind::importable);
  const auto shown = item(u"raw.png");
  // Once display content is set it wins over the raw text, and its quotes are removed in the same
  // way.
  shown->setDisplayContent(u"\"/y/shown.mov\"");
  EXPECT_EQ(brokenMediaReference(*shown), "/y/shown.mov");

  const auto first = item(u"/x/b.png", markup::ItemType::media, 0, 2);
  const auto info = brokenMediaImportUserInfo(*first, "/x/b.png", "Notes/A.kestrow");
  EXPECT_EQ(info.at("line"), kf::PlistValue(int64_t{1}));
  EXPECT_EQ(info.at("indentLevel"), kf::PlistValue(int64_t{2}));
  EXPECT_EQ(info.at("sourcePath"), kf::PlistValue("/x/b.png"));
  EXPECT_EQ(info.at("vaultPath"), kf::PlistValue("Notes/A.kestrow"));
  EXPECT_EQ(info.at("nodeID"), kf::PlistValue(int64_t{7}));
}

TEST(CompactRows, mediaAndDirectiveRowsNameTheirItems) {
  EXPECT_EQ(compactMediaRowValues("trips/photo.png"),
            (CompactMediaRowValues{.icon = "photo", .label = "photo.png"}));
  EXPECT_EQ(compactMediaRowValues("https://x.org/v.mp4").icon, "film");
  // An empty name gives way to the fallback label.
  EXPECT_EQ(compactMediaRowValues("").label, "image");
  // With a trailing slash the last part of the path is empty, so the label is the name before the
  // slash.
  EXPECT_EQ(compactMediaRowValues("clips/").label, "clips");

  const auto removal = item(u"old line", markup::ItemType::removal);
  EXPECT_EQ(compactDirectiveText(*removal, markup::PrefixMapping(
                                               markup::PrefixMapping::Entries{{u"removal", u"-"}})),
            u"- old line");
  // Without a prefix for removals the separating space stays in front of the text.
  EXPECT_EQ(compactDirectiveText(*removal, markup::PrefixMapping()), u" old line");
}

TEST(CompactRows, metadataChipsFollowTheirKeys) {
  using ChipKind = CompactChip::Kind;
  using themes::ThemeColorField;
  {
    // Eight tags show as 6 pills with 2 counted as hidden. Aliases have a lower limit of 4, so
    // five of them hide 1.
    const auto row = compactMetadataRowValues(u"tags=a,b,c,d,e,f,g,h");
    // ASSERT rather than EXPECT, because the lines after it index into the chips and must not run
    // on an empty list.
    ASSERT_EQ(row.chips.size(), 1U);
    EXPECT_EQ(row.chips[0].kind, ChipKind::tags);
    EXPECT_EQ(row.chips[0].pills.size(), 6U);
    EXPECT_EQ(row.chips[0].hiddenPills, 2);
  }
  {
    const auto row = compactMetadataRowValues(u"aliases=a,b,c,d,e");
    ASSERT_EQ(row.chips.size(), 1U);
    EXPECT_EQ(row.chips[0].pills.size(), 4U);
    EXPECT_EQ(row.chips[0].hiddenPills, 1);
  }
  {
    // Semicolons separate the pairs. Three become chips and the other two are only counted.
    const auto row = compactMetadataRowValues(u"a=1; b=2; c=3; d=4; e=5");
    ASSERT_EQ(row.chips.size(), 3U);
    EXPECT_EQ(row.chips[0].key, u"a");
    EXPECT_EQ(row.chips[0].text, u"a: 1");
    EXPECT_EQ(row.chips[0].symbol, "info.circle");
    EXPECT_EQ(row.hiddenPairs, 2);
  }
  struct Case {
    kf::Text line;
    std::optional<CompactChip> chip;
  };
  // Keys match without regard to case, but the chip keeps the key as written, as with
  // Priority=low. A known key with an unknown value, such as priority=urgent or archived=no, falls
  // back to the generic chip that shows key and value. An empty value gives no chip at all. A
  // source gets a link only when its value is a web address.
  const std::vector<Case> cases = {
      {u"priority=high", CompactChip{.kind = ChipKind::priority,
                                     .key = u"priority",
                                     .symbol = "flag.fill",
                                     .symbolColor = ThemeColorField::highlight,
                                     .text = u"P1"}},
      {u"Priority=low", CompactChip{.kind = ChipKind::priority,
                                    .key = u"Priority",
                                    .symbol = "flag.fill",
                                    .symbolColor = ThemeColorField::tertiary,
                                    .text = u"P3"}},
      {u"priority=urgent", CompactChip{.kind = ChipKind::generic,
                                       .key = u"priority",
                                       .symbol = "info.circle",
                                       .symbolColor = ThemeColorField::tertiary,
                                       .text = u"priority: urgent"}},
      {u"archived=yes", CompactChip{.kind = ChipKind::archived,
                                    .key = u"archived",
                                    .symbol = "archivebox.fill",
                                    .text = u"Archived"}},
      {u"archived=no", CompactChip{.kind = ChipKind::generic,
                                   .key = u"archived",
                                   .symbol = "info.circle",
                                   .symbolColor = ThemeColorField::tertiary,
                                   .text = u"archived: no"}},
      {u"status=done", CompactChip{.kind = ChipKind::status,
                                   .key = u"status",
                                   .symbol = "circle.fill",
                                   .symbolColor = ThemeColorField::completionSuccess,
                                   .smallSymbol = true,
                                   .text = u"done"}},
      {u"status=", std::nullopt},
      {u"due=someday soon",
       CompactChip{
           .kind = ChipKind::due, .key = u"due", .symbol = "calendar", .text = u"someday soon"}},
      {u"source=https://x.org", CompactChip{.kind = ChipKind::source,
                                            .key = u"source",
                                            .symbol = "link",
                                            .text = u"https://x.org",
                                            .link = "https://x.org"}},
      {u"source=book",
       CompactChip{.kind = ChipKind::source, .key = u"source", .symbol = "link", .text = u"book"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    const auto row = compactMetadataRowValues(c.line);
    if (!c.chip) {
      EXPECT_TRUE(row.chips.empty());
      // Moves on before the comparison below, which dereferences the expected chip and needs one
      // to be there.
      continue;
    }
    ASSERT_EQ(row.chips.size(), 1U);
    EXPECT_EQ(row.chips[0], *c.chip);
  }
  // Text without a key and value pair is kept whole as freeform.
  EXPECT_EQ(compactMetadataRowValues(u"just a thought").freeform, u"just a thought");
  EXPECT_EQ(compactMetadataRowValues(u""), CompactMetadataRowValues{});
}

class VideoDecisionsTest : public ::testing::Test {
 protected:
  // The process ID in the folder name keeps test programs running side by side out of each other's
  // vault. The media folder must be made before the file, since an ofstream creates no
  // directories. The temporary stream closes at the end of its statement, so the clip is on disk
  // before a test starts.
  VideoDecisionsTest()
      : vault_(std::filesystem::temp_directory_path() /
               ("kestrow-video-views-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(vault_ / "kestrow-media");
    std::ofstream(vault_ / "kestrow-media" / "clip.webm") << "not really a video";
  }
  ~VideoDecisionsTest() override { std::filesystem::remove_all(vault_); }

  std::filesystem::path vault_;
};

TEST_F(VideoDecisionsTest, theBodyIsThePlaceholderTheFailureOrThePlayer) {
  using Body = VideoBody::Kind;
  const auto clip = vault_ / "kestrow-media" / "clip.webm";
  // The two flags say whether remote media is allowed and whether playback has already failed. A
  // bare file name is looked up in the vault's media folder, and the full path to the same clip
  // works as well.
  EXPECT_EQ(videoBody("clip.webm", vault_, true, false),
            (VideoBody{.kind = Body::player,
                       .target = VideoPlayTarget{.kind = VideoPlayTarget::Kind::localFile,
                                                 .file = clip}}));
  EXPECT_EQ(videoBody(clip.string(), vault_, true, false).kind, Body::player);
  // The clip exists here, so the earlier failure alone is enough to rule out the player.
  EXPECT_EQ(videoBody("clip.webm", vault_, true, true).kind, Body::failure);
  EXPECT_EQ(videoBody("gone.webm", vault_, true, false).kind, Body::failure);
  // A scheme in capitals is no web address: a local name, and no such file.
  EXPECT_EQ(videoBody("HTTPS://x.org/v.mp4", vault_, false, false).kind, Body::failure);
  // Remote media off: the placeholder, whatever failed before.
  EXPECT_EQ(videoBody("https://x.org/v.mp4", vault_, false, false).kind, Body::remotePlaceholder);
  EXPECT_EQ(videoBody("https://x.org/v.mp4", vault_, false, true).kind, Body::remotePlaceholder);
  EXPECT_EQ(videoBody("https://x.org/v.mp4", vault_, true, false),
            (VideoBody{.kind = Body::player,
                       .target = VideoPlayTarget{.kind = VideoPlayTarget::Kind::remote,
                                                 .url = "https://x.org/v.mp4"}}));
  // With remote media allowed the earlier failure counts again, unlike in the placeholder case
  // above.
  EXPECT_EQ(videoBody("https://x.org/v.mp4", vault_, true, true).kind, Body::failure);
  // The bracket opens an address in the host part and never closes, so the URL cannot be parsed
  // and there is nothing to play.
  EXPECT_EQ(videoBody("https://[bad/v.mp4", vault_, true, false).kind, Body::failure);
}

TEST_F(VideoDecisionsTest, aCopyIsTheItemsCopyTextOrItsAddressForTheImageFormat) {
  const auto clip = item(u"clip.webm");
  const std::string fileURL = "file://" + (vault_ / "kestrow-media" / "clip.webm").string();
  // In markdown both the image and the url format give the bare file address of the clip in the
  // vault, not the name written in the item.
  EXPECT_EQ(videoCopyText(*clip, "markdown", "image", vault_), fileURL);
  EXPECT_EQ(videoCopyText(*clip, "markdown", "url", vault_), fileURL);
  EXPECT_EQ(videoCopyText(*clip, "kestrow", "matchDocument", vault_), "@ clip.webm");
  // Unknown formats count as markdown and matchDocument.
  EXPECT_EQ(videoCopyText(*clip, "nonsense", "nonsense", vault_),
            videoCopyText(*clip, "markdown", "matchDocument", vault_));
  EXPECT_EQ(videoCopyText(*item(u"https://x.org/v.mp4"), "markdown", "image", vault_),
            "https://x.org/v.mp4");
}

// Only the first call to fire returns true, so several failure signals for one load lead to a
// single reaction; fired stays true from then on.
TEST(LoadFailureLatch, actsOnTheFirstSignalOnly) {
  LoadFailureLatch latch;
  EXPECT_FALSE(latch.fired());
  EXPECT_TRUE(latch.fire());
  EXPECT_FALSE(latch.fire());
  EXPECT_TRUE(latch.fired());
}

// Writes the body to the request's file as the real client does; a 404 for unknown addresses.
class FileHttpClient final : public net::HttpClient {
 public:
  kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
    // Recorded before any check, so failed requests count in asked too. It is a copy, because the
    // request is still needed below.
    asked.push_back(request);
    if (request.url != "https://x.org/v.webm") {
      co_return kf::unexpected(net::HttpError{
          .kind = net::HttpErrorKind::badStatus, .description = "HTTP 404", .status = 404});
    }
    if (!request.bodyFile ||
        !kf::writeFileAtomically(*request.bodyFile, "video bytes", kf::ExistingFile::keep)) {
      co_return kf::unexpected(net::HttpError{.description = "no file"});
    }
    // The byte count of 11 is the length of "video bytes" and has to follow if that text changes.
    co_return net::HttpResponse{.status = 200, .finalURL = request.url, .byteCount = 11};
  }
  std::vector<net::HttpRequest> asked;
};

// Runs one fetch to its end on the main loop. The outer optional says whether the fetch has
// finished and the inner one holds its answer, so a fetch that ends without a file still stops the
// loop.
std::optional<std::filesystem::path> runFetch(RemoteVideoFiles& files, const std::string& url) {
  std::optional<std::optional<std::filesystem::path>> result;
  // The coroutine refers to locals of this function. That holds because the loop below does not
  // let the function return before the result is set.
  kf::spawnMain([&]() -> kf::Task<void> { result = co_await files.fetch(url); });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  return *result;
}

TEST(RemoteVideoFiles, fetchesAnAddressOnceIntoAPrivateFolder) {
  // The client is declared before the inner block because the cache keeps a pointer to it and has
  // to go first. The folder path is out here too, so that it can still be checked once the cache
  // is gone.
  FileHttpClient client;
  std::filesystem::path folder;
  {
    RemoteVideoFiles files;
    EXPECT_EQ(runFetch(files, "https://x.org/v.webm"), std::nullopt) << "no client, no fetch";
    // The same address that just gave nothing succeeds once a client is set, so the first attempt
    // must not be remembered as a failure.
    files.setClient(&client);
    const auto file = runFetch(files, "https://x.org/v.webm");
    ASSERT_TRUE(file);
    folder = files.folder();
    EXPECT_EQ(file->parent_path(), folder);
    EXPECT_EQ(file->extension(), ".webm");
    EXPECT_EQ(kf::readFile(*file).value_or(""), "video bytes");
    // Masks out the permission bits for other users; none of read, write or enter may be left.
    EXPECT_EQ((std::filesystem::status(folder).permissions() & std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    ASSERT_EQ(client.asked.size(), 1U);
    EXPECT_EQ(client.asked[0].maxBytes, RemoteVideoFiles::maxBytes);
    EXPECT_EQ(client.asked[0].overLimit, net::OverLimit::fail);
    // Both checks must be present before one of them is called on the next line, where the name of
    // the local machine has to be refused.
    EXPECT_TRUE(client.asked[0].policy.admitsHost && client.asked[0].policy.admitsAddress);
    EXPECT_FALSE(client.asked[0].policy.admitsHost("localhost"));

    EXPECT_EQ(runFetch(files, "https://x.org/v.webm"), file);
    EXPECT_EQ(files.cachedFile("https://x.org/v.webm"), file);
    EXPECT_EQ(client.asked.size(), 1U) << "the second play reuses the file";

    EXPECT_EQ(runFetch(files, "https://x.org/gone.webm"), std::nullopt);
    EXPECT_EQ(files.cachedFile("https://x.org/gone.webm"), std::nullopt);
    // The folder still holds the one file from the first fetch, so neither a partial nor an empty
    // file stays behind for the 404.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "a failed fetch leaves nothing behind";
  }
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder goes with the cache";
}

}  // namespace
}  // namespace kestrow::media::views
