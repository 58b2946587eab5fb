/*
 * Drives the link preview cache through its whole cycle with a fake clock, a temporary folder and
 * a fetcher that waits for the test. A load looks at the setting, the entries in memory and the
 * stored records before it asks the fetcher; the outcome then goes to the entries, the store and
 * the thumbnail folder. Tests start a load, let the main loop turn, hand over an answer and let it
 * turn again. Further tests check file names, the folder's size budget, and how records compare
 * and hash.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/linkpreview/LinkPreviewCache.h"
#include "app/linkpreview/LinkPreviewThumbnails.h"
#include "app/vault/LinkPreviewStore.h"
#include "platform/base/Log.h"

namespace kestrow::linkpreview {
namespace {

namespace fs = std::filesystem;

// The result is exactly size bytes long, signature included, which the size limit test relies on.
// Only the 8-byte signature is real PNG data; the rest is filler, so a size below 8 would cut the
// signature.
std::string png(size_t size = 32) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes.resize(size, 'p');
  return bytes;
}

// Fetches that end when the test says so, counted per address.
class PendingFetcher final : public LinkMetadataFetcher {
 public:
  // Notes the request and the host check, then gives up its turn until the test has put an outcome
  // in answers. The outcome is erased once taken, so a later fetch of the same address waits for a
  // new one.
  kf::Task<LinkPreviewFetchOutcome> fetch(std::string url, FinalHostCheck check) override {
    ++requests[url];
    checks[url] = std::move(check);
    ++waiting[url];
    while (!answers.contains(url)) co_await kf::nextTurn();
    // Addresses with nobody waiting must leave the map, because the fixture's destructor uses an
    // empty map as its sign to stop.
    if (--waiting[url] == 0) waiting.erase(url);
    LinkPreviewFetchOutcome answer = answers[url];
    answers.erase(url);
    co_return answer;
  }
  // Total fetches per address. It is never lowered, so tests can tell a cached reply from a new
  // fetch.
  std::map<std::string, int> requests;
  std::map<std::string, int> waiting;
  // The latest host check handed over for each address, kept so that a test can call it
  // afterwards.
  std::map<std::string, FinalHostCheck> checks;
  std::map<std::string, LinkPreviewFetchOutcome> answers;
};

// FALSE makes each iteration return at once when nothing is ready, so this cannot hang on a fetch
// that still waits. Thirty turns are the limit: work that needs more is not finished when it
// returns.
void settle() {
  for (int turn = 0; turn < 30; ++turn) g_main_context_iteration(nullptr, FALSE);
}

// Owns what the cache uses, and gives each test its own folder, settings and store. The cache gets
// plain pointers to settings, store and clock, so these have to outlive it.
class LinkPreviewCacheTest : public ::testing::Test {
 protected:
  LinkPreviewCacheTest() {
    // mkdtemp writes the chosen name over the X letters, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "kestrow-previews-XXXXXX").string();
    root = fs::path(::mkdtemp(pattern.data()));
    settings = std::make_unique<kf::Defaults>("com.norv.Kestrow.tests", root / "settings");
    // This comes after the settings exist, because makeCache passes their address on.
    cache = makeCache();
  }
  ~LinkPreviewCacheTest() override {
    // The fetches a test left waiting fail now, while the cache is there to end their loads:
    // this fetcher never gives up on its own, and a load it keeps waiting past the cache's end
    // is never resumed (its task's frames would leak into the next test of the process).
    for (int round = 0; round < 10 && !fetcher->waiting.empty(); ++round) {
      fail(fetcher->waiting.begin()->first);
    }
    // The cache goes before its folder is deleted and before the members it points to are
    // destroyed.
    cache.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::shared_ptr<LinkPreviewCache> makeCache() {
    // Each call gives a cache with empty memory but the same fetcher, store, settings and folder.
    // Replacing the cache therefore acts like a restart of the app, while the request counts go
    // on.
    return LinkPreviewCache::make({.fetcher = fetcher,
                                   .store = [this] { return &store; },
                                   .settings = settings.get(),
                                   .thumbnailDirectory = root / "link-thumbnails",
                                   .clock = &clock});
  }
  // Starts a load and returns whether it has ended after a few turns.
  std::shared_ptr<bool> startLoad(const std::string& url) {
    // The flag is shared because the task may still be waiting, and set it later, long after this
    // function has returned.
    auto ended = std::make_shared<bool>(false);
    kf::spawnMain([this, url, ended]() -> kf::Task<void> {
      co_await cache->load(url);
      *ended = true;
    });
    settle();
    return ended;
  }
  void answer(const std::string& url, LinkPreviewFetchOutcome outcome) {
    // The outcome has to be in place before the loop turns, since the waiting fetch looks for it
    // on each turn.
    fetcher->answers[url] = std::move(outcome);
    settle();
  }
  void fail(const std::string& url) {
    answer(url, kf::unexpected(LinkPreviewFetchError{.description = "offline"}));
  }
  [[nodiscard]] const vault::LinkPreviewData& stored(const std::string& url) const {
    // at() throws when there is no record, so a missing one fails the test instead of passing as
    // an empty record.
    return store.entries().at(kf::toUtf16(url));
  }

  fs::path root;
  std::unique_ptr<kf::Defaults> settings;
  // Time stands still unless a test advances it, which lets expiry times be compared exactly.
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 800000000}};
  vault::LinkPreviewStore store;
  std::shared_ptr<PendingFetcher> fetcher = std::make_shared<PendingFetcher>();
  std::shared_ptr<LinkPreviewCache> cache;
};

const std::string pageURL = "https://a.org/page";

TEST_F(LinkPreviewCacheTest, followsTheSettingAndFetchesOnceForTwoLoads) {
  // With the setting off a load ends at once and leaves neither an entry nor a request behind.
  settings->set("allowLinkPreviews", kf::PlistValue(false));
  EXPECT_TRUE(*startLoad(pageURL));
  EXPECT_TRUE(cache->entries().empty());
  EXPECT_EQ(fetcher->requests[pageURL], 0);

  // A value that is no boolean does not switch previews off: even the text no lets the fetch go
  // ahead.
  settings->set("allowLinkPreviews", kf::PlistValue(std::string("no")));
  const auto first = startLoad(pageURL);
  // The second load finds the Loading entry and ends without waiting, while the first stays open
  // until the answer comes.
  const auto second = startLoad(pageURL);
  EXPECT_EQ(fetcher->requests[pageURL], 1);
  EXPECT_TRUE(*second);
  EXPECT_FALSE(*first);
  EXPECT_EQ(cache->entries().at(pageURL), LinkPreviewCacheEntry{LinkPreviewCacheEntry::Loading{}});
  answer(pageURL, LinkPreviewFetchResult{.title = "Page", .hostname = "a.org", .imageData = png()});
  EXPECT_TRUE(*first);
  const auto& ready = std::get<LinkPreviewCacheEntry::Ready>(cache->entries().at(pageURL).value);
  EXPECT_EQ(ready.data.title, u"Page");
  EXPECT_EQ(ready.data.failureCount, 0);
  // A success lasts 604800 seconds, which is seven days.
  EXPECT_EQ(ready.data.expiresAt, clock.now().addingSeconds(604800));
  const std::string thumbnail = linkPreviewFileHash(pageURL) + "-thumb.bin";
  EXPECT_EQ(ready.data.thumbnailFilename, kf::toUtf16(thumbnail));
  EXPECT_EQ(ready.data.iconFilename, std::nullopt);
  EXPECT_TRUE(fs::exists(root / "link-thumbnails" / thumbnail));
  EXPECT_EQ(stored(pageURL), ready.data);
}

TEST_F(LinkPreviewCacheTest, servesAFreshStoredSuccessAndRefetchesAnOldOne) {
  // Stores a success fetched age seconds ago. With a life of seven days, the one from six days ago
  // has a day left and the one from eight days ago ran out yesterday.
  const auto record = [this](const std::string& url, double age) {
    const kf::Date fetched = clock.now().addingSeconds(-age);
    store.upsert({.url = kf::toUtf16(url),
                  .title = u"Stored",
                  .fetchedAt = fetched,
                  .expiresAt = fetched.addingSeconds(604800)});
  };
  record("https://a.org/six", 6 * 86400);
  record("https://a.org/eight", 8 * 86400);
  EXPECT_TRUE(*startLoad("https://a.org/six"));
  EXPECT_EQ(fetcher->requests["https://a.org/six"], 0);
  EXPECT_TRUE(std::holds_alternative<LinkPreviewCacheEntry::Ready>(
      cache->entries().at("https://a.org/six").value));
  (void)startLoad("https://a.org/eight");
  EXPECT_EQ(fetcher->requests["https://a.org/eight"], 1);
}

TEST_F(LinkPreviewCacheTest, backsOffLongerAfterEachFailure) {
  // The wait starts at 1800 seconds and doubles with each failure. The ninth is 1800 * 256 =
  // 460800; the tenth would be 921600 and is held at 604800, as is the eleventh.
  const double expected[] = {1800,   3600,   7200,   14400,  28800, 57600,
                             115200, 230400, 460800, 604800, 604800};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    // A new cache each time: the in-memory failure would answer otherwise.
    cache = makeCache();
    (void)startLoad(pageURL);
    fail(pageURL);
    EXPECT_EQ(cache->entries().at(pageURL), LinkPreviewCacheEntry{LinkPreviewCacheEntry::Failed{}});
    EXPECT_EQ(stored(pageURL).failureCount, static_cast<int64_t>(i + 1));
    EXPECT_EQ(stored(pageURL).expiresAt.secondsSince(stored(pageURL).fetchedAt), expected[i]);
    EXPECT_EQ(stored(pageURL).hostname, u"a.org");
    // Within the back-off a new cache serves the failure without fetching.
    cache = makeCache();
    EXPECT_TRUE(*startLoad(pageURL));
    // The count still equals the number of rounds, so the second load of this round was answered
    // from the stored failure.
    EXPECT_EQ(fetcher->requests[pageURL], static_cast<int>(i + 1));
    // Advancing by exactly the back-off is enough for the next round to fetch, so a record counts
    // as expired from the very moment in expiresAt.
    clock.advance(expected[i]);
  }
  // Counts read back from the file are bounded: no shift past the longest back-off.
  for (const int64_t count : {int64_t{-5}, int64_t{0}, int64_t{70}, INT64_MAX - 1}) {
    SCOPED_TRACE(count);
    const double backoff = linkPreviewBackoff(count + 1);
    EXPECT_GE(backoff, 1800);
    EXPECT_LE(backoff, 604800);
  }
}

TEST_F(LinkPreviewCacheTest, vetsResultsByContentAndHost) {
  struct Case {
    const char* url;
    LinkPreviewFetchResult result;
    bool success;
  };
  const Case cases[] = {
      {"https://a.org/title", {.title = "T", .hostname = "a.org"}, true},
      {"https://a.org/image", {.hostname = "a.org", .imageData = png()}, true},
      {"https://a.org/nothing", {.hostname = "a.org", .iconData = png()}, false},
      {"https://a.org/www", {.title = "T", .hostname = "WWW.A.org"}, true},
      {"https://www.a.org/bare", {.title = "T", .hostname = "a.org"}, true},
      {"https://a.org/moved", {.title = "T", .hostname = "b.org", .imageData = png()}, false},
  };
  // The capture must exist before the loads, as it is to hold what they log.
  kf::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    (void)startLoad(c.url);
    answer(c.url, c.result);
    EXPECT_EQ(
        std::holds_alternative<LinkPreviewCacheEntry::Ready>(cache->entries().at(c.url).value),
        c.success);
    EXPECT_EQ(stored(c.url).failureCount, c.success ? 0 : 1);
  }
  // Only the changed host is logged; the result without title or image fails without a message.
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"LinkPreview redirect mismatch: a.org → b.org; discarding"});
  // The failure record names the requested host and no image was written for it.
  EXPECT_EQ(stored("https://a.org/moved").hostname, u"a.org");
  EXPECT_FALSE(fs::exists(root / "link-thumbnails" /
                          (linkPreviewFileHash("https://a.org/moved") + "-thumb.bin")));
  // The fetcher is handed the same test, so it skips the images of a moved page.
  EXPECT_TRUE(fetcher->checks["https://a.org/moved"]("www.a.org"));
  EXPECT_FALSE(fetcher->checks["https://a.org/moved"]("b.org"));
}

TEST_F(LinkPreviewCacheTest, boundsTheTableAndTrims) {
  // Addresses are loaded in rising order, so a higher number means a more recent entry.
  for (int i = 1; i <= 257; ++i) {
    const std::string url = "https://a.org/" + std::to_string(i);
    store.upsert(
        {.url = kf::toUtf16(url), .title = u"T", .expiresAt = clock.now().addingSeconds(60)});
    (void)startLoad(url);
  }
  // The newest 128 remain, which are 130 to 257; 129 is the first one gone.
  EXPECT_EQ(cache->entries().size(), 128u);
  EXPECT_TRUE(cache->entries().contains("https://a.org/257"));
  EXPECT_TRUE(cache->entries().contains("https://a.org/130"));
  EXPECT_FALSE(cache->entries().contains("https://a.org/129"));

  // A light trim leaves a table of this size alone. A heavy one cuts it to the newest 64, 194 to
  // 257, and a critical one empties it.
  cache->trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(cache->entries().size(), 128u);
  cache->trim(sync::CacheTrimLevel::heavy);
  EXPECT_EQ(cache->entries().size(), 64u);
  EXPECT_TRUE(cache->entries().contains("https://a.org/257"));
  EXPECT_FALSE(cache->entries().contains("https://a.org/193"));
  cache->trim(sync::CacheTrimLevel::critical);
  EXPECT_TRUE(cache->entries().empty());
}

TEST_F(LinkPreviewCacheTest, prunesExpiredRecordsAndOnlyTheirOwnFiles) {
  const fs::path folder = root / "link-thumbnails";
  // No image is saved through the cache in this test, so the folder has to be made by hand.
  fs::create_directories(folder);
  const std::string oldThumb = linkPreviewFileHash("https://old.org") + "-thumb.bin";
  const std::string oldIcon = linkPreviewFileHash("https://old.org") + "-icon.bin";
  for (const std::string& name : {oldThumb, oldIcon, std::string("keep.txt")}) {
    std::ofstream(folder / name) << "x";
  }
  store.upsert({.url = u"https://old.org",
                .thumbnailFilename = kf::toUtf16(oldThumb),
                .iconFilename = kf::toUtf16(oldIcon),
                .expiresAt = clock.now().addingSeconds(-1)});
  // A name that is not one of ours is never used as a path.
  store.upsert({.url = u"https://odd.org",
                .thumbnailFilename = u"../keep.txt",
                .iconFilename = u"keep.txt",
                .expiresAt = clock.now()});
  store.upsert(
      {.url = u"https://new.org", .title = u"N", .expiresAt = clock.now().addingSeconds(60)});
  store.upsert(
      {.url = u"https://new.org/2", .title = u"N", .expiresAt = clock.now().addingSeconds(60)});
  (void)startLoad("https://new.org");
  // The two are old.org, a second past its time, and odd.org, which expires at this very moment.
  // Both new.org records have a minute left and stay.
  EXPECT_EQ(cache->pruneExpired(), 2);
  EXPECT_FALSE(fs::exists(folder / oldThumb));
  EXPECT_FALSE(fs::exists(folder / oldIcon));
  // The record of odd.org is removed, but the file it names stays, because keep.txt does not have
  // the form of a preview file name.
  EXPECT_TRUE(fs::exists(folder / "keep.txt"));
  EXPECT_EQ(store.entries().size(), 2u);
  // Pruning leaves the entry in memory of a record that is still valid.
  EXPECT_TRUE(cache->entries().contains("https://new.org"));
}

TEST(LinkPreviewThumbnails, namesWritesAndBudgetsTheFolder) {
  // Names are 16 lower-case hex digits, and they are pinned here because stored records refer to
  // files by them. An empty address gets a full name too.
  EXPECT_EQ(linkPreviewFileHash("abc"), "e71fa2190541574b");
  EXPECT_EQ(linkPreviewFileHash(""), "cbf29ce484222325");
  // The whole name has to fit: lower-case digits, then -thumb or -icon, then .bin. A capital,
  // another extension, a leading path or a trailing slash makes it foreign.
  for (const auto& [name, ours] :
       std::map<std::string, bool>{{"e71fa2190541574b-thumb.bin", true},
                                   {"e71fa2190541574b-icon.bin", true},
                                   {"E71FA2190541574B-thumb.bin", false},
                                   {"e71fa2190541574b-thumb.png", false},
                                   {"../e71fa2190541574-thumb.bin", false},
                                   {"e71fa2190541574b-thumb.bin/", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(isLinkPreviewFileName(name), ours);
  }
  std::string pattern = (fs::temp_directory_path() / "kestrow-thumbs-XXXXXX").string();
  const fs::path folder(::mkdtemp(pattern.data()));
  // An image of exactly 10 MiB (10485760 bytes) is accepted and one byte more is refused. What
  // comes back is the bare file name, not a path.
  EXPECT_EQ(writeLinkPreviewImage(folder, "abc", "thumb", png(10485760)),
            "e71fa2190541574b-thumb.bin");
  EXPECT_EQ(writeLinkPreviewImage(folder, "abd", "thumb", png(10485761)), std::nullopt);
  EXPECT_EQ(writeLinkPreviewImage(folder, "abe", "icon", std::string("GIF8")), std::nullopt);
  // Without a folder there is nowhere to write, so the result is empty even for a good image.
  EXPECT_EQ(writeLinkPreviewImage(std::nullopt, "abf", "icon", png()), std::nullopt);
  // The 10 MiB file from above would count towards the total and upset the sums below.
  fs::remove(folder / "e71fa2190541574b-thumb.bin");

  // 210 MiB in 21 files of 10 MiB, oldest first, a hidden file and a sub-folder beside them.
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 21; ++i) {
    const fs::path file = folder / ("old-" + std::to_string(i) + ".bin");
    // resize_file needs an existing file, so the stream creates an empty one first; the comma
    // expression then yields its path.
    fs::resize_file((std::ofstream(file).close(), file), 10485760);
    // old-0 is dated 100 hours back and old-20 80 hours back, so the number gives the order of
    // age.
    fs::last_write_time(file, now - std::chrono::hours(100 - i));
  }
  std::ofstream(folder / ".hidden") << std::string(1000, 'h');
  fs::create_directories(folder / "sub");
  // Writing is what triggers the clean-up. Dropping old-0 alone would leave 200 MiB plus the 32
  // new bytes, and old-1 goes too; that leaves 190 MiB and old-2 stays.
  const auto written = writeLinkPreviewImage(folder, "fresh", "icon", png());
  ASSERT_TRUE(written);
  EXPECT_TRUE(fs::exists(folder / *written));
  EXPECT_FALSE(fs::exists(folder / "old-0.bin"));
  EXPECT_FALSE(fs::exists(folder / "old-1.bin"));
  EXPECT_TRUE(fs::exists(folder / "old-2.bin"));
  EXPECT_TRUE(fs::exists(folder / ".hidden"));
  EXPECT_TRUE(fs::exists(folder / "sub"));
  // With an error code, remove_all reports trouble there instead of throwing at the end of the
  // test.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace kestrow::linkpreview

namespace kestrow::linkpreview {
namespace {

TEST(LinkPreviewRecords, equalRecordsHashAlikeAndEntriesCompareByCase) {
  const vault::LinkPreviewData record{.url = u"https://a.org",
                                      .title = u"Caf\u00e9",
                                      .fetchedAt = kf::Date{.secondsSinceReference = 0}};
  // Same content in other bytes: é as one code point against e with a combining accent, and zero
  // against minus zero. They compare equal, so their hashes must agree as well, which hashing the
  // raw bytes would not give.
  vault::LinkPreviewData decomposed = record;
  decomposed.title = u"Cafe\u0301";
  decomposed.fetchedAt = kf::Date{.secondsSinceReference = -0.0};
  EXPECT_EQ(record, decomposed);
  EXPECT_EQ(std::hash<vault::LinkPreviewData>{}(record),
            std::hash<vault::LinkPreviewData>{}(decomposed));
  vault::LinkPreviewData described = record;
  described.description = u"D";
  EXPECT_NE(record, described);
  EXPECT_NE(vault::hashLinkPreviewData(record), vault::hashLinkPreviewData(described));
  // The same text moved from title to description has to change the hash, so the field it sits in
  // counts, not just the text.
  vault::LinkPreviewData titleless = record;
  titleless.title.reset();
  titleless.description = u"Caf\u00e9";
  EXPECT_NE(vault::hashLinkPreviewData(record), vault::hashLinkPreviewData(titleless));

  using Entry = LinkPreviewCacheEntry;
  // Ready entries compare by their record, with the same view of equal text; entries of different
  // cases are never equal here.
  EXPECT_EQ(Entry{Entry::Ready{record}}, Entry{Entry::Ready{decomposed}});
  EXPECT_EQ(Entry{Entry::Loading{}}, Entry{Entry::Loading{}});
  EXPECT_NE(Entry{Entry::Failed{}}, Entry{Entry::Loading{}});
  EXPECT_NE(Entry{Entry::Ready{record}}, Entry{Entry::Ready{described}});
}

}  // namespace
}  // namespace kestrow::linkpreview
