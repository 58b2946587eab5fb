// The Craft and Notion clients through the program's HTTP client, against a server on this
// machine.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/export/clients/CraftAPIService.h"
#include "app/export/clients/NotionClient.h"
#include "app/net/linux/SoupHttpClient.h"
#include "platform/base/JsonReader.h"
#include "tests/app/net/linux/LoopbackHttp.h"

namespace kestrow::exporting {
namespace {

using net::test::LoopbackServer;

// Members are built in declaration order and destroyed in reverse, so the HTTP client goes away
// before the server it talks to.
class LoopbackClientsTest : public ::testing::Test {
 protected:
  // Turns a coroutine into a plain call: the task is started on the main loop, which then turns
  // until the result is set. The lambda writes to a local by reference, so this function must not
  // return before the task ends.
  template <class T>
  T run(kf::Task<T> task) {
    std::optional<T> result;
    kf::spawnMain([&result, task = std::move(task)]() mutable -> kf::Task<void> {
      result = co_await std::move(task);
    });
    // A loop that gives up is reported here, and value() on the next line then throws on the empty
    // optional.
    EXPECT_TRUE(net::test::runLoopUntil([&] { return result.has_value(); }));
    return std::move(result).value();
  }
  // Built from the server's own port, so the server has to be up before a client is given this
  // policy.
  [[nodiscard]] net::HostPolicy policy() const {
    return net::test::loopbackPolicy({{127, 0, 0, 1}}, server.port());
  }

  net::test::FakeResolverScope resolver;
  LoopbackServer server;
  platform::SoupHttpClient http;
};

TEST_F(LoopbackClientsTest, CraftRequestsReachTheEndpoint) {
  server.on("/api/documents",
            {.contentType = "application/json", .body = R"({"items":[{"id":"d1"}]})"});
  server.on("/api/blocks",
            {.status = 401, .contentType = "application/json", .body = R"({"error":"x"})"});
  server.on("/api/upload", {.body = "ok"});
  CraftAPIService craft(http, server.url("/api"), "key", policy());

  // The new document's id is read from the first entry of "items" in the answer.
  EXPECT_EQ(run(craft.createDocument("Plan")), CraftResult<std::string>("d1"));
  const auto created = server.lastRequest("/api/documents");
  EXPECT_EQ(created.method, "POST");
  EXPECT_EQ(created.headers.at("authorization"), "Bearer key");
  // Comparing parsed JSON keeps spacing out of the check. A body that does not parse becomes a
  // default Json and fails the comparison.
  EXPECT_EQ(kf::parseJson(created.body).value_or(kf::Json()),
            kf::Json(kf::JsonObject{{"documents", kf::JsonArray{kf::JsonObject{{"title", "Plan"}}}},
                                    {"destination", kf::JsonObject{{"destination", "unsorted"}}}}));

  // The description joins the body's "error" text and the status: "x" with 401 gives "x (401)".
  EXPECT_EQ(run(craft.appendToPage("text", "d1")).error().description(), "x (401)");
  // An upload sends the bytes themselves as the body and takes its content type from the argument,
  // unlike the JSON calls above.
  EXPECT_TRUE(run(craft.upload("PNG", "image/png", {CraftAPIService::UploadTarget::Page{"d1"}})));
  const auto uploaded = server.lastRequest("/api/upload");
  EXPECT_EQ(uploaded.body, "PNG");
  EXPECT_EQ(uploaded.headers.at("content-type"), "image/png");
}

TEST_F(LoopbackClientsTest, NotionRequestsCarryTheirHeadersAndReadErrors) {
  server.on("/v1/users/me", {.contentType = "application/json", .body = R"({"name":"Bot"})"});
  server.on("/v1/pages",
            {.status = 400,
             .contentType = "application/json",
             .body = R"({"message":"body.properties.Due.date.start should be defined."})"});
  NotionClient notion(
      {.http = &http, .endpoints = {.notionAPI = server.url("/v1")}, .policy = policy()});

  EXPECT_EQ(run(notion.currentUserName("tok")), NotionResult<std::string>("Bot"));
  const auto asked = server.lastRequest("/v1/users/me");
  EXPECT_EQ(asked.method, "GET");
  EXPECT_EQ(asked.headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(asked.headers.at("notion-version"), "2025-09-03");
  EXPECT_EQ(asked.headers.at("content-type"), "application/json");

  // The third argument is false, so "p" is sent as a page rather than a database.
  const auto refused =
      run(notion.createPage("tok", "p", false, "T", {}, {}, std::nullopt, std::nullopt));
  // Stops the test here, since the lines below read an error that exists only on failure.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NotionError::Kind::propertyTypeMismatch);
  EXPECT_EQ(refused.error().property, "Due");
  EXPECT_EQ(refused.error().expectedType, "date");
}

}  // namespace
}  // namespace kestrow::exporting
