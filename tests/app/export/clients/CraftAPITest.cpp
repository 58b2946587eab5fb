/*
 * Tests the Craft client and the export built on it against a scripted HTTP client that records
 * requests and hands out prepared replies, so no network is needed. The service tests check URLs,
 * headers, bodies and error texts for single calls. The export tests run the whole sequence of
 * document creation, text inserts and file uploads, then read the outcome from the recorded
 * requests and the ActionFeedback object. Replies are consumed in the order they were queued, so
 * that order has to match the expected requests.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/clients/CraftAPIExport.h"
#include "app/export/clients/CraftAPIService.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/clients/ScriptedHttpClient.h"

namespace kestrow::exporting {
namespace {

using test::run;

// Starts the task on the main loop and turns the loop until the flag is set or the limit of 5 runs
// out. ASSERT_TRUE requires a void function and leaves only this helper, so after a timeout the
// calling test continues.
void runToEnd(kf::Task<void> task) {
  bool done = false;
  kf::spawnMain([&done, task = std::move(task)]() mutable -> kf::Task<void> {
    co_await std::move(task);
    done = true;
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 5));
}

// Member order matters: http must exist before craft, which is constructed with it, and is
// destroyed after it. The log capture comes first, so it is active while both are built.
class CraftAPIServiceTest : public ::testing::Test {
 protected:
  kf::LogCapture logs;
  test::ScriptedHttpClient http;
  // The endpoint ends in a slash and the service adds another before its path, which is why the
  // expected URLs contain "x//documents".
  CraftAPIService craft{http, "https://h/x/", "key-1"};
};

TEST_F(CraftAPIServiceTest, CreatesDocuments) {
  http.answer(R"({"items": [{"id": "doc-1"}]})");
  EXPECT_EQ(run(craft.createDocument("Plan")), CraftResult<std::string>("doc-1"));
  const auto& request = http.requests.at(0);
  EXPECT_EQ(request.url, "https://h/x//documents");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer key-1");
  EXPECT_EQ(http.header(0, "Content-Type"), "application/json");
  EXPECT_EQ(http.json(0),
            kf::Json(kf::JsonObject{{"documents", kf::JsonArray{kf::JsonObject{{"title", "Plan"}}}},
                                    {"destination", kf::JsonObject{{"destination", "unsorted"}}}}));

  // A successful status is not enough: without an item there is no identifier, and the error
  // quotes the received body.
  http.answer(R"({"items": []})");
  EXPECT_EQ(run(craft.createDocument("Plan")).error().description(),
            "Invalid response from Craft API: Could not parse document ID from: {\"items\": []}");
  http.refuse(500, "boom");
  EXPECT_EQ(run(craft.createDocument("Plan")).error().description(),
            "Invalid response from Craft API: createDocument status 500: boom");
  // The byte 0xFF can never occur in valid UTF-8, so the message shows a placeholder instead of
  // the raw body.
  http.refuse(500, "\xFF");
  EXPECT_EQ(run(craft.createDocument("Plan")).error().description(),
            "Invalid response from Craft API: createDocument status 500: <non-utf8>");
  // A transport failure is its own kind, networkError, and carries the transport's message, unlike
  // the refusals above, where a reply did arrive.
  http.failTransport("Could not connect");
  EXPECT_EQ(run(craft.createDocument("Plan")).error(),
            (CraftError{.kind = CraftError::Kind::networkError, .message = "Could not connect"}));
  // Looks through the messages of all five calls above, failures included, because error paths are
  // where a key would most easily slip into a log.
  for (const auto& message : logs.messages()) EXPECT_EQ(message.find("key-1"), std::string::npos);
}

TEST_F(CraftAPIServiceTest, InsertsBlocksAndUploads) {
  // When the refusal's body is JSON with an error field, that text and the status make up the
  // whole description, in place of the "Invalid response" wording used for a plain body.
  http.refuse(401, R"({"error":"x"})");
  EXPECT_EQ(run(craft.appendToPage("# Hi", "doc-1")).error().description(), "x (401)");
  EXPECT_EQ(http.requests[0].url, "https://h/x//blocks");
  EXPECT_EQ(http.json(0),
            kf::Json(kf::JsonObject{
                {"markdown", "# Hi"},
                {"position", kf::JsonObject{{"pageId", "doc-1"}, {"position", "end"}}}}));

  http.answer("");
  EXPECT_TRUE(
      run(craft.upload("bytes", "image/png", {CraftAPIService::UploadTarget::Page{"d 1&"}})));
  // The page identifier is percent-encoded. Left as it is, the & in "d 1&" would end the pageId
  // parameter early.
  EXPECT_EQ(http.requests[1].url, "https://h/x//upload?pageId=d%201%26&position=end");
  EXPECT_EQ(http.requests[1].body, "bytes");
  EXPECT_EQ(http.header(1, "Content-Type"), "image/png");
  http.refuse(413);
  EXPECT_EQ(
      run(craft.upload("b", "image/png", {CraftAPIService::UploadTarget::Daily{"2026-12-30"}}))
          .error()
          .description(),
      "Invalid response from Craft API: Upload failed with status 413");
  // A daily target is addressed by date instead of pageId; the position stays the same.
  EXPECT_EQ(http.requests[2].url, "https://h/x//upload?date=2026-12-30&position=end");
}

TEST(CraftAPIServiceURLs, TheKeyTravelsOnlyOverHttps) {
  test::ScriptedHttpClient http;
  for (const char* endpoint : {"http://h/x", "http://127.0.0.2/x", "not a url", "", "https://"}) {
    CraftAPIService craft{http, endpoint, "key"};
    EXPECT_EQ(run(craft.createDocument("t")).error().description(), "Invalid Craft API URL");
    EXPECT_EQ(run(craft.insertBlock("m", CraftAPIService::dailyPosition("d"))).error().kind,
              CraftError::Kind::invalidURL);
    EXPECT_EQ(run(craft.upload("b", "image/png", {CraftAPIService::UploadTarget::Page{"d"}}))
                  .error()
                  .kind,
              CraftError::Kind::invalidURL);
  }
  // The check comes before any traffic: three calls for each of five endpoints leave no recorded
  // request.
  EXPECT_TRUE(http.requests.empty());
}

TEST(CraftAPIServiceURLs, CredentialSafeURLs) {
  // Scheme and host are compared without regard to case, and http is accepted only for hosts that
  // name this machine.
  for (const char* safe : {"https://h/x", "HTTPS://h", "http://127.0.0.1:8080/x", "http://[::1]/x",
                           "http://LOCALHOST/x"}) {
    EXPECT_TRUE(isCredentialSafeURL(safe)) << safe;
  }
  for (const char* unsafe :
       {"http://h/x", "http://localhost.h/x", "ftp://h/x", "https:///x", "x"}) {
    EXPECT_FALSE(isCredentialSafeURL(unsafe)) << unsafe;
  }
}

TEST(UploadMIMEType, ByExtension) {
  // Extensions match in either case, and one that is not a listed image type, such as pdf, gets
  // the generic binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"png", "image/png"},
      {"JPG", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"HEIC", "image/heic"},
      {"TIF", "image/tiff"},
      {"tiff", "image/tiff"},
      {"bmp", "image/bmp"},
      {"pdf", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [extension, type] : cases)
    EXPECT_EQ(uploadMIMEType(extension), type) << extension;
}

class CraftAPIExportTest : public ::testing::Test {
 protected:
  // Runs a complete export with fixed surroundings, so a test varies only the daily flag, the
  // steps and the queued replies. The body text is passed each time, but it is used only when
  // hasFileSteps is false.
  void exportNote(bool daily, bool hasFileSteps, std::vector<ExportStep> steps) {
    runToEnd(runCraftAPIExport(
        daily, "https://craft.test/api", "key", u"Plan", destination, hasFileSteps,
        std::move(steps), u"the whole body", u"My Craft",
        {.http = &http,
         .readFile = [this](const std::filesystem::path& path)
             -> kf::Expected<std::string, ExportFileRefusal> {
           // Stands for a file that is no longer on disk. Other names return bytes containing the
           // name, which lets a test tell whose content was uploaded.
           if (path.filename() == "gone.png") {
             return kf::unexpected(ExportFileRefusal{.cause = ExportFileRefusalCause::missing});
           }
           return "bytes of " + path.filename().string();
         },
         .today = [] { return std::string("2026-12-30"); },
         .feedback = &feedback}));
  }
  [[nodiscard]] std::vector<std::string> urls() const {
    std::vector<std::string> list;
    for (const auto& request : http.requests) list.push_back(request.url);
    return list;
  }
  static FileStep file(const char* name) {
    return {.path = std::string("/vault/media/") + name, .filename = kf::toUtf16(name)};
  }

  kf::LogCapture logs;
  test::ScriptedHttpClient http;
  ActionFeedback feedback;
  kf::Uuid destination = kf::Uuid::random();
  kf::Uuid other = kf::Uuid::random();
};

TEST_F(CraftAPIExportTest, AFailedCreationInsertsNothing) {
  // An error of another destination is set beforehand to show that this export adds its own entry
  // and leaves the older one alone.
  feedback.setExportError(other, u"older failure");
  http.refuse(401, R"({"error":"bad key"})");
  exportNote(false, true, {TextStep{u"a"}, file("a.png")});
  // The refused creation is the only request: with no document to address, neither the text nor
  // the file is sent.
  EXPECT_EQ(http.requests.size(), 1U);
  EXPECT_EQ(feedback.exportErrors(),
            (ExportErrors{{other, u"older failure"}, {destination, u"Craft API: bad key (401)"}}));
}

TEST_F(CraftAPIExportTest, WithoutFilesTheBodyGoesInOneInsert) {
  http.answer(R"({"items": [{"id": "doc-1"}]})");
  http.answer("{}");
  // With no file steps the step list is not consulted, so "ignored" must not appear and the whole
  // body goes out in a single insert.
  exportNote(false, false, {TextStep{u"ignored"}});
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://craft.test/api/documents",
                                              "https://craft.test/api/blocks"}));
  EXPECT_EQ(*http.json(1).ifObject()->find("markdown"), kf::Json("the whole body"));
  EXPECT_TRUE(feedback.exportErrors().empty());

  // Clearing the recorded requests makes index 0 refer to the second run.
  http.requests.clear();
  http.refuse(500, "down");
  // A daily export creates no document, so its single request is the insert, and the refusal of
  // that insert is reported as the export's error.
  exportNote(true, false, {});
  ASSERT_EQ(http.requests.size(), 1U);
  EXPECT_EQ(*http.json(0).ifObject()->find("position"),
            kf::Json(CraftAPIService::dailyPosition("2026-12-30")));
  EXPECT_EQ(feedback.exportErrors().at(destination),
            u"Craft API: Invalid response from Craft API: insertBlock status 500: down");
}

TEST_F(CraftAPIExportTest, FailedFilesAreListedWithTheFirstReason) {
  // Six replies serve seven steps plus the creation: gone.png fails while being read and the
  // keywords step is not sent, so neither uses up a reply.
  http.answer(R"({"items": [{"id": "doc-1"}]})");
  http.answer("{}");  // text
  http.refuse(500);   // a.png
  http.refuse(502);   // b.png
  http.answer("{}");  // ok.png
  http.refuse(503);   // c.png
  exportNote(false, true,
             {TextStep{u"intro"}, file("a.png"), file("b.png"), file("ok.png"), file("c.png"),
              file("gone.png"), UlyssesKeywordsStep{u"k", u"t"}});
  EXPECT_EQ(urls(), (std::vector<std::string>{
                        "https://craft.test/api/documents", "https://craft.test/api/blocks",
                        "https://craft.test/api/upload?pageId=doc-1&position=end",
                        "https://craft.test/api/upload?pageId=doc-1&position=end",
                        "https://craft.test/api/upload?pageId=doc-1&position=end",
                        "https://craft.test/api/upload?pageId=doc-1&position=end"}));
  EXPECT_EQ(http.requests[4].body, "bytes of ok.png");
  // The message names the first three failed files and counts the others, so four failures end in
  // "(+ 1 more)". The reason is that of a.png, status 500, not the later 502 or 503.
  EXPECT_EQ(feedback.exportErrors().at(destination),
            u"Craft API: doc created, but 4 files failed (a.png, b.png, c.png (+ 1 more)): "
            u"Invalid response from Craft API: Upload failed with status 500");
  // Unlike the message, the summary lists all four dropped files, in step order, and tells a
  // missing file from a failed upload.
  const auto& summary = feedback.lastExportSummary().destinations;
  ASSERT_EQ(summary.size(), 1U);
  EXPECT_EQ(summary[0].destinationName, u"My Craft");
  ASSERT_EQ(summary[0].mediaDropped.size(), 4U);
  EXPECT_EQ(summary[0].mediaDropped[3],
            (MediaDrop{.filename = u"gone.png", .reason = MediaDrop::Reason::missingFile}));
  EXPECT_EQ(summary[0].mediaDropped[0].reason, MediaDrop::Reason::uploadFailed);
}

TEST_F(CraftAPIExportTest, DailyNotesMissingFilesAndTextFailures) {
  // Refuses the text insert while the upload succeeds. The export carries on with the file, and no
  // export error is recorded for the text.
  http.refuse(500);  // text step fails
  http.answer("{}");
  exportNote(true, true, {TextStep{u"a"}, file("ok.png")});
  EXPECT_EQ(urls(), (std::vector<std::string>{
                        "https://craft.test/api/blocks",
                        "https://craft.test/api/upload?date=2026-12-30&position=end"}));
  EXPECT_TRUE(feedback.exportErrors().empty());

  // The second run shows the singular wording for one failed file and the reason given when the
  // file cannot be read. Only the text insert needs a reply.
  http.answer("{}");
  exportNote(true, true, {TextStep{u"a"}, file("gone.png")});
  EXPECT_EQ(
      feedback.exportErrors().at(destination),
      u"Craft API: doc created, but 1 file failed (gone.png): file missing on disk: gone.png");
}

TEST_F(CraftAPIExportTest, ADocumentWithoutIdentifierGoesToTheDailyNote) {
  // The creation itself is answered successfully, so the export continues, but there is no
  // identifier to address a page with. The second request therefore carries the daily position for
  // the fixed date, even though the daily flag is false.
  http.answer(R"({"items": [{"id": ""}]})");
  http.answer("{}");
  exportNote(false, false, {});
  ASSERT_EQ(http.requests.size(), 2U);
  EXPECT_EQ(*http.json(1).ifObject()->find("position"),
            kf::Json(CraftAPIService::dailyPosition("2026-12-30")));
}

}  // namespace
}  // namespace kestrow::exporting
