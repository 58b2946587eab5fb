#include <fstream>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/steps/MediaStepPlanning.h"
#include "app/export/steps/URLSchemeExportManager.h"
#include "platform/base/Base64.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/UrlComponents.h"
#include "tests/app/export/credentials/FakeKeychain.h"
#include "tests/app/export/urls/FakeUrlOpener.h"

namespace kestrow::exporting {
namespace {

namespace fs = std::filesystem;
using testing::FakeUrlOpener;

ExportDestination bearDestination() {
  return {.uuid = kf::Uuid::random(), .presetId = u"bear", .displayName = u"Bear"};
}
ExportDestination ulyssesDestination() {
  return {.uuid = kf::Uuid::random(), .presetId = u"ulysses", .displayName = u"Ulysses"};
}

kf::UrlComponents parsed(const std::string& url) {
  auto components = kf::UrlComponents::parse(url);
  EXPECT_TRUE(components.has_value()) << url;
  return components.value_or(kf::UrlComponents{});
}

bool hasContains(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class URLSchemeExportManagerTest : public ::testing::Test {
 protected:
  URLSchemeExportManagerTest()
      : root_(fs::temp_directory_path() / ("kestrow-chain-" + kf::Uuid::random().string())),
        manager_({.opener = &opener_,
                  .readableRoots = [this] { return std::vector<fs::path>{root_}; }}) {
    fs::create_directories(root_);
  }
  ~URLSchemeExportManagerTest() override { fs::remove_all(root_); }

  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = root_ / name;
    std::ofstream(path) << bytes;
    return path;
  }
  kf::UrlComponents lastOpened() { return parsed(opener_.opened.back()); }

  kf::FakeMainLoopClock clock_;
  FakeUrlOpener opener_{{"bear", "ulysses"}};
  fs::path root_;
  URLSchemeExportManager manager_;
  ExportAppConfig bear_ = *exportAppConfig(bearDestination());
  ExportAppConfig ulysses_ = *exportAppConfig(ulyssesDestination());
};

const std::string bearCallback = "kestrow://x-callback-url/export-step?app=bear";

TEST_F(URLSchemeExportManagerTest, sendsEachStepToTheCreatedNote) {
  const fs::path picture = file("f.png", "PNG");
  const kf::LogCapture log;
  EXPECT_TRUE(manager_
                  .startExport(bear_, u"Title",
                               {TextStep{u"A"}, FileStep{picture, u"f.png"}, TextStep{u"B"}}, {})
                  .isOpened);
  kf::UrlComponents create = lastOpened();
  EXPECT_EQ(create.path, "/create");
  EXPECT_EQ(create.queryValue("text"), "A");
  EXPECT_EQ(create.queryValue("title"), "Title");
  EXPECT_EQ(create.queryValue("x-success"), bearCallback);
  EXPECT_TRUE(manager_.isTimeoutArmed());

  manager_.handleCallback("X");
  kf::UrlComponents addFile = lastOpened();
  EXPECT_EQ(addFile.path, "/add-file");
  EXPECT_EQ(addFile.queryValue("id"), "X");
  EXPECT_EQ(addFile.queryValue("file"), kf::base64Encode("PNG"));
  EXPECT_EQ(addFile.queryValue("filename"), "f.png");
  EXPECT_EQ(addFile.queryValue("x-success"), bearCallback);

  // Later identifiers are not looked at.
  manager_.handleCallback("other");
  kf::UrlComponents addText = lastOpened();
  EXPECT_EQ(addText.path, "/add-text");
  EXPECT_EQ(addText.queryValue("id"), "X");
  EXPECT_EQ(addText.queryValue("text"), "B");
  EXPECT_FALSE(addText.queryValue("x-success").has_value());
  EXPECT_EQ(opener_.opened.size(), 3U);
  EXPECT_TRUE(manager_.isIdle());
  EXPECT_EQ(log.messages().back(), "Export complete");
}

TEST_F(URLSchemeExportManagerTest, aSingleTextStepAsksForNoReply) {
  EXPECT_TRUE(manager_.startExport(bear_, u"T", {TextStep{u"A"}}, {}).isOpened);
  EXPECT_FALSE(lastOpened().queryValue("x-success").has_value());
  EXPECT_FALSE(manager_.isTimeoutArmed());
}

TEST_F(URLSchemeExportManagerTest, aFileFirstLeavesTheCreateTextEmpty) {
  const fs::path picture = file("f.png", "PNG");
  ASSERT_TRUE(manager_.startExport(bear_, u"T", {FileStep{picture, u"f.png"}}, {}).isOpened);
  EXPECT_FALSE(lastOpened().queryValue("text").has_value());
  EXPECT_EQ(manager_.pendingStepCount(), 1U);
  ASSERT_TRUE(manager_.startExport(ulysses_, u"T", {FileStep{picture, u"f.png"}}, {}).isOpened);
  EXPECT_EQ(lastOpened().path, "/new-sheet");
  EXPECT_EQ(lastOpened().queryValue("text"), "# T\n\n");
  manager_.handleCallback("U1");
  EXPECT_EQ(lastOpened().path, "/attach-image");
  EXPECT_EQ(lastOpened().queryValue("format"), "png");
}

TEST_F(URLSchemeExportManagerTest, endsTheExportAfterTenSecondsWithoutAReply) {
  ASSERT_TRUE(manager_.startExport(bear_, u"T", {TextStep{u"A"}, TextStep{u"B"}}, {}).isOpened);
  const kf::LogCapture log;
  clock_.advance(9.9);
  EXPECT_FALSE(manager_.isIdle());
  clock_.advance(0.2);
  EXPECT_TRUE(manager_.isIdle());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Export timed out waiting for callback"});
  // A late reply finds nothing to send.
  manager_.handleCallback("X");
  EXPECT_EQ(opener_.opened.size(), 1U);
  EXPECT_EQ(log.messages().back(), "Export complete");
  EXPECT_TRUE(manager_.isIdle());
}

TEST_F(URLSchemeExportManagerTest, aNewExportCancelsTheOldTimeout) {
  ASSERT_TRUE(manager_.startExport(bear_, u"T", {TextStep{u"A"}, TextStep{u"B"}}, {}).isOpened);
  clock_.advance(6);
  ASSERT_TRUE(manager_.startExport(bear_, u"T", {TextStep{u"C"}, TextStep{u"D"}}, {}).isOpened);
  EXPECT_EQ(manager_.exportGeneration(), 2);
  clock_.advance(6);
  EXPECT_FALSE(manager_.isIdle());
  manager_.handleCallback("X");
  EXPECT_EQ(lastOpened().queryValue("text"), "D");
}

TEST_F(URLSchemeExportManagerTest, anEmptyIdentifierBeforeTheNoteExistsEndsTheExport) {
  ASSERT_TRUE(manager_.startExport(bear_, u"T", {TextStep{u"A"}, TextStep{u"B"}}, {}).isOpened);
  const kf::LogCapture log;
  manager_.handleCallback("");
  EXPECT_TRUE(manager_.isIdle());
  EXPECT_TRUE(hasContains(log.messages(),
                          "identifier is empty and noteId is nil \u2014 skipping 1 "
                          "remaining steps"));
  EXPECT_EQ(opener_.opened.size(), 1U);
}

TEST_F(URLSchemeExportManagerTest, skipsAFileThatWentAwayAndSendsKeywordsToUlysses) {
  const fs::path picture = file("f.png", "PNG");
  ASSERT_TRUE(manager_
                  .startExport(bear_, u"T",
                               {TextStep{u"A"}, FileStep{picture, u"f.png"},
                                UlyssesKeywordsStep{u"a,b c", u"tok"}, FileStep{picture, u"f.png"}},
                               {})
                  .isOpened);
  fs::remove(picture);
  const kf::LogCapture log;
  manager_.handleCallback("X");
  // The file is skipped and the keywords go at once, as a Ulysses URL.
  kf::UrlComponents keywords = lastOpened();
  EXPECT_EQ(keywords.scheme, "ulysses");
  EXPECT_EQ(keywords.path, "/attach-keywords");
  EXPECT_EQ(keywords.queryValue("keywords"), "a,b c");
  EXPECT_EQ(keywords.queryValue("access-token"), "tok");
  EXPECT_TRUE(hasContains(log.messages(), "Could not read file at <private>, skipping"));
  // The last step's file is gone too: the export completes.
  manager_.handleCallback("X");
  EXPECT_EQ(opener_.opened.size(), 2U);
  EXPECT_EQ(log.messages().back(), "Export complete");
  EXPECT_TRUE(manager_.isIdle());
}

TEST_F(URLSchemeExportManagerTest, refusesAFileOutsideTheVaultWhenItsTurnComes) {
  ASSERT_TRUE(
      manager_
          .startExport(bear_, u"T",
                       {TextStep{u"A"}, FileStep{"/etc/hostname", u"hostname"}, TextStep{u"B"}}, {})
          .isOpened);
  manager_.handleCallback("X");
  EXPECT_EQ(lastOpened().path, "/add-text");
  EXPECT_EQ(opener_.opened.size(), 2U);
}

TEST_F(URLSchemeExportManagerTest, reportsAnApplicationThatIsNotInstalled) {
  FakeUrlOpener none({});
  URLSchemeExportManager manager({.opener = &none});
  EXPECT_EQ(manager.startExport(bear_, u"T", {TextStep{u"A"}, TextStep{u"B"}}, {}),
            (URLOpenResult{.isOpened = false, .message = u"Bear is not installed"}));
  EXPECT_TRUE(manager.isIdle());
  EXPECT_FALSE(URLSchemeExportManager::authorizeUlysses(kf::Uuid::random(), &none));
  // With Ulysses there, the request carries the destination in its callback.
  const kf::Uuid destination = kf::Uuid::random();
  EXPECT_TRUE(URLSchemeExportManager::authorizeUlysses(destination, &opener_));
  EXPECT_EQ(lastOpened().queryValue("x-success"),
            "kestrow://x-callback-url/ulysses-authorize?dest-id=" + destination.string());
  // Its reply may store a token once; a request that could not be opened leaves none.
  EXPECT_TRUE(URLSchemeExportManager::takeUlyssesAuthorization(destination));
  EXPECT_FALSE(URLSchemeExportManager::takeUlyssesAuthorization(destination));
  EXPECT_FALSE(URLSchemeExportManager::takeUlyssesAuthorization(kf::Uuid::random()));
}

TEST_F(URLSchemeExportManagerTest, takesOnlyStepCallbackURLs) {
  ASSERT_TRUE(manager_.startExport(ulysses_, u"T", {TextStep{u"A"}, TextStep{u"B"}}, {}).isOpened);
  EXPECT_FALSE(manager_.handleCallbackURL("kestrow://oauth/todoist?code=1"));
  EXPECT_FALSE(manager_.handleCallbackURL("kestrow://x-callback-url/open-note?id=1"));
  EXPECT_EQ(opener_.opened.size(), 1U);
  EXPECT_TRUE(manager_.handleCallbackURL(
      "kestrow://x-callback-url/export-step?app=ulysses&targetId=S%201"));
  EXPECT_EQ(lastOpened().path, "/insert");
  EXPECT_EQ(lastOpened().queryValue("id"), "S 1");
}

// ---- Choosing the chain or the one URL.

class MediaStepPlanningTest : public URLSchemeExportManagerTest {
 protected:
  ExportResult plan(const ExportAppConfig& config, const ExportDestination& destination,
                    kf::TextView markdown, const markup::MetadataValues& metadata) {
    std::optional<ExportResult> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await planMediaSteps(
          u"T", kf::Text(markdown), config, destination, metadata, nullptr,
          [this](const ExportDestination&, const std::vector<MediaDrop>& drops) {
            dropReports.push_back(drops);
          },
          {.manager = &manager_,
           .keychain = &keychain,
           .oneShot = [this](kf::Text, kf::Text text, ExportDestination, markup::MetadataValues,
                             DestinationUpdate, MediaDropsHandler) -> kf::Task<ExportResult> {
             oneShotTexts.push_back(std::move(text));
             co_return oneShotResult;
           }});
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 5.0));
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  test::FakeKeychain keychain;
  std::vector<std::vector<MediaDrop>> dropReports;
  std::vector<kf::Text> oneShotTexts;
  ExportResult oneShotResult = ExportSuccess{};
};

TEST_F(MediaStepPlanningTest, setsUlyssesKeywordsThroughAChain) {
  const ExportDestination destination = ulyssesDestination();
  keychain.items[ulyssesTokenAccount(destination.uuid)] = "tok";
  const auto tagged = markup::MetadataValues::parseLines({u"tags=a, b c"});
  EXPECT_EQ(plan(ulysses_, destination, u"Body", tagged), ExportResult{ExportSuccess{}});
  EXPECT_TRUE(oneShotTexts.empty());
  EXPECT_EQ(dropReports.size(), 1U);
  EXPECT_EQ(lastOpened().queryValue("text"), "# T\n\nBody");
  ASSERT_EQ(manager_.pendingStepCount(), 1U);
  manager_.handleCallback("S");
  EXPECT_EQ(lastOpened().queryValue("keywords"), "a,b c");

  // Without a token, or with an empty one, the note goes by one URL.
  keychain.items[ulyssesTokenAccount(destination.uuid)] = "";
  EXPECT_EQ(plan(ulysses_, destination, u"Body", tagged), ExportResult{ExportSuccess{}});
  EXPECT_EQ(oneShotTexts, std::vector<kf::Text>{u"Body"});
  EXPECT_EQ(dropReports, (std::vector<std::vector<MediaDrop>>{{}, {}}));
}

TEST_F(MediaStepPlanningTest, sendsPicturesFirstAndKeywordsLastToUlysses) {
  const ExportDestination destination = ulyssesDestination();
  keychain.items[ulyssesTokenAccount(destination.uuid)] = "tok";
  const fs::path picture = file("p.jpeg", "JPEG");
  const fs::path big = file("big.png", std::string(stepFileSizeLimit + 1, 'x'));
  const kf::Text markdown = u"Intro ![](file://" + kf::toUtf16(picture.string()) +
                            u") ![](file://" + kf::toUtf16(big.string()) + u")";
  EXPECT_EQ(plan(ulysses_, destination, markdown, markup::MetadataValues::parseLines({u"tags=a"})),
            ExportResult{ExportSuccess{}});
  EXPECT_EQ(dropReports,
            (std::vector<std::vector<MediaDrop>>{{{.filename = u"big.png",
                                                   .reason = MediaDrop::Reason::oversized,
                                                   .detail = u"3.0 MB"}}}));
  // The create URL carries no text of the note: the picture goes first, then the text.
  EXPECT_EQ(lastOpened().queryValue("text"), "# T\n\n");
  manager_.handleCallback("S");
  EXPECT_EQ(lastOpened().path, "/attach-image");
  EXPECT_EQ(lastOpened().queryValue("format"), "jpg");
  manager_.handleCallback("S");
  // Only line breaks are trimmed.
  EXPECT_EQ(lastOpened().queryValue("text"), "Intro  ");
  manager_.handleCallback("S");
  EXPECT_EQ(lastOpened().path, "/attach-keywords");
  EXPECT_TRUE(manager_.isIdle());
}

TEST(UlyssesKeywordStep, needsUlyssesTagsAndAToken) {
  test::FakeKeychain keychain;
  const ExportDestination destination = ulyssesDestination();
  const auto tagged = markup::MetadataValues::parseLines({u"tags=a, b c"});
  struct Case {
    const char* name;
    bool isUlysses;
    markup::MetadataValues metadata;
    std::optional<std::string> token;
    std::optional<UlyssesKeywordsStep> step;
  };
  const Case cases[] = {
      {"all there", true, tagged, "tok", UlyssesKeywordsStep{u"a,b c", u"tok"}},
      {"not Ulysses", false, tagged, "tok", std::nullopt},
      {"no tags", true, markup::MetadataValues::empty(), "tok", std::nullopt},
      {"no token", true, tagged, std::nullopt, std::nullopt},
      {"empty token", true, tagged, "", std::nullopt},
      {"token not UTF-8", true, tagged, "\xff\xfe", std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    keychain.items.clear();
    if (item.token) keychain.items[ulyssesTokenAccount(destination.uuid)] = *item.token;
    EXPECT_EQ(ulyssesKeywordStep(item.isUlysses, item.metadata, destination, &keychain), item.step);
  }
}

TEST_F(MediaStepPlanningTest, answersWithTheTextOfWhatFailed) {
  oneShotResult = ExportFailure{.message = u"Bear: note too long"};
  EXPECT_EQ(plan(bear_, bearDestination(), u"Body", markup::MetadataValues::empty()),
            ExportResult{ExportFailure{.message = u"Bear: note too long"}});
  FakeUrlOpener none({});
  URLSchemeExportManager manager({.opener = &none});
  std::optional<ExportResult> result;
  kf::spawnMain([&]() -> kf::Task<void> {
    result = co_await planMediaSteps(u"T", u"![](file:///etc/x.png)", bear_, bearDestination(),
                                     markup::MetadataValues::empty(), nullptr, nullptr,
                                     {.manager = &manager});
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 5.0));
  EXPECT_EQ(*result, ExportResult{ExportFailure{.message = u"Bear is not installed"}});
}

}  // namespace
}  // namespace kestrow::exporting
