/*
 * Feeds file, raw-data and reserve requests to a media insertion dispatcher and checks the reply
 * recorded by the bridge, the files left in a temporary vault and the count of saved callbacks.
 * Most tests call handle directly; one sends messages through the stream to pin down when reading
 * starts and when the dispatcher is released. The fixture's callbacks read editable and naming at
 * the moment they are called, so a test may change either after the dispatcher is built. The live
 * gateway writes into the vault's media folder, while the staging gateway writes into a subfolder
 * and announces what it put there.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/MediaInsertionDispatcher.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "platform/base/Base64.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::editor {
namespace {

namespace fs = std::filesystem;
using Kind = MediaInsertionRequestPayload::Kind;
using media::testing::isGeneratedName;
using Reply = testing::RecordingBridge::Reply;

// Cuts off the folder and the last extension, so "first.jpg" gives "first". Generated names are
// tested in this form because the extension comes from the file's type and is no part of the
// generated name.
std::string baseOf(const std::string& name) { return fs::path(name).stem().string(); }

class MediaInsertionDispatcherTest : public ::testing::Test {
 protected:
  // A dispatcher over the live gateway of the temporary vault, fed through `sender`.
  std::shared_ptr<MediaInsertionDispatcher> make(std::shared_ptr<MediaStorageGateway> gateway) {
    // Each call makes a new stream. emplace destroys the sender kept before, so a dispatcher from
    // an earlier call gets nothing more from this fixture.
    auto [stream, streamSender] = kf::makeStream<InboundMessage>();
    sender.emplace(std::move(streamSender));
    return MediaInsertionDispatcher::create(
        bridge, std::move(stream), std::move(gateway), [this] { return editable; },
        [this] { ++savedCount; });
  }
  std::shared_ptr<LiveMediaStorageGateway> live() {
    return std::make_shared<LiveMediaStorageGateway>([this] { return world.vault(); },
                                                     [this] { return naming; });
  }
  static MediaInsertionRequestPayload files(std::vector<std::string> urls,
                                            std::optional<std::vector<std::string>> names = {}) {
    return {.requestId = "r1",
            .kind = Kind::fileURLs,
            .fileURLs = std::move(urls),
            .names = std::move(names)};
  }
  static MediaInsertionRequestPayload raw(std::vector<MediaInsertionRawItemPayload> items,
                                          std::optional<std::vector<std::string>> names = {}) {
    return {.requestId = "r2",
            .kind = Kind::rawData,
            .rawItems = std::move(items),
            .names = std::move(names)};
  }
  // An absent result and a result without a list both come back as an empty vector. A test that
  // must tell them apart has to look at result itself. A reply index that does not exist throws
  // through at().
  std::vector<std::string> references(std::size_t reply = 0) const {
    const auto& result = bridge->replies.at(reply).result;
    return result && result->references ? *result->references : std::vector<std::string>{};
  }

  // Members are destroyed in reverse order of declaration, so the clock outlives the sender, the
  // bridge and the temporary vault declared below it.
  kf::FakeMainLoopClock clock;
  media::testing::TemporaryMediaWorld world;
  std::shared_ptr<testing::RecordingBridge> bridge = std::make_shared<testing::RecordingBridge>();
  std::optional<kf::StreamSender<InboundMessage>> sender;
  bool editable = true;
  int savedCount = 0;
  media::OriginalMediaNames naming = media::OriginalMediaNames::off;
};

TEST_F(MediaInsertionDispatcherTest, storesOnlyTheSupportedReadableFilesAndNamesThemInTheReply) {
  const fs::path song = world.write(world.desktop() / "song.mp3", "audio");
  const fs::path photo = world.write(world.desktop() / "My Photo.PNG", "image");
  kf::LogCapture logs;
  auto dispatcher = make(live());
  // Set after the gateway was built on purpose: the gateway asks for the mode through its
  // callback, and the stored "My Photo.png" shows that it sees the later value.
  naming = media::OriginalMediaNames::on;
  // One of the five is stored. The second is accepted in spite of its leading blank and its
  // backslash before the space. song.mp3 exists but is not a type taken here, and it is dropped
  // without a log entry, as are the web address and the relative name. missing.png has a supported
  // type, so it gets as far as the copy and fails there.
  dispatcher->handle(files(
      {"file://" + song.string(), " " + world.desktop().string() + "/My\\ Photo.PNG",
       (world.desktop() / "missing.png").string(), "https://example.org/a.png", "relative.png"}));

  ASSERT_EQ(bridge->replies.size(), 1u);
  EXPECT_EQ(bridge->replies[0].requestId, "r1");
  // The base name keeps its case and its blank, but the extension is lowered: "My Photo.PNG" is
  // stored as "My Photo.png".
  EXPECT_EQ(references(), std::vector<std::string>{"My Photo.png"});
  EXPECT_EQ(world.read(world.vaultMedia() / "My Photo.png"), "image");
  EXPECT_EQ(savedCount, 1);
  EXPECT_EQ(world.names(world.vaultMedia()), std::set<std::string>{"My Photo.png"});
  ASSERT_EQ(logs.entries().size(), 1u) << "only the unreadable supported file is a failure";
  // The message names the file without its folder.
  EXPECT_TRUE(logs.entries()[0].message.starts_with("copyMedia failed for missing.png: "))
      << logs.entries()[0].message;
  EXPECT_EQ(logs.entries()[0].category, "MediaInsertionDispatcher");
  (void)photo;
}

TEST_F(MediaInsertionDispatcherTest, preferredNamesGoToTheFilesByPosition) {
  const fs::path a = world.write(world.desktop() / "a.jpg", "a");
  const fs::path b = world.write(world.desktop() / "b.JPG", "b");
  // One preferred name is given for two files. The first file takes "first"; the second has no
  // name at its position and falls back to the naming mode, which gives "b.jpg" when on and a
  // generated name when off.
  struct Case {
    media::OriginalMediaNames naming;
    bool secondIsOwnName;
  };
  for (const Case c :
       {Case{media::OriginalMediaNames::off, false}, Case{media::OriginalMediaNames::on, true}}) {
    SCOPED_TRACE(c.secondIsOwnName ? "own names" : "generated names");
    // references() reads reply 0, so the replies of the round before must be gone.
    bridge->replies.clear();
    // Both rounds store "first.jpg". Without an empty folder the second round would meet the file
    // of the first.
    fs::remove_all(world.vaultMedia());
    naming = c.naming;
    auto dispatcher = make(live());
    dispatcher->handle(files({a.string(), b.string()}, std::vector<std::string>{"first"}));
    const std::vector<std::string> stored = references();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "first.jpg");
    if (c.secondIsOwnName) {
      EXPECT_EQ(stored[1], "b.jpg");
    } else {
      EXPECT_TRUE(isGeneratedName(baseOf(stored[1]))) << stored[1];
    }
  }
}

TEST_F(MediaInsertionDispatcherTest, reservingRepliesWithAListEvenWhenItIsEmpty) {
  auto dispatcher = make(live());
  // Names are handed out when original names are off: a count of 3 gives three. A missing count or
  // -2 gives none, and with original names on even a count of 3 gives none.
  const struct {
    media::OriginalMediaNames naming;
    std::optional<int64_t> count;
    std::size_t expected;
  } cases[] = {
      {media::OriginalMediaNames::on, 3, 0},
      {media::OriginalMediaNames::off, 3, 3},
      {media::OriginalMediaNames::off, std::nullopt, 0},
      {media::OriginalMediaNames::off, -2, 0},
  };
  for (const auto& c : cases) {
    bridge->replies.clear();
    naming = c.naming;
    dispatcher->handle({.requestId = "r", .kind = Kind::reserve, .count = c.count});
    ASSERT_EQ(bridge->replies.size(), 1u);
    ASSERT_TRUE(bridge->replies[0].result.has_value()) << "a list, not no result";
    const auto& names = *bridge->replies[0].result->references;
    EXPECT_EQ(names.size(), c.expected);
    // A set drops duplicates, so an equal size proves that the reserved names differ from one
    // another.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), c.expected);
  }
  // Reserving hands out names and does no more: no saved callback and no file in the media folder.
  EXPECT_EQ(savedCount, 0);
  EXPECT_TRUE(world.names(world.vaultMedia()).empty());
}

TEST_F(MediaInsertionDispatcherTest, rawItemsAreStoredAsPNGAndBadItemsAreSkipped) {
  const std::string jpeg = media::testing::imageBytes(4, 4, "jpeg");
  auto dispatcher = make(live());
  kf::LogCapture logs;
  // The first and last items carry the same JPEG bytes, and both are stored although the last is
  // labelled audio/mpeg. What counts is whether the bytes can be turned into a PNG, not the label.
  // The second item fails at decoding, the third decodes but holds no image.
  dispatcher->handle(raw({{.mimeType = "IMAGE/JPEG", .base64Data = kf::base64Encode(jpeg)},
                          {.mimeType = "image/png", .base64Data = "not base64!"},
                          {.mimeType = "image/gif", .base64Data = kf::base64Encode("GIF89a?")},
                          {.mimeType = "audio/mpeg", .base64Data = kf::base64Encode(jpeg)}},
                         std::vector<std::string>{"photo"}));
  // The second expected entry is taken from the reply itself, so this line checks the first name
  // and the count of two. The second name is generated and can be tested only by its pattern, as
  // below.
  EXPECT_EQ(references(), (std::vector<std::string>{"photo.png", references().at(1)}));
  const std::string second = references().at(1);
  EXPECT_TRUE(isGeneratedName(baseOf(second)) && second.ends_with(".png")) << second;
  EXPECT_TRUE(media::testing::isPNG(world.read(world.vaultMedia() / "photo.png")));
  // Two files were stored but the callback ran once: it is called for a request, not for each
  // file.
  EXPECT_EQ(savedCount, 1);
  std::vector<std::string> messages;
  for (const kf::LogEntry& entry : logs.entries()) messages.push_back(entry.message);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "base64 decode failed for mime=image/png",
                "saveImageData failed (mime=image/gif): Failed to convert image data to PNG"}));
}

TEST_F(MediaInsertionDispatcherTest, aRequestThatStoresNothingOrMayNotEditGetsNoResult) {
  const fs::path photo = world.write(world.desktop() / "p.png", "p");
  auto dispatcher = make(live());
  kf::LogCapture logs;
  // Six requests that store nothing: raw items with undecodable data, with an empty list and with
  // no list, then file addresses with an empty list, with no list and with a text file.
  const MediaInsertionRequestPayload requests[] = {
      raw({{.mimeType = "image/png", .base64Data = "%%%"}}),
      raw({}),
      {.requestId = "r3", .kind = Kind::rawData},
      files({}),
      {.requestId = "r4", .kind = Kind::fileURLs},
      files({"/nowhere/x.txt"}),
  };
  for (const auto& request : requests) dispatcher->handle(request);
  editable = false;
  // photo exists and has a supported type, so the editable flag is the reason it is refused.
  dispatcher->handle(files({photo.string()}));
  // Refused with no result at all, unlike a permitted reserve with nothing to give, which replies
  // with an empty list.
  dispatcher->handle({.requestId = "r5", .kind = Kind::reserve, .count = 2});

  // Six requests that store nothing and two refused ones: each is still answered, so the page is
  // not left waiting.
  ASSERT_EQ(bridge->replies.size(), 8u);
  for (const Reply& reply : bridge->replies) {
    SCOPED_TRACE(reply.requestId);
    EXPECT_EQ(reply.result, std::nullopt);
  }
  EXPECT_EQ(savedCount, 0);
  EXPECT_TRUE(world.names(world.vaultMedia()).empty());
}

TEST_F(MediaInsertionDispatcherTest, readsRequestsFromTheStreamOnceStartedAndIgnoresOtherMessages) {
  auto dispatcher = make(live());
  sender->send(InboundMessage{.payload = EditorReady{}});
  sender->send(InboundMessage{.payload = MediaInsertionRequestPayload{
                                  .requestId = "a", .kind = Kind::reserve, .count = 1}});
  // Runs the queued turns first, so the empty reply list means that nobody reads yet, not that a
  // reader is still waiting for its turn.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(bridge->replies.empty()) << "nothing is read before start";

  dispatcher->start();
  // A second start must change nothing: below, the two reserve requests have exactly one reply
  // each, and the one sent before start comes first because the stream kept it.
  dispatcher->start();
  EXPECT_TRUE(dispatcher->hasStarted());
  EXPECT_TRUE(bridge->replies.empty()) << "reading begins on a later turn";
  sender->send(InboundMessage{.payload = MediaInsertionRequestPayload{
                                  .requestId = "b", .kind = Kind::reserve, .count = 2}});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(bridge->replies.size(), 2u);
  EXPECT_EQ(bridge->replies[0].requestId, "a");
  EXPECT_EQ(bridge->replies[1].requestId, "b");

  // The reading task keeps the dispatcher while the stream is open.
  const std::weak_ptr<MediaInsertionDispatcher> weak = dispatcher;
  dispatcher.reset();
  sender->send(InboundMessage{.payload = MediaInsertionRequestPayload{
                                  .requestId = "c", .kind = Kind::reserve, .count = 1}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(bridge->replies.size(), 3u);
  // Destroying the sender ends the stream. The turns run by settle let the reading task finish and
  // drop its reference, so the weak pointer must be checked after them.
  sender.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(weak.expired()) << "the end of the stream releases it";
}

TEST_F(MediaInsertionDispatcherTest, theStagingGatewayAnnouncesEveryStagedFileAndKeepsItsBytes) {
  std::vector<kf::PlistDictionary> announced;
  auto staging = std::make_shared<StagingMediaStorageGateway>(
      [this] { return world.vault(); },
      [&](const kf::PlistDictionary& file) { announced.push_back(file); });
  auto dispatcher = make(staging);
  const std::string png = media::testing::imageBytes(3, 2);
  const fs::path clip = world.write(world.desktop() / "Clip.MP4", "movie");

  dispatcher->handle(files({clip.string()}, std::vector<std::string>{"take"}));
  // Both items decode, but the second holds no image and is skipped, which leaves one reference in
  // this reply.
  dispatcher->handle(raw({{.mimeType = "image/png", .base64Data = kf::base64Encode(png)},
                          {.mimeType = "image/png", .base64Data = kf::base64Encode("no image")}}));

  const fs::path staged = world.vaultMedia() / ".staging";
  EXPECT_EQ(references(0), std::vector<std::string>{"take.mp4"});
  ASSERT_EQ(references(1).size(), 1u);
  const std::string pasted = references(1)[0];
  EXPECT_EQ(world.read(staged / pasted), png) << "staged data keep their bytes";
  EXPECT_EQ(world.names(staged), (std::set<std::string>{"take.mp4", pasted}));

  // One announcement for each staged file, the movie and the valid picture, in the order they were
  // stored.
  ASSERT_EQ(announced.size(), 2u);
  const kf::PlistDictionary expectedFirst{
      {"stagedURL", "file://" + (staged / "take.mp4").string()},
      {"relativePath", "take.mp4"},
      {"ext", "mp4"},
      {"vaultURL", "file://" + world.vault().string()},
  };
  EXPECT_EQ(announced[0], expectedFirst);
  EXPECT_EQ(announced[1].at("relativePath"), kf::PlistValue(pasted));
  EXPECT_EQ(announced[1].at("ext"), kf::PlistValue("png"));

  // Reserving always draws names in the capture bar.
  naming = media::OriginalMediaNames::on;
  // This gateway was built without a naming callback, so the mode set above cannot reach it. The
  // live gateway would reserve no names here.
  EXPECT_EQ(staging->reserveMediaNames(2).size(), 2u);
}

TEST(MediaExtension, mapsImageTypesAndFallsBackToPNG) {
  // Case is ignored, so "IMAGE/JPG" gives "jpg". A type outside the list gives "png", be it audio,
  // an image type that is not known or an empty text.
  const struct {
    const char* mime;
    const char* extension;
  } cases[] = {{"image/png", "png"},   {"image/jpeg", "jpg"},  {"IMAGE/JPG", "jpg"},
               {"image/gif", "gif"},   {"image/webp", "webp"}, {"image/heic", "heic"},
               {"image/tiff", "tiff"}, {"image/bmp", "bmp"},   {"image/svg+xml", "svg"},
               {"audio/mpeg", "png"},  {"image/avif", "png"},  {"", "png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    EXPECT_EQ(mediaExtension(c.mime), c.extension);
  }
}

}  // namespace
}  // namespace kestrow::editor
