/*
 * Posts documents, Markdown blocks and files to Craft and turns the answers into a CraftResult.
 * createDocument, insertBlock and upload each append a path to baseURL_ and ask
 * isCredentialSafeURL before a request carrying the key is built. The two JSON calls share
 * postJSON, which returns the raw answer or a CraftError; upload makes its own request because its
 * body is the file itself. appendToPage is insertBlock aimed at the end of a document, so it
 * passes the same check.
 */
#include "app/export/clients/CraftAPIService.h"

#include <utility>

#include <glib.h>

#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& craftLog() {
  static const kf::Logger log("CraftAPIService");
  return log;
}

constexpr int64_t craftErrorBodyLimit = 1048576;

// Answers end up in messages and logs as text, so a body that is not valid UTF-8 is replaced
// whole.
std::string bodyText(const std::string& body) {
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) return body;
  return "<non-utf8>";
}

// Escapes everything but unreserved characters, so "a&b" becomes "a%26b" and stays one query
// value.
std::string queryValue(std::string_view value) {
  const std::string owned(value);
  char* escaped = g_uri_escape_string(owned.c_str(), nullptr, FALSE);
  std::string out = escaped != nullptr ? escaped : "";
  g_free(escaped);
  return out;
}

CraftError invalidURL() { return {.kind = CraftError::Kind::invalidURL}; }

// Built outside the coroutines: GCC 12 miscompiles brace lists held across a suspension.
net::HttpRequest postRequest(std::string url, const net::HostPolicy& policy,
                             const std::string& apiKey, std::string contentType, std::string body) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.policy = policy;
  request.timeout = 30;
  request.headers.emplace_back("Authorization", "Bearer " + apiKey);
  request.headers.emplace_back("Content-Type", std::move(contentType));
  request.method = "POST";
  request.body = std::move(body);
  request.errorBodyLimit = craftErrorBodyLimit;
  return request;
}

// The API takes a list; one document goes in, which is why createDocument reads only the first
// item of the answer.
kf::JsonObject documentBody(const std::string& title) {
  return {{"documents", kf::JsonArray{kf::JsonObject{{"title", title}}}},
          {"destination", kf::JsonObject{{"destination", "unsorted"}}}};
}

kf::JsonObject blockBody(std::string markdown, kf::JsonObject position) {
  return {{"markdown", std::move(markdown)}, {"position", std::move(position)}};
}

}  // namespace

std::string CraftError::description() const {
  // There is no default label, so compiler warnings can point at a Kind added later; the return
  // after the switch covers a value outside the enum.
  switch (kind) {
    case Kind::invalidResponse:
      return "Invalid response from Craft API: " + message;
    case Kind::serverError:
    case Kind::networkError:
      return message;
    case Kind::invalidURL:
      return "Invalid Craft API URL";
  }
  return message;
}

// Keeps a pointer to http, so the client must outlive this object and its running coroutines.
CraftAPIService::CraftAPIService(net::HttpClient& http, std::string baseURL, std::string apiKey,
                                 net::HostPolicy policy)
    : http_(&http),
      baseURL_(std::move(baseURL)),
      apiKey_(std::move(apiKey)),
      policy_(std::move(policy)) {}

bool isCredentialSafeURL(std::string_view url) {
  const std::string owned(url);
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool safe = false;
  // GLib gives an IPv6 host without its brackets, so [::1] in a URL compares as ::1. The whole
  // host is compared, so a longer name that merely starts with "localhost" is refused over http.
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    const bool loopback = g_ascii_strcasecmp(host, "localhost") == 0 ||
                          std::string_view(host) == "127.0.0.1" || std::string_view(host) == "::1";
    safe = g_ascii_strcasecmp(scheme, "https") == 0 ||
           (g_ascii_strcasecmp(scheme, "http") == 0 && loopback);
  }
  // scheme and host point into uri, so it is released only after the comparisons.
  g_uri_unref(uri);
  return safe;
}

kf::JsonObject CraftAPIService::pagePosition(std::string_view documentID) {
  return {{"pageId", documentID}, {"position", "end"}};
}

kf::JsonObject CraftAPIService::dailyPosition(std::string_view date) {
  return {{"date", date}, {"position", "end"}};
}

