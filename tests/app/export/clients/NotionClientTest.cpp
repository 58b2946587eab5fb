/*
 * Runs NotionClient without a network, first through its static parsers and then through whole
 * calls. In the fixture tests a scripted HTTP client hands out queued answers in order and records
 * the requests, so answers must be queued before the call that uses them. Waits between retries
 * are recorded instead of slept, and schemas go into a cache the test can inspect. Request indexes
 * and counts keep growing within a test unless the list is cleared.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/clients/NotionClient.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/clients/ScriptedHttpClient.h"

namespace kestrow::exporting {
namespace {

using test::run;

class NotionClientTest : public ::testing::Test {
 protected:
  // The client comes first among the members, so it receives the addresses of http and cache
  // before those are constructed. Its constructor may store these pointers but not use them.
  NotionClient client{{.http = &http,
                       .endpoints = {.notionAPI = "https://api.notion.test/v1"},
                       .sleep = [this](double seconds) -> kf::Task<void> {
                         // Returns at once after noting the wait, so retry tests take no real time
                         // and can compare the exact delays.
                         waits.push_back(seconds);
                         co_return;
                       },
                       .cache = &cache}};

  kf::LogCapture logs;
  test::ScriptedHttpClient http;
  NotionSchemaCache cache;
  std::vector<double> waits;
};

TEST(NotionClientPure, ExtractsPageIdentifiers) {
  const std::string dashed = "01234567-89ab-cdef-0123-456789abcdef";
  // An id is 32 hex digits, with or without dashes, and comes out in lower case with dashes. A "p"
  // query value wins over an id in the path, but "p=short" is no id, so the path's id is used. In
  // the segment of eight x's followed by an id, the last 32 characters count. A single "g" among
  // the 32 makes the text no id.
  const struct {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {
      {"https://www.notion.so/team/Plan-0123456789ABCDEF0123456789ABCDEF", dashed},
      {"  0123456789abcdef0123456789abcdef\n", dashed},
      {"01234567-89ab-cdef-0123-456789abcdef", dashed},
      {"0123456789abcdef0123456789abcdeg", std::nullopt},
      {"https://www.notion.so/"
       "Plan-ffffffffffffffffffffffffffffffff?p=0123456789abcdef0123456789abcdef",
       dashed},
      {"https://www.notion.so/Plan-ffffffffffffffffffffffffffffffff?p=short",
       "ffffffff-ffff-ffff-ffff-ffffffffffff"},
      {"https://www.notion.so/xxxxxxxx0123456789abcdef0123456789abcdef", dashed},
      {"https://www.notion.so/0123456789abcdef0123456789abcdef/title", dashed},
      {"https://www.notion.so/just-a-title", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotionClient::extractPageID(c.text), c.id) << c.text;
  }
}

TEST(NotionClientPure, IconsAndCovers) {
  // Surrounding spaces are trimmed before the text is judged to be an emoji.
  EXPECT_EQ(NotionClient::iconObject(" \xF0\x9F\x8E\x89 "),
            (kf::JsonObject{{"type", "emoji"}, {"emoji", "\xF0\x9F\x8E\x89"}}));
  // The scheme is matched without regard to case, while the URL is passed on exactly as written.
  const kf::JsonObject external{{"type", "external"},
                                {"external", kf::JsonObject{{"url", "HTTPS://x.test/a.png"}}}};
  EXPECT_EQ(NotionClient::iconObject("\tHTTPS://x.test/a.png "), external);
  EXPECT_EQ(NotionClient::coverObject("HTTPS://x.test/a.png"), external);
  // A plain letter, blank text, another scheme and two emoji in a row are all refused, so an icon
  // is either one emoji or one web URL.
  for (const char* none :
       {"a", "", "   ", "ftp://x.test/a.png", "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89"}) {
    EXPECT_EQ(NotionClient::iconObject(std::string(none)), std::nullopt) << none;
  }
  EXPECT_EQ(NotionClient::iconObject(std::nullopt), std::nullopt);
  // A cover can only be a URL, so an emoji that would pass as an icon gives nothing here.
  EXPECT_EQ(NotionClient::coverObject("\xF0\x9F\x8E\x89"), std::nullopt);
}

TEST(NotionClientPure, ReadsMismatchesRetryWaitsAndFingerprints) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  // The name is what stands between "body.properties." and the next dot, and the type runs to the
  // dot after that: "Due", then "date". The rest, "start should be defined.", is dropped.
  EXPECT_EQ(
      NotionClient::parsePropertyTypeMismatch("body.properties.Due.date.start should be defined."),
      (Pair{{"Due", "date"}}));
  // The marker may stand anywhere in the message. With no further dot, the type runs to the end of
  // the text, hence "date start".
  EXPECT_EQ(NotionClient::parsePropertyTypeMismatch("x body.properties.Due.date start"),
            (Pair{{"Due", "date start"}}));
  // The second wording puts the name in backticks and the type in single quotes.
  EXPECT_EQ(NotionClient::parsePropertyTypeMismatch(
                "Property `Tags` is expected to be type 'multi_select'."),
            (Pair{{"Tags", "multi_select"}}));
  // An empty name between two dots, or a message that names no type, is no mismatch at all.
  EXPECT_EQ(NotionClient::parsePropertyTypeMismatch("body.properties..date"), std::nullopt);
  EXPECT_EQ(NotionClient::parsePropertyTypeMismatch("Property `Tags` is wrong"), std::nullopt);

  EXPECT_EQ(NotionClient::retryAfterSeconds("1.5"), 1.5);
  // Long waits are capped at 60 seconds, so a server cannot stall an export for an hour.
  EXPECT_EQ(NotionClient::retryAfterSeconds("3600"), 60);
  // Parsing is strict: a leading space, a negative number and the words for infinity and
  // not-a-number all give nothing.
  for (const char* bad : {"", " 2", "-1", "inf", "nan", "soon"}) {
    EXPECT_EQ(NotionClient::retryAfterSeconds(bad), std::nullopt) << bad;
  }
  // The fingerprint is the first 16 hex digits of the token's SHA-256 digest.
  EXPECT_EQ(NotionClient::tokenFingerprint("abc"), "ba7816bf8f01cfea");
  // The JSON "message" comes first, then the body as plain text. The fallback is used when the
  // body is not valid UTF-8, as with the single byte 0xFF.
  EXPECT_EQ(NotionClient::errorMessage("{\"message\":\"m\"}", "last"), "m");
  EXPECT_EQ(NotionClient::errorMessage("plain", "last"), "plain");
  EXPECT_EQ(NotionClient::errorMessage("\xFF", "last"), "last");
}

TEST(NotionClientPure, ParsesDatabaseSchemas) {
  // Five entries go in and four come out in their written order, because "Odd" has no "type".
  // Stage's options hold an object, a number and an object with an empty name: the number is
  // skipped, the empty name is kept.
  auto schema = NotionClient::parseDatabaseSchema(R"({"properties": {
      "Name": {"type": "title"},
      "Stage": {"type": "status", "status": {"options": [{"name": "Doing"}, 3, {"name": ""}]}},
      "Odd": {"kind": "x"},
      "Tags": {"type": "multi_select", "multi_select": {"options": [{"name": "a"}]}},
      "Due": {"type": "date", "date": {"options": [{"name": "ignored"}]}}}})");
  ASSERT_TRUE(schema);
  ASSERT_EQ(schema->properties.size(), 4U);
  EXPECT_EQ(schema->titlePropertyName, kf::Text(u"Name"));
  EXPECT_EQ(schema->properties[1].options, (std::vector<kf::Text>{u"Doing", u""}));
  EXPECT_EQ(schema->properties[2].name, u"Tags");
  // Due has an option list in its JSON, but options are not read for a date column.
  EXPECT_TRUE(schema->properties[3].options.empty());
  // Valid JSON without "properties" has a message of its own, while text that is not JSON is
  // reported as a transport error.
  EXPECT_EQ(NotionClient::parseDatabaseSchema("{}").error().message,
            "Database response missing properties dict");
  EXPECT_EQ(NotionClient::parseDatabaseSchema("nope").error().kind, NotionError::Kind::transport);
}

TEST_F(NotionClientTest, EveryRequestCarriesVersionTokenAndJSON) {
  http.answer(R"({"name": "Kestrow bot"})");
  EXPECT_EQ(run(client.currentUserName("secret-token")), NotionResult<std::string>("Kestrow bot"));
  ASSERT_EQ(http.requests.size(), 1U);
  EXPECT_EQ(http.requests[0].url, "https://api.notion.test/v1/users/me");
  EXPECT_EQ(http.requests[0].method, "GET");
  EXPECT_EQ(http.header(0, "Notion-Version"), "2025-09-03");
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer secret-token");
  EXPECT_EQ(http.header(0, "Content-Type"), "application/json");

  // An answer without "name" is an error even though its status is 200.
  http.answer(R"({"id": "u"})");
  EXPECT_EQ(run(client.currentUserName("t")).error().message, "Unexpected response from /users/me");
  // Covers the log of both calls above, including the one that failed.
  for (const auto& entry : logs.messages())
    EXPECT_EQ(entry.find("secret-token"), std::string::npos);
}

TEST_F(NotionClientTest, RateLimitsAreRetriedThreeTimes) {
  // Without a Retry-After value the delays are 1 and then 2 seconds, and the third request
  // succeeds.
  http.refuse(429);
  http.refuse(429);
  http.answer(R"({"name": "n"})");
  EXPECT_EQ(run(client.currentUserName("t")), NotionResult<std::string>("n"));
  EXPECT_EQ(waits, (std::vector<double>{1, 2}));

  waits.clear();
  // The first wait takes the server's 0.5. "-3" is not a usable wait, so the later ones fall back
  // to the doubling delay for their attempt: 2, then 4. The fourth refusal ends the call.
  http.refuse(429, {}, "0.5");
  for (int i = 0; i < 3; ++i) http.refuse(429, {}, "-3");
  auto limited = run(client.currentUserName("t"));
  EXPECT_EQ(limited.error().kind, NotionError::Kind::rateLimited);
  EXPECT_EQ(waits, (std::vector<double>{0.5, 2, 4}));
  // Three requests from the first call and four from the second, since only the waits were
  // cleared.
  EXPECT_EQ(http.requests.size(), 7U);
}

TEST_F(NotionClientTest, StatusesBecomeErrors) {
  // An empty 204 counts as a success for the HTTP client but becomes a serverError here. For 401
  // and 404 the kind says enough and the message stays empty. A 400 whose bytes are not UTF-8
  // falls back to "Status 400".
  const struct {
    bool refused;
    int status;
    std::string body;
    NotionError error;
  } cases[] = {
      {false, 204, "", {.kind = NotionError::Kind::serverError, .message = ""}},
      {true, 401, "{}", {.kind = NotionError::Kind::unauthorized}},
      {true, 404, "{}", {.kind = NotionError::Kind::notFound}},
      {true,
       400,
       R"({"message": "body.properties.Due.date.start should be defined."})",
       {.kind = NotionError::Kind::propertyTypeMismatch,
        .message = "body.properties.Due.date.start should be defined.",
        .property = "Due",
        .expectedType = "date"}},
      {true, 400, "\xFF\xFE", {.kind = NotionError::Kind::serverError, .message = "Status 400"}},
      {true,
       503,
       "down for maintenance",
       {.kind = NotionError::Kind::serverError, .message = "down for maintenance"}},
  };
  for (const auto& c : cases) {
    if (c.refused) {
      http.refuse(c.status, c.body);
    } else {
      http.answer(c.body, c.status);
    }
    auto result = run(client.currentUserName("t"));
    ASSERT_FALSE(result) << c.status;
    EXPECT_EQ(result.error(), c.error) << c.status;
  }
  EXPECT_EQ((NotionError{.kind = NotionError::Kind::propertyTypeMismatch,
                         .property = "Due",
                         .expectedType = "date"})
                .description(),
            "Notion column 'Due' expects date; value was rejected.");
  // No status exists when the connection itself fails, so the transport's own text is shown.
  http.failTransport("no route");
  EXPECT_EQ(run(client.currentUserName("t")).error().description(), "no route");
}

TEST_F(NotionClientTest, UploadsSendMultipartToTheAPIHostOnly) {
  // An upload takes two requests: the first creates it and returns an id and a URL, the second
  // sends the bytes to that URL.
  http.answer(
      R"({"id": "up-1", "upload_url": "https://api.notion.test/v1/file_uploads/up-1/send"})");
  http.answer("{}");
  // The length 9 is given because the data holds a zero byte, at which a plain C string would end
  // after "PNG".
  auto id =
      run(client.uploadFile("t", std::string("PNG\0bytes", 9), "a \"b\"\r\n.png", "image/png"));
  EXPECT_EQ(id, NotionResult<std::string>("up-1"));
  ASSERT_EQ(http.requests.size(), 2U);
  // JSON carries the file name unchanged, since its own escaping handles quotes and line breaks.
  EXPECT_EQ(
      http.json(0),
      (kf::Json(kf::JsonObject{{"filename", "a \"b\"\r\n.png"}, {"content_type", "image/png"}})));
  const auto& send = http.requests[1];
  EXPECT_EQ(send.url, "https://api.notion.test/v1/file_uploads/up-1/send");
  const std::string type = http.header(1, "Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0U);
  // The prefix "multipart/form-data; boundary=" is 30 characters long. The boundary is taken from
  // the header because the body has to use the same one.
  const std::string boundary = type.substr(30);
  EXPECT_EQ(boundary.size(), 36U);
  // In the part header the quotes are escaped and the line break is dropped, since a raw one would
  // end the header line early. The closing boundary has two more dashes.
  EXPECT_EQ(send.body, "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a "
                           "\\\"b\\\".png\"\r\nContent-Type: image/png\r\n\r\n" +
                           std::string("PNG\0bytes", 9) + "\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(http.header(1, "Authorization"), "Bearer t");

  // The upload URL must use https and the API's host. Otherwise the token and the file would go
  // wherever the answer points.
  http.answer(
      R"({"id": "up-2", "upload_url": "http://api.notion.test/v1/file_uploads/up-2/send"})");
  EXPECT_EQ(run(client.uploadFile("t", "x", "a.png", "image/png")).error().message,
            "Invalid upload URL: http://api.notion.test/v1/file_uploads/up-2/send");
  http.answer(R"({"id": "up-3", "upload_url": "https://elsewhere.test/send"})");
  EXPECT_EQ(run(client.uploadFile("t", "x", "a.png", "image/png")).error().message,
            "Invalid upload URL: https://elsewhere.test/send");
  // Two requests from the upload that worked and one from each refused one: nothing was sent to
  // either refused URL.
  EXPECT_EQ(http.requests.size(), 4U);

  http.answer(R"({"id": "up-4"})");
  EXPECT_EQ(run(client.uploadFile("t", "x", "a.png", "image/png")).error().message,
            "Missing upload ID or URL in file upload response");
  http.answer(R"({"id": "up-5", "upload_url": "https://api.notion.test/v1/s"})");
  // A 429 on the send step is not retried and arrives as a serverError. A retry would find the
  // script empty and give a different error.
  http.refuse(429, R"({"message": "slow down"})");
  EXPECT_EQ(run(client.uploadFile("t", "x", "a.png", "image/png")).error(),
            (NotionError{.kind = NotionError::Kind::serverError, .message = "slow down"}));
}

TEST_F(NotionClientTest, PagesGoInBatchesOfAHundred) {
  // Each block carries its index, so the order across batches can be checked as well as the
  // counts.
  const auto blocks = [](size_t count) {
    std::vector<kf::Json> list;
    for (size_t i = 0; i < count; ++i)
      list.emplace_back(kf::JsonObject{{"n", static_cast<int64_t>(i)}});
    return list;
  };
  const auto childCount = [this](size_t index) {
    return http.json(index).ifObject()->find("children")->ifArray()->size();
  };
  // 250 blocks need three answers: the page is created with 100, then 100 and 50 are appended to
  // it.
  http.answer(R"({"id": "page-1"})");
  http.answer("{}");
  http.answer("{}");
  auto created = run(client.createPage("t", "p", false, "Plan", {}, blocks(250), std::nullopt,
                                       NotionClient::coverObject("https://x.test/c.png")));
  EXPECT_EQ(created, NotionResult<std::string>("page-1"));
  ASSERT_EQ(http.requests.size(), 3U);
  EXPECT_EQ(http.requests[0].method, "POST");
  EXPECT_EQ(http.requests[0].url, "https://api.notion.test/v1/pages");
  EXPECT_EQ(http.requests[1].method, "PATCH");
  EXPECT_EQ(http.requests[1].url, "https://api.notion.test/v1/blocks/page-1/children");
  EXPECT_EQ(childCount(0), 100U);
  EXPECT_EQ(childCount(1), 100U);
  EXPECT_EQ(childCount(2), 50U);
  const kf::Json last = http.json(2);
  // The third batch starts at block 200, so no block was lost or sent twice at the boundary.
  EXPECT_EQ(*last.ifObject()->find("children")->ifArray()->front().ifObject()->find("n"),
            kf::Json(int64_t{200}));
  // Kept in a variable because body below refers into it.
  const kf::Json first = http.json(0);
  const kf::JsonObject& body = *first.ifObject();
  EXPECT_EQ(*body.find("parent"), kf::Json(kf::JsonObject{{"page_id", "p"}}));
  EXPECT_TRUE(body.contains("cover"));
  EXPECT_FALSE(body.contains("icon"));
  EXPECT_FALSE(body.find("properties")->ifObject()->contains("Name"));

  http.requests.clear();
  // Exactly 100 blocks fit into the creating request, so one answer is enough and no empty append
  // follows.
  http.answer(R"({"id": "page-2"})");
  (void)run(client.createPage("t", "d", true, "Plan", kf::JsonObject{{"title", "old"}}, blocks(100),
                              std::nullopt, std::nullopt));
  ASSERT_EQ(http.requests.size(), 1U);
  const kf::Json database = http.json(0);
  const kf::JsonObject& dbBody = *database.ifObject();
  EXPECT_EQ(*dbBody.find("parent"), kf::Json(kf::JsonObject{{"database_id", "d"}}));
  // For a database the title is written under both "title" and "Name", and it replaces the "old"
  // value the caller passed in.
  const kf::Json title(kf::JsonObject{
      {"title", kf::JsonArray{kf::JsonObject{{"type", "text"},
                                             {"text", kf::JsonObject{{"content", "Plan"}}}}}}});
  EXPECT_EQ(*dbBody.find("properties")->ifObject()->find("title"), title);
  EXPECT_EQ(*dbBody.find("properties")->ifObject()->find("Name"), title);

  http.answer(R"({"ok": true})");
  EXPECT_EQ(run(client.createPage("t", "d", true, "Plan", {}, {}, std::nullopt, std::nullopt))
                .error()
                .message,
            "Missing page ID in response");
}

TEST_F(NotionClientTest, SchemasAreCachedPerTokenAndParentsResolved) {
  const std::string schema = R"({"properties": {"Name": {"type": "title"}}})";
  http.answer(schema);
  // Resolving a parent fetches it as a database, and the schema that comes back is cached.
  auto first = run(client.resolveParentKind("token-a", "db"));
  ASSERT_TRUE(std::holds_alternative<NotionParentKind::Database>(first.value));
  EXPECT_EQ(http.requests[0].url, "https://api.notion.test/v1/databases/db");
  (void)run(client.databaseSchema("token-a", "db"));
  // Still one request: the same token and database are served from the cache. Another token gets
  // its own fetch and entry, so one account never sees a schema read by another.
  EXPECT_EQ(http.requests.size(), 1U);
  http.answer(schema);
  (void)run(client.databaseSchema("token-b", "db"));
  EXPECT_EQ(http.requests.size(), 2U);
  EXPECT_EQ(cache.size(), 2U);

  // The wording is matched without regard to case, and the id is then taken to be a page.
  http.refuse(400, R"({"message": "abc Is A Page, not a database."})");
  EXPECT_EQ(run(client.resolveParentKind("t", "p1")),
            (NotionParentKind{NotionParentKind::Page{"p1"}}));
  // A 404 from the database address is also read as a page.
  http.refuse(404);
  EXPECT_EQ(run(client.resolveParentKind("t", "p2")),
            (NotionParentKind{NotionParentKind::Page{"p2"}}));
  const size_t before = logs.messages().size();
  // A refused token says nothing about the parent, so the kind stays unknown and one line is
  // logged.
  http.refuse(401);
  EXPECT_EQ(run(client.resolveParentKind("t", "p3")),
            (NotionParentKind{NotionParentKind::DatabaseUnknown{"p3"}}));
  const auto messages = logs.messages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_NE(messages.back().find("Notion schema fetch failed for p3"), std::string::npos);
  // None of the three failed lookups left an entry behind.
  EXPECT_EQ(cache.size(), 2U);
}

}  // namespace
}  // namespace kestrow::exporting
