/*
 * Checks a store of link previews that is keyed by URL and backed by a JSON file its constructor
 * reads. Changes made through upsert and removeExpired show in the entries at once, while the
 * write to disk waits in a debouncer until the loop clock advances or flush runs. The tests
 * therefore watch the entries, whether a write is pending, and what the file holds afterwards.
 * Flushing between steps clears the pending write, so that the next check speaks for one call
 * alone.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/vault/LinkPreviewStore.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

using testing::contents;
using testing::put;
using testing::TempFolder;

kf::Date at(double seconds) { return kf::Date{.secondsSinceReference = seconds}; }

// Fills the required fields and leaves the optional ones unset. fetchedAt lies 604800 seconds
// before expiresAt, so an expiry of 604800 gives a fetch time of exactly 0, which the encoding
// test relies on.
LinkPreviewData preview(kf::TextView url, double expiresAt) {
  return LinkPreviewData{.url = kf::Text(url),
                         .title = std::nullopt,
                         .description = std::nullopt,
                         .hostname = std::nullopt,
                         .thumbnailFilename = std::nullopt,
                         .iconFilename = std::nullopt,
                         .isVideo = false,
                         .remoteVideoURL = std::nullopt,
                         .fetchedAt = at(expiresAt - 604800),
                         .expiresAt = at(expiresAt),
                         .failureCount = 0};
}

// Works on its own copy of the record. A null pointer leaves that filename as it was.
LinkPreviewData withFiles(LinkPreviewData data, const char* thumbnail, const char* icon) {
  if (thumbnail != nullptr) data.thumbnailFilename = kf::toUtf16(thumbnail);
  if (icon != nullptr) data.iconFilename = kf::toUtf16(icon);
  return data;
}

std::string encoded(const LinkPreviewData& data) {
  return kf::writeJson(encodeLinkPreviewData(data)).value();
}

// Members are built in the order they stand, so folder has to come before file, whose path is made
// from it. The stores are locals of the test bodies and are gone before the loop clock and the
// folder are.
class LinkPreviewStoreTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock loop;
  TempFolder folder;
  std::filesystem::path file = folder.path() / "link-preview-cache.json";

  // The store's flush is a coroutine, so it is started on the main loop, and settle lets it run
  // before the test goes on. The task holds the store by reference.
  static void flush(LinkPreviewStore& store) {
    kf::spawnMain([&store]() -> kf::Task<void> { co_await store.flush(); });
    kf::FakeMainLoopClock::settle();
  }
};

TEST_F(LinkPreviewStoreTest, pruningDropsWhatExpiresByNowAndNamesItsImagesThumbnailFirst) {
  const double now = 1000;
  LinkPreviewStore store(file);
  store.upsert(withFiles(preview(u"https://a.example/", now), "a-thumb.bin", "a-icon.bin"));
  store.upsert(withFiles(preview(u"https://b.example/", now - 10), "b-thumb.bin", nullptr));
  store.upsert(preview(u"https://c.example/", now - 1));
  store.upsert(withFiles(preview(u"https://d.example/", now + 0.001), "d-thumb.bin", "d-icon.bin"));
  flush(store);

  // An expiry equal to now counts as expired: 1000, 990 and 999 go, 1000.001 stays. The third
  // record has no images and adds no name. The first comes before the second although it expired
  // later, so the order is not that of expiry.
  EXPECT_EQ(store.removeExpired(at(now)),
            (std::vector<kf::Text>{u"a-thumb.bin", u"a-icon.bin", u"b-thumb.bin"}));
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_TRUE(store.entries().contains(u"https://d.example/"));
  EXPECT_TRUE(store.writeDebouncer().hasPendingAction());
  // Lets the debounced write run; a second store reading the file must then hold the same entries.
  loop.advance(1.5);
  EXPECT_EQ(LinkPreviewStore(file).entries(), store.entries());

  // The one record left is still live, so a repeated prune finds nothing and must not schedule a
  // write.
  EXPECT_EQ(store.removeExpired(at(now)), std::vector<kf::Text>{});
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
}

TEST_F(LinkPreviewStoreTest, anExpiredRecordLoadsAndStaysUntilThePrune) {
  put(file, "{\"schemaVersion\":1,\"entries\":[" + encoded(preview(u"https://old/", 5)) + "]}");
  LinkPreviewStore store(file);
  EXPECT_EQ(store.entries().size(), 1u);
  // Reading the file is not a change, so nothing is scheduled.
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
  // The record goes but had no image files: an empty answer does not mean that nothing was
  // removed.
  EXPECT_EQ(store.removeExpired(at(6)), std::vector<kf::Text>{});
  EXPECT_TRUE(store.entries().empty());
  EXPECT_TRUE(store.writeDebouncer().hasPendingAction());
}

TEST_F(LinkPreviewStoreTest, onlyARecordThatDiffersIsStoredAndWritten) {
  LinkPreviewData base = preview(u"https://x.example/v", 100);
  base.title = u"Caf\u00e9";
  LinkPreviewData decomposed = base;
  decomposed.title = u"Cafe\u0301";
  LinkPreviewData failed = base;
  failed.failureCount = 1;
  LinkPreviewData untitled = base;
  untitled.title = std::nullopt;
  struct Step {
    const char* title;
    const LinkPreviewData* data;
    bool writes;
  };
  // The steps build on each other: each record is compared with what the step before left in the
  // store. An "e" followed by U+0301 equals U+00E9, so that title causes no write.
  const Step steps[] = {
      {"new", &base, true},
      {"identical", &base, false},
      {"a canonically equal title", &decomposed, false},
      {"only the failure count differs", &failed, true},
      {"the title goes", &untitled, true},
  };
  LinkPreviewStore store(file);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    store.upsert(*step.data);
    EXPECT_EQ(store.writeDebouncer().hasPendingAction(), step.writes);
    // Clears this step's pending write, which would otherwise still show in the next step's check.
    flush(store);
    EXPECT_EQ(store.entries().at(u"https://x.example/v"), *step.data);
  }
}

TEST_F(LinkPreviewStoreTest, recordsEncodeTheirPresentFieldsAndDecodeBack) {
  // Unset fields are left out rather than written as null, and slashes are escaped.
  EXPECT_EQ(encoded(preview(u"https://a.example/p?q=1", 604800)),
            R"({"url":"https:\/\/a.example\/p?q=1","isVideo":false,"fetchedAt":0,)"
            R"("expiresAt":604800,"failureCount":0})");
  // Both times have exact binary forms, so the round trip can be compared for equality.
  const LinkPreviewData full{.url = u"https://v.example/watch",
                             .title = u"T \"quoted\"",
                             .description = u"D",
                             .hostname = u"v.example",
                             .thumbnailFilename = u"0123456789abcdef-thumb.bin",
                             .iconFilename = u"0123456789abcdef-icon.bin",
                             .isVideo = true,
                             .remoteVideoURL = u"https://v.example/v.mp4",
                             .fetchedAt = at(-0.5),
                             .expiresAt = at(1e9 + 0.25),
                             .failureCount = 3};
  EXPECT_EQ(decodeLinkPreviewData(encodeLinkPreviewData(full)), full);

  // A null title reads as an absent one and the unknown key is skipped, so encoding the result
  // again drops both.
  const auto nullTitle = decodeLinkPreviewData(
      kf::parseJson(R"({"url":"u","title":null,"isVideo":false,"fetchedAt":1,"expiresAt":2,)"
                    R"("failureCount":0,"later":"ignored"})")
          .value());
  ASSERT_TRUE(nullTitle);
  EXPECT_EQ(nullTitle->title, std::nullopt);
  EXPECT_EQ(encoded(*nullTitle),
            R"({"url":"u","isVideo":false,"fetchedAt":1,"expiresAt":2,"failureCount":0})");
}

TEST_F(LinkPreviewStoreTest, aRecordMissingARequiredFieldMakesTheFileUnreadable) {
  // The first five elements each lack one required field. The last four hold a value of the wrong
  // kind; the title of 7 shows that an optional field, when present, must have the right type too.
  const char* elements[] = {
      R"({"isVideo":false,"fetchedAt":1,"expiresAt":2,"failureCount":0})",
      R"({"url":"u","fetchedAt":1,"expiresAt":2,"failureCount":0})",
      R"({"url":"u","isVideo":false,"expiresAt":2,"failureCount":0})",
      R"({"url":"u","isVideo":false,"fetchedAt":1,"failureCount":0})",
      R"({"url":"u","isVideo":false,"fetchedAt":1,"expiresAt":2})",
      R"({"url":"u","isVideo":false,"fetchedAt":1,"expiresAt":2,"failureCount":1.5})",
      R"({"url":"u","isVideo":0,"fetchedAt":1,"expiresAt":2,"failureCount":0})",
      R"({"url":"u","isVideo":false,"fetchedAt":"1","expiresAt":2,"failureCount":0})",
      R"({"url":"u","title":7,"isVideo":false,"fetchedAt":1,"expiresAt":2,"failureCount":0})",
  };
  const std::string good = encoded(preview(u"https://good/", 9));
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    // One bad element costs the whole file: the good record in front of it is not kept either.
    const std::string bytes =
        "{\"schemaVersion\":1,\"entries\":[" + good + "," + std::string(element) + "]}";
    put(file, bytes);
    // The capture has to start before the store is built, because the constructor does the reading
    // and logging.
    kf::LogCapture logs;
    LinkPreviewStore store(file);
    EXPECT_TRUE(store.entries().empty());
    ASSERT_FALSE(logs.entries().empty());
    EXPECT_EQ(logs.entries().front().message,
              "link-preview-cache.json present but unparseable; ignoring");
    // An unreadable file is left as it was, byte for byte.
    EXPECT_EQ(contents(file), bytes);
  }
}

TEST_F(LinkPreviewStoreTest, theLaterOfTwoRecordsForOneURLWins) {
  LinkPreviewData first = preview(u"https://same/", 10);
  LinkPreviewData second = first;
  second.failureCount = 2;
  // Blanks and the reversed order of the two top-level keys must not matter to the reader.
  put(file, "{ \"entries\" : [ " + encoded(first) + " , " + encoded(second) +
                " ], \"schemaVersion\" : 1 }");
  LinkPreviewStore store(file);
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.entries().at(u"https://same/").failureCount, 2);
}

TEST_F(LinkPreviewStoreTest, aStoreWithoutALocationNeverTouchesTheDisk) {
  // Points the application support folder into the watched folder, so that a file written there
  // would show in the names checked at the end.
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport, folder.path() / "support");
  LinkPreviewStore store;
  store.upsert(withFiles(preview(u"https://a/", 1), "t.bin", nullptr));
  EXPECT_EQ(store.removeExpired(at(1)), std::vector<kf::Text>{u"t.bin"});
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
  loop.advance(2);
  EXPECT_EQ(testing::names(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrow::vault