kf::Task<CraftResult<std::string>> CraftAPIService::postJSON(std::string url, kf::JsonObject body,
                                                             std::string operation) {
  auto written = kf::writeJson(kf::Json(std::move(body)));
  if (!written) {
    co_return kf::unexpected(
        CraftError{.kind = CraftError::Kind::invalidResponse,
                   .message = operation + ": the request could not be written"});
  }
  net::HttpResult answer = co_await http_->fetch(
      postRequest(std::move(url), policy_, apiKey_, "application/json", std::move(*written)));
  if (answer) co_return std::move(answer->body);
  const net::HttpError& error = answer.error();
  // Only an answer with a real HTTP status has a body worth reading; a lost connection or similar
  // keeps the client's own description.
  if (error.kind != net::HttpErrorKind::badStatus || error.status <= 0) {
    co_return kf::unexpected(
        CraftError{.kind = CraftError::Kind::networkError, .message = error.description});
  }
  const std::string text = bodyText(error.body);
  craftLog().error("{} failed ({}): {}", kf::pub(operation), kf::pub(error.status), kf::priv(text));
  // Prefers the server's own words: status 404 with {"error": "No such page"} gives "No such page
  // (404)". A body of another shape falls through to the message with the operation, status and
  // full text.
  if (auto parsed = kf::parseJson(error.body)) {
    if (const kf::JsonObject* object = parsed->ifObject()) {
      const kf::Json* message = object->find("error");
      if (message != nullptr && message->ifString() != nullptr) {
        co_return kf::unexpected(CraftError{
            .kind = CraftError::Kind::serverError,
            .message = *message->ifString() + " (" + std::to_string(error.status) + ")"});
      }
    }
  }
  co_return kf::unexpected(
      CraftError{.kind = CraftError::Kind::invalidResponse,
                 .message = operation + " status " + std::to_string(error.status) + ": " + text});
}

kf::Task<CraftResult<std::string>> CraftAPIService::createDocument(std::string title) {
  std::string url = baseURL_ + "/documents";
  if (!isCredentialSafeURL(url)) co_return kf::unexpected(invalidURL());
  craftLog().info("Creating document: {}", kf::priv(title));
  auto answer = co_await postJSON(std::move(url), documentBody(title), "createDocument");
  if (!answer) co_return kf::unexpected(answer.error());
  // Expects {"items": [{"id": "..."}]} and tests each level before going down, so an answer of a
  // different shape ends in the error below, not in a bad access.
  if (auto parsed = kf::parseJson(*answer)) {
    if (const kf::JsonObject* object = parsed->ifObject()) {
      const kf::Json* items = object->find("items");
      if (items != nullptr && items->ifArray() != nullptr && !items->ifArray()->empty()) {
        if (const kf::JsonObject* first = items->ifArray()->front().ifObject()) {
          const kf::Json* id = first->find("id");
          if (id != nullptr && id->ifString() != nullptr) co_return *id->ifString();
        }
      }
    }
  }
  co_return kf::unexpected(
      CraftError{.kind = CraftError::Kind::invalidResponse,
                 .message = "Could not parse document ID from: " + bodyText(*answer)});
}

kf::Task<CraftResult<void>> CraftAPIService::insertBlock(std::string markdown,
                                                         kf::JsonObject position) {
  std::string url = baseURL_ + "/blocks";
  if (!isCredentialSafeURL(url)) co_return kf::unexpected(invalidURL());
  // Logged before the call below moves both values away. The length is in characters, not bytes:
  // "é" counts as 1 though it takes 2 bytes.
  craftLog().info(
      "Inserting block at {}, markdown length: {}",
      kf::priv(kf::writeJson(kf::Json(position)).value_or("")),
      static_cast<int64_t>(g_utf8_strlen(markdown.c_str(), static_cast<gssize>(markdown.size()))));
  auto answer = co_await postJSON(
      std::move(url), blockBody(std::move(markdown), std::move(position)), "insertBlock");
  if (!answer) co_return kf::unexpected(answer.error());
  co_return CraftResult<void>{};
}

kf::Task<CraftResult<void>> CraftAPIService::appendToPage(std::string markdown,
                                                          std::string documentID) {
  co_return co_await insertBlock(std::move(markdown), pagePosition(documentID));
}

kf::Task<CraftResult<void>> CraftAPIService::upload(std::string bytes, std::string mimeType,
                                                    UploadTarget target) {
  std::string url = baseURL_ + "/upload";
  // Checked before the query is added; the parts added later are fixed text and escaped values, so
  // scheme and host stay as tested.
  if (!isCredentialSafeURL(url)) co_return kf::unexpected(invalidURL());
  url += url.find('?') == std::string::npos ? "?" : "&";
  if (const auto* page = std::get_if<UploadTarget::Page>(&target.value)) {
    url += "pageId=" + queryValue(page->id);
  } else {
    url += "date=" + queryValue(std::get<UploadTarget::Daily>(target.value).date);
  }
  url += "&position=end";
  net::HttpRequest request =
      postRequest(std::move(url), policy_, apiKey_, std::move(mimeType), std::move(bytes));
  // A success body is not read, so a long one is cut at the limit.
  request.maxBytes = craftErrorBodyLimit;
  request.overLimit = net::OverLimit::truncate;
  net::HttpResult answer = co_await http_->fetch(std::move(request));
  if (answer) co_return CraftResult<void>{};
  const net::HttpError& error = answer.error();
  if (error.kind != net::HttpErrorKind::badStatus || error.status <= 0) {
    co_return kf::unexpected(
        CraftError{.kind = CraftError::Kind::networkError, .message = error.description});
  }
  // The error body is left out here: status 413 gives "Upload failed with status 413".
  co_return kf::unexpected(
      CraftError{.kind = CraftError::Kind::invalidResponse,
                 .message = "Upload failed with status " + std::to_string(error.status)});
}

}  // namespace kestrow::exporting
