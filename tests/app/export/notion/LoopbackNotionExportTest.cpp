// One whole Notion export through the program's HTTP client, against a server on this machine.
#include <fstream>

#include <gtest/gtest.h>

#include "app/export/notion/NotionAPIExport.h"
#include "app/net/linux/SoupHttpClient.h"
#include "platform/base/Defaults.h"
#include "platform/base/JsonReader.h"
#include "tests/app/export/credentials/FakeKeychain.h"
#include "tests/app/net/linux/LoopbackHttp.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::exporting {
namespace {

namespace fs = std::filesystem;
using net::test::LoopbackServer;

TEST(LoopbackNotionExport, NoteWithAnImageBecomesAPage) {
  net::test::FakeResolverScope resolver;
  LoopbackServer server;
  platform::SoupHttpClient http;
  // The process id in the name keeps two test processes running at once from sharing, or deleting,
  // one folder.
  const fs::path vault = fs::temp_directory_path() / ("kestrow-notion-loopback-" +
                                                      std::to_string(::getpid()));
  fs::create_directories(vault);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the export reads it.
  std::ofstream(vault / "cat.png", std::ios::binary) << "PNGDATA";

  // The upload takes two requests: this reply hands out the id and the address for the bytes. The
  // address is built from the running server, so the second request comes back to the handler
  // below.
  server.on("/v1/file_uploads",
            {.contentType = "application/json",
             .body = R"({"id":"up-1","upload_url":")" + server.url("/v1/file_uploads/up-1/send") +
                     R"("})"});
  server.on("/v1/file_uploads/up-1/send",
            {.contentType = "application/json", .body = R"({"id":"up-1","status":"uploaded"})"});
  server.on("/v1/pages", {.contentType = "application/json", .body = R"({"id":"page-1"})"});
  NotionClientAPI api({.http = &http,
                       .endpoints = {.notionAPI = server.url("/v1")},
                       .policy = net::test::loopbackPolicy({{127, 0, 0, 1}}, server.port())});

  ExportDestination destination;
  destination.uuid = kf::Uuid::random();
  destination.presetId = u"notion";
  destination.displayName = u"Notion";
  destination.folder = u"https://www.notion.so/Plan-0123456789abcdef0123456789abcdef";
  // The export is given no token of its own further down, so it depends on this entry, stored
  // under the account name derived from the destination's uuid.
  test::FakeKeychain keychain;
  (void)keychain.save(notionTokenAccount(destination.uuid), "tok");
  kf::Defaults defaults("", "/nonexistent");

  auto loaded = rendered::test::loadNote(u"# Trip\n* pack\n* go\n@ cat.png");
  ExportSections sections;
  for (const auto& section : loaded.instance->sections.get()) sections.push_back(section);

  // Stays empty until the coroutine finishes, which is what the loop below waits for. The
  // coroutine captures locals by reference, so they must live until then.
  std::optional<ExportResult> result;
  kf::spawnMain([&]() -> kf::Task<void> {
    result = co_await exportViaAPI(
        u"Trip", destination, sections, markup::MetadataValues::empty(), &api, std::nullopt,
        nullptr,
        {.keychain = &keychain,
         .vaultFolder = [&] { return std::optional<fs::path>(vault); },
         .readableRoots = [&] { return std::vector<fs::path>{vault}; },
         .defaults = &defaults});
  });
  // A timeout is only an EXPECT, so the folder is still removed. The ASSERT after the removal then
  // stops the test before an empty result is read.
  EXPECT_TRUE(net::test::runLoopUntil([&] { return result.has_value(); }));
  fs::remove_all(vault);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, ExportResult(ExportSuccess{}));

  EXPECT_EQ(server.lastRequest("/v1/file_uploads").method, "POST");
  // Searching for the bytes inside the body keeps the check independent of what the request wraps
  // around them.
  EXPECT_NE(server.lastRequest("/v1/file_uploads/up-1/send").body.find("PNGDATA"),
            std::string::npos);
  const auto page = server.lastRequest("/v1/pages");
  EXPECT_EQ(page.method, "POST");
  // A body that doesn't parse becomes a default value, so the failure shows up in the ASSERT
  // below.
  const kf::Json body = kf::parseJson(page.body).value_or(kf::Json());
  const kf::Json* children = body.ifObject() ? body.ifObject()->find("children") : nullptr;
  ASSERT_TRUE(children != nullptr && children->ifArray() && !children->ifArray()->empty());
  EXPECT_EQ(*children->ifArray()->front().ifObject()->find("type")->ifString(), "heading_1");
  // The page must refer to the image by the id from the first upload reply.
  EXPECT_NE(page.body.find("up-1"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::exporting
