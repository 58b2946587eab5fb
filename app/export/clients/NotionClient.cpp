/*
 * Talks to the Notion API: finds page IDs in pasted text, builds icon and cover values, creates
 * pages, appends blocks, uploads files and reads database columns. JSON calls go through request,
 * which checks the host, retries rate-limited answers and turns other failures into a NotionError;
 * sendFileUpload posts its multipart form itself under the same host check. createPage sends the
 * first batch of blocks with the page and leaves the rest to appendChildren, which needs the new
 * page's ID. resolveParentKind builds on databaseSchema, whose results stay in a cache that
 * several clients may share.
 */
#include "app/export/clients/NotionClient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <glib.h>

#include "app/export/clients/CraftAPIService.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& notionLog() {
  static const kf::Logger log("NotionClient");
  return log;
}

constexpr int maxRetries = 3;
constexpr double maxRetryWait = 60;
constexpr int64_t notionErrorBodyLimit = 1048576;

bool isHexDigit(char c) { return g_ascii_isxdigit(c) != 0; }

// Page IDs are written with or without hyphens; dropping them lets one length and digit test serve
// both forms.
std::string withoutHyphens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '-') out.push_back(c);
  }
  return out;
}

bool allHex(std::string_view text) { return std::all_of(text.begin(), text.end(), isHexDigit); }

// Groups 32 hex digits as 8-4-4-4-12 in lower case; a hyphen goes in before the digits at 8, 12,
// 16 and 20. "0123456789abcdef0123456789ABCDEF" becomes "01234567-89ab-cdef-0123-456789abcdef".
// Callers must pass exactly 32 digits, as the length is not tested here.
std::string dashedPageID(std::string_view digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(g_ascii_tolower(digits[i]));
  }
  return out;
}

// The result is a view into text and lives no longer than the characters behind it. Text made only
// of spaces returns early, so the second search is sure to find a character.
std::string_view trimmed(std::string_view text, std::string_view spaces) {
  const size_t start = text.find_first_not_of(spaces);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(spaces) - start + 1);
}

bool isWebURL(std::string_view text) {
  const std::string owned(text);
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                         g_ascii_strcasecmp(scheme, "https") == 0);
  g_uri_unref(uri);
  return web;
}

kf::JsonObject externalObject(std::string_view url) {
  return {{"type", "external"}, {"external", kf::JsonObject{{"url", url}}}};
}

NotionError serverError(std::string message) {
  return {.kind = NotionError::Kind::serverError, .message = std::move(message)};
}

NotionError transportError(std::string message) {
  return {.kind = NotionError::Kind::transport, .message = std::move(message)};
}

// The parsed answer as an object, or the parse failure.
NotionResult<kf::JsonObject> answerObject(std::string_view body, std::string_view notObject) {
  auto parsed = kf::parseJson(body);
  if (!parsed) return kf::unexpected(transportError("The answer is not JSON"));
  if (const kf::JsonObject* object = parsed->ifObject()) return *object;
  return kf::unexpected(serverError(std::string(notObject)));
}

std::optional<std::string> textMember(const kf::JsonObject& object, std::string_view key) {
  const kf::Json* value = object.find(key);
  if (value == nullptr || value->ifString() == nullptr) return std::nullopt;
  return *value->ifString();
}

// The text after "<word> " and one quote, up to the next quote, at the first place it appears.
std::optional<std::string> quotedAfter(std::string_view message, std::string_view word) {
  constexpr std::string_view quotes = "`'\"";
  const std::string lead = std::string(word) + " ";
  for (size_t at = message.find(lead); at != std::string_view::npos;
       at = message.find(lead, at + 1)) {
    const size_t open = at + lead.size();
    // A hit without a quote right after it is passed over: in "type is wrong, type 'date'" the
    // first "type " is followed by "i", so the second one yields "date". The closing quote may be
    // any of the three marks, whichever comes first.
    if (open >= message.size() || quotes.find(message[open]) == std::string_view::npos) continue;
    const size_t close = message.find_first_of(quotes, open + 1);
    if (close == std::string_view::npos || close == open + 1) continue;
    return std::string(message.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

std::string lowercased(const std::string& text) {
  char* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = lower != nullptr ? lower : text;
  g_free(lower);
  return out;
}

// Requests and bodies are built outside the coroutines: GCC 12 miscompiles brace lists held
// across a suspension.
net::HttpRequest notionRequest(std::string url, net::HostPolicy policy, const std::string& token,
                               std::string method, std::string contentType) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.policy = std::move(policy);
  request.timeout = 30;
  request.headers.emplace_back("Authorization", "Bearer " + token);
  request.headers.emplace_back("Notion-Version", std::string(NotionClient::notionVersion));
  request.headers.emplace_back("Content-Type", std::move(contentType));
  request.method = std::move(method);
  request.errorBodyLimit = notionErrorBodyLimit;
  return request;
}

kf::JsonObject uploadCreationBody(const std::string& filename, const std::string& mimeType) {
  return {{"filename", filename}, {"content_type", mimeType}};
}

kf::JsonObject childrenBody(kf::JsonArray batch) { return {{"children", std::move(batch)}}; }

kf::JsonObject pageBody(const std::string& parentID, bool isDatabase, const std::string& title,
                        kf::JsonObject properties, std::vector<kf::Json> children,
                        std::optional<kf::JsonObject> icon, std::optional<kf::JsonObject> cover) {
  const kf::JsonObject titleValue{
      {"title", kf::JsonArray{kf::JsonObject{{"type", "text"},
                                             {"text", kf::JsonObject{{"content", title}}}}}}};
  properties.set("title", titleValue);
  if (isDatabase) properties.set("Name", titleValue);
  kf::JsonObject body{
      {"parent", kf::JsonObject{{isDatabase ? "database_id" : "page_id", parentID}}},
      {"properties", std::move(properties)},
      {"children", kf::JsonArray(std::move(children))}};
  if (icon) body.set("icon", std::move(*icon));
  if (cover) body.set("cover", std::move(*cover));
  return body;
}

}  // namespace

std::string NotionError::description() const {
  // unauthorized, notFound and rateLimited are made without a message, so their text comes from
  // here alone. A mismatch on column Due with type date reads "Notion column 'Due' expects date;
  // value was rejected."
  switch (kind) {
    case Kind::serverError:
      return "Notion API error: " + message;
    case Kind::propertyTypeMismatch:
      return "Notion column '" + property + "' expects " + expectedType + "; value was rejected.";
    case Kind::unauthorized:
      return "Invalid or expired Notion token. Check your integration settings.";
    case Kind::notFound:
      return "Notion page not found. Make sure the page is shared with your integration.";
    case Kind::rateLimited:
      return "Notion rate limit reached. Try again in a moment.";
    case Kind::noToken:
      return "No Notion API token configured.";
    case Kind::invalidPageId:
      return "Could not parse a valid page ID from the URL.";
    case Kind::transport:
      return message;
  }
  return message;
}

NotionSchemaCache& NotionSchemaCache::shared() {
  static NotionSchemaCache cache;
  return cache;
}

// Hands out a copy, so a later store under the same key does not change what a caller holds.
std::optional<NotionSchema> NotionSchemaCache::lookup(const std::string& key) const {
  const auto found = schemas_.find(key);
  if (found == schemas_.end()) return std::nullopt;
  return found->second;
}

void NotionSchemaCache::store(const std::string& key, NotionSchema schema) {
  schemas_[key] = std::move(schema);
}

NotionClient::NotionClient(Services services) : services_(std::move(services)) {
  // Both defaults are put in place here because request and databaseSchema use them without
  // testing. services_.http gets none and must come from the caller.
  if (!services_.sleep) {
    services_.sleep = [](double seconds) -> kf::Task<void> {
      (void)co_await kf::sleepFor(seconds);
    };
  }
  if (services_.cache == nullptr) services_.cache = &NotionSchemaCache::shared();
}

// Tries three places in turn: the whole text as an ID, then the query values, then the path pieces
// from last to first. The first match wins, and text that is neither an ID nor a URI gives
// nullopt.
std::optional<std::string> NotionClient::extractPageID(std::string_view text) {
  const std::string_view trimmedText = trimmed(text, " \t\r\n\v\f");
  const std::string bare = withoutHyphens(trimmedText);
  if (bare.size() == 32 && allHex(bare)) return dashedPageID(bare);
  const std::string owned(trimmedText);
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> found;
  if (const char* query = g_uri_get_query(uri)) {
    gchar** items = g_strsplit(query, "&", -1);
    for (gchar** item = items; *item != nullptr && !found; ++item) {
      const char* equals = std::strchr(*item, '=');
      if (equals == nullptr) continue;
      // Returns null for a broken escape such as "%zz"; that item is skipped and the search goes
      // on. Otherwise value is a new string, freed once its digits are copied.
      char* value = g_uri_unescape_string(equals + 1, nullptr);
      if (value == nullptr) continue;
      const std::string digits = withoutHyphens(value);
      g_free(value);
      if (digits.size() == 32 && allHex(digits)) found = dashedPageID(digits);
    }
    g_strfreev(items);
  }
  if (!found) {
    const std::string path = g_uri_get_path(uri);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
      // A missing slash gives npos, which min turns into the end of the path. For "/a/b" the ends
      // are 0, 2 and 4, giving "a" and "b"; start then becomes 5 and the loop stops.
      const size_t end = std::min(path.find('/', start), path.size());
      if (end > start) pieces.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    for (auto piece = pieces.rbegin(); piece != pieces.rend() && !found; ++piece) {
      const std::string digits = withoutHyphens(*piece);
      if (digits.size() < 32) continue;
      // A page title may stand before the ID. "Trip-Plan-" plus 32 digits is 40 characters without
      // hyphens, so the cut starts at 40 - 32 = 8, just past "TripPlan".
      const std::string last = digits.substr(digits.size() - 32);
      if (allHex(last)) found = dashedPageID(last);
    }
  }
  g_uri_unref(uri);
  return found;
}

std::optional<kf::JsonObject> NotionClient::iconObject(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view text = trimmed(*value, " \t");
  if (text.empty()) return std::nullopt;
  const kf::Text wide = kf::toUtf16(text);
  // An emoji built from several code points still counts as one grapheme. The first-byte test
  // keeps out a lone ASCII character: "A" is byte 65, goes on to the URL test and ends with no
  // icon.
  if (kf::graphemeRanges(wide).size() == 1 && static_cast<unsigned char>(text.front()) > 127) {
    return kf::JsonObject{{"type", "emoji"}, {"emoji", text}};
  }
  if (isWebURL(text)) return externalObject(text);
  return std::nullopt;
}

std::optional<kf::JsonObject> NotionClient::coverObject(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view text = trimmed(*value, " \t");
  if (text.empty() || !isWebURL(text)) return std::nullopt;
  return externalObject(text);
}

std::string NotionClient::tokenFingerprint(std::string_view token) {
  // Eight bytes of the digest make 16 hex digits, which tell tokens apart in cache keys without
  // storing the token itself.
  return kf::hexLower(kf::sha256(token).substr(0, 8));
}

// Looks for the "message" text of a JSON object first, then takes the body as it stands if it is
// valid UTF-8. Only bytes that cannot be shown as text lead to lastResort.
std::string NotionClient::errorMessage(std::string_view body, std::string lastResort) {
  if (auto parsed = kf::parseJson(body)) {
    if (const kf::JsonObject* object = parsed->ifObject()) {
      if (auto message = textMember(*object, "message")) return *message;
    }
  }
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    return std::string(body);
  }
  return lastResort;
}

std::optional<double> NotionClient::retryAfterSeconds(std::string_view value) {
  // g_ascii_strtod would skip leading spaces by itself, so they are refused beforehand.
  if (value.empty() || g_ascii_isspace(value.front())) return std::nullopt;
  const std::string owned(value);
  char* end = nullptr;
  const double seconds = g_ascii_strtod(owned.c_str(), &end);
  // The number must fill the whole value: "5s" or an HTTP date is refused, and so are "inf" and
  // "nan", which the parser accepts. The caller then falls back to its own delay.
  if (end != owned.c_str() + owned.size() || !std::isfinite(seconds) || seconds < 0) {
    return std::nullopt;
  }
  // A wait of 120 comes back as 60, so a server cannot hold the export for longer per retry.
  return std::min(seconds, maxRetryWait);
}

std::optional<std::pair<std::string, std::string>> NotionClient::parsePropertyTypeMismatch(
    std::string_view message) {
  constexpr std::string_view marker = "body.properties.";
  // First wording, a path: "body.properties.Due.date.start should be text" leaves "Due.date.start
  // should be text" after the marker, so the property is "Due" and the type "date".
  if (const size_t at = message.find(marker); at != std::string_view::npos) {
    const std::string_view rest = message.substr(at + marker.size());
    const size_t firstDot = rest.find('.');
    if (firstDot != std::string_view::npos && firstDot > 0) {
      const std::string_view afterProperty = rest.substr(firstDot + 1);
      const std::string_view type = afterProperty.substr(0, afterProperty.find('.'));
      if (!type.empty()) return std::pair{std::string(rest.substr(0, firstDot)), std::string(type)};
    }
    // With the marker present but no usable name and type after it, the second wording is not
    // tried.
    return std::nullopt;
  }
  // Second wording, quoted words: "Property 'Due' wants type 'date'" yields Due and date. Both
  // must be found.
  auto property = quotedAfter(message, "Property");
  auto type = quotedAfter(message, "type");
  if (property && type) return std::pair{std::move(*property), std::move(*type)};
  return std::nullopt;
}

NotionResult<NotionSchema> NotionClient::parseDatabaseSchema(std::string_view body) {
  auto object = answerObject(body, "Database response missing properties dict");
  if (!object) return kf::unexpected(object.error());
  const kf::Json* properties = object->find("properties");
  if (properties == nullptr || properties->ifObject() == nullptr) {
    return kf::unexpected(serverError("Database response missing properties dict"));
  }
  std::vector<NotionSchema::Property> list;
  for (const auto& member : properties->ifObject()->members()) {
    const kf::JsonObject* entry = member.value.ifObject();
    if (entry == nullptr) continue;
    const auto type = textMember(*entry, "type");
    if (!type) continue;
    NotionSchema::Property property{.name = kf::toUtf16(member.key), .type = kf::toUtf16(*type)};
    // These types keep their choices in an object named after the type, as in {"type": "select",
    // "select": {"options": [{"name": "Open"}]}}. Here own is the inner object, and the column
    // gets the option "Open". Without options the column is still kept, with an empty list.
    if (*type == "select" || *type == "multi_select" || *type == "status") {
      const kf::Json* own = entry->find(*type);
      const kf::Json* options =
          own != nullptr && own->ifObject() != nullptr ? own->ifObject()->find("options") : nullptr;
      if (options != nullptr && options->ifArray() != nullptr) {
        for (const kf::Json& option : *options->ifArray()) {
          if (const kf::JsonObject* choice = option.ifObject()) {
            if (auto name = textMember(*choice, "name")) {
              property.options.push_back(kf::toUtf16(*name));
            }
          }
        }
      }
    }
    list.push_back(std::move(property));
  }
  return NotionSchema::make(std::move(list));
}

net::HostPolicy NotionClient::policy() const {
  return services_.policy ? *services_.policy : net::HostPolicy::publicHosts();
}

bool NotionClient::isAPIURL(std::string_view url) const {
  // An upload address comes out of a server answer, so its host is compared with the configured
  // one before the token goes there. An address without a readable host on either side is refused,
  // and isCredentialSafeURL rules out plain http except to this machine.
  const auto base = net::hostOfWebURL(services_.endpoints.notionAPI);
  const auto host = net::hostOfWebURL(url);
  return base && host && g_ascii_strcasecmp(base->c_str(), host->c_str()) == 0 &&
         isCredentialSafeURL(url);
}

kf::Task<NotionResult<std::string>> NotionClient::request(std::string method, std::string path,
                                                          std::string token,
                                                          std::optional<kf::JsonObject> body) {
  const std::string url = services_.endpoints.notionAPI + path;
  if (!isAPIURL(url)) co_return kf::unexpected(serverError("Invalid URL: " + path));
  net::HttpRequest request =
      notionRequest(url, policy(), token, std::move(method), "application/json");
  if (body) {
    auto written = kf::writeJson(kf::Json(std::move(*body)));
    if (!written) co_return kf::unexpected(transportError("The request could not be written"));
    request.body = std::move(*written);
  }
  // Sends at most four times: attempts 0, 1 and 2 may retry a 429, attempt 3 may not. Without a
  // usable Retry-After value the waits are 1, 2 and 4 seconds.
  for (int attempt = 0;; ++attempt) {
    // Passed without a move, as a retry needs the same request again.
    net::HttpResult answer = co_await services_.http->fetch(request);
    int status = 0;
    std::string responseBody;
    if (answer) {
      status = answer->status;
      responseBody = std::move(answer->body);
      if (status == 200 || status == 201) co_return responseBody;
    } else if (answer.error().kind == net::HttpErrorKind::badStatus && answer.error().status > 0) {
      status = answer.error().status;
      responseBody = answer.error().body;
      if (status == 429 && attempt < maxRetries) {
        const double wait =
            retryAfterSeconds(answer.error().retryAfter).value_or(std::ldexp(1.0, attempt));
        co_await services_.sleep(wait);
        continue;
      }
    } else {
      // No HTTP status means the exchange itself failed; that is not retried here.
      co_return kf::unexpected(transportError(answer.error().description));
    }
    if (status == 401)
      co_return kf::unexpected(NotionError{.kind = NotionError::Kind::unauthorized});
    if (status == 404) co_return kf::unexpected(NotionError{.kind = NotionError::Kind::notFound});
    if (status == 429)
      co_return kf::unexpected(NotionError{.kind = NotionError::Kind::rateLimited});
    std::string message = errorMessage(responseBody, "Status " + std::to_string(status));
    if (status == 400) {
      notionLog().error("Notion API 400: {}", kf::priv(message));
      if (auto mismatch = parsePropertyTypeMismatch(message)) {
        // mismatch holds its own strings, so message can be moved here.
        co_return kf::unexpected(NotionError{.kind = NotionError::Kind::propertyTypeMismatch,
                                             .message = std::move(message),
                                             .property = std::move(mismatch->first),
                                             .expectedType = std::move(mismatch->second)});
      }
    } else {
      notionLog().error("Notion API {}: {}", kf::pub(status), kf::priv(message));
    }
    co_return kf::unexpected(serverError(std::move(message)));
  }
}

kf::Task<NotionResult<void>> NotionClient::sendFileUpload(std::string uploadURL, std::string token,
                                                          std::string bytes, std::string filename,
                                                          std::string mimeType) {
  if (!isAPIURL(uploadURL))
    co_return kf::unexpected(serverError("Invalid upload URL: " + uploadURL));
  // The boundary must not occur inside the file; a random UUID makes that practically impossible.
  const std::string boundary = kf::Uuid::random().string();
  std::string safeName;
  for (char c : filename) {
    // A line break in the name would end the header line early, and a bare quote would end the
    // name, so breaks are dropped and quotes and backslashes escaped: a"b.png becomes a\"b.png.
    if (c == '\r' || c == '\n') continue;
    if (c == '"' || c == '\\') safeName.push_back('\\');
    safeName.push_back(c);
  }
  std::string body = "--" + boundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"file\"; filename=\"" + safeName +
                     "\"\r\n" + "Content-Type: " + mimeType + "\r\n\r\n";
  body += bytes;
  // This line break belongs to the boundary, not to the file, and the two trailing hyphens mark
  // the end of the form.
  body += "\r\n--" + boundary + "--\r\n";
  net::HttpRequest request = notionRequest(uploadURL, policy(), token, "POST",
                                           "multipart/form-data; boundary=" + boundary);
  request.body = std::move(body);
  net::HttpResult answer = co_await services_.http->fetch(std::move(request));
  if (answer) {
    if (answer->status == 200 || answer->status == 201) co_return NotionResult<void>{};
    const std::string message =
        errorMessage(answer->body, "Status " + std::to_string(answer->status));
    notionLog().error("File upload failed {}: {}", kf::pub(answer->status), kf::priv(message));
    co_return kf::unexpected(serverError(message));
  }
  if (answer.error().kind != net::HttpErrorKind::badStatus || answer.error().status <= 0) {
    co_return kf::unexpected(transportError(answer.error().description));
  }
  const int status = answer.error().status;
  const std::string message = errorMessage(answer.error().body, "Status " + std::to_string(status));
  notionLog().error("File upload failed {}: {}", kf::pub(status), kf::priv(message));
  co_return kf::unexpected(serverError(message));
}

kf::Task<NotionResult<std::string>> NotionClient::uploadFile(std::string token, std::string bytes,
                                                             std::string filename,
                                                             std::string mimeType) {
  // Uploading takes two calls: the first registers the file and yields an ID and an address, the
  // second sends the bytes there. The ID is returned only after the bytes were accepted, so a
  // caller does not refer to an unfilled upload.
  auto created =
      co_await request("POST", "/file_uploads", token, uploadCreationBody(filename, mimeType));
  if (!created) co_return kf::unexpected(created.error());
  constexpr std::string_view missing = "Missing upload ID or URL in file upload response";
  auto object = answerObject(*created, missing);
  if (!object) co_return kf::unexpected(object.error());
  auto id = textMember(*object, "id");
  auto uploadURL = textMember(*object, "upload_url");
  if (!id || !uploadURL) co_return kf::unexpected(serverError(std::string(missing)));
  auto sent = co_await sendFileUpload(std::move(*uploadURL), std::move(token), std::move(bytes),
                                      std::move(filename), std::move(mimeType));
  if (!sent) co_return kf::unexpected(sent.error());
  co_return *id;
}

kf::Task<NotionResult<NotionSchema>> NotionClient::databaseSchema(std::string token,
                                                                  std::string databaseID) {
  // Built before token is moved into the request. The fingerprint keeps a schema fetched with one
  // token from being handed to another.
  const std::string key = tokenFingerprint(token) + "|" + databaseID;
  if (auto cached = services_.cache->lookup(key)) co_return *cached;
  auto answer = co_await request("GET", "/databases/" + databaseID, std::move(token), std::nullopt);
  if (!answer) co_return kf::unexpected(answer.error());
  auto schema = parseDatabaseSchema(*answer);
  if (!schema) co_return kf::unexpected(schema.error());
  services_.cache->store(key, *schema);
  co_return *schema;
}

kf::Task<NotionParentKind> NotionClient::resolveParentKind(std::string token, std::string id) {
  auto schema = co_await databaseSchema(std::move(token), id);
  if (schema) co_return NotionParentKind{NotionParentKind::Database{id, std::move(*schema)}};
  const NotionError& error = schema.error();
  // An ID that is not a database answers with 404 or with this wording, and both are taken as a
  // page. Other failures, such as a lost connection, do not settle the kind and give
  // DatabaseUnknown.
  const bool isPage =
      error.kind == NotionError::Kind::notFound ||
      (error.kind == NotionError::Kind::serverError &&
       lowercased(error.message).find("is a page, not a database") != std::string::npos);
  if (isPage) co_return NotionParentKind{NotionParentKind::Page{id}};
  notionLog().error("Notion schema fetch failed for {}: {}", kf::pub(id),
                    kf::pub(error.description()));
  co_return NotionParentKind{NotionParentKind::DatabaseUnknown{id}};
}

kf::Task<NotionResult<std::string>> NotionClient::createPage(
    std::string token, std::string parentID, bool isDatabase, std::string title,
    kf::JsonObject properties, std::vector<kf::Json> children, std::optional<kf::JsonObject> icon,
    std::optional<kf::JsonObject> cover) {
  std::vector<kf::Json> rest;
  // The page request carries at most blockBatchSize blocks. With three more than that, the page
  // takes the first blockBatchSize and rest the last 3; the tail is moved out before resize cuts
  // it off.
  if (children.size() > blockBatchSize) {
    rest.assign(std::make_move_iterator(children.begin() + blockBatchSize),
                std::make_move_iterator(children.end()));
    children.resize(blockBatchSize);
  }
  kf::JsonObject body = pageBody(parentID, isDatabase, title, std::move(properties),
                                 std::move(children), std::move(icon), std::move(cover));
  auto answer = co_await request("POST", "/pages", token, std::move(body));
  if (!answer) co_return kf::unexpected(answer.error());
  auto object = answerObject(*answer, "Missing page ID in response");
  if (!object) co_return kf::unexpected(object.error());
  auto id = textMember(*object, "id");
  if (!id) co_return kf::unexpected(serverError("Missing page ID in response"));
  // The remaining blocks need the new page's ID. If adding them fails, the page is already there
  // and the error is returned in place of its ID.
  if (!rest.empty()) {
    auto appended = co_await appendChildren(std::move(token), *id, std::move(rest));
    if (!appended) co_return kf::unexpected(appended.error());
  }
  co_return *id;
}

kf::Task<NotionResult<void>> NotionClient::appendChildren(std::string token, std::string blockID,
                                                          std::vector<kf::Json> blocks) {
  size_t next = 0;
  // Batches go one after the other to keep the blocks in order. For 2 * blockBatchSize + 3 blocks,
  // three requests go out and the last holds 3. The first failure stops the loop; an empty list
  // sends nothing and succeeds.
  while (next < blocks.size()) {
    const size_t count = std::min(blockBatchSize, blocks.size() - next);
    kf::JsonArray batch(
        std::make_move_iterator(blocks.begin() + static_cast<ptrdiff_t>(next)),
        std::make_move_iterator(blocks.begin() + static_cast<ptrdiff_t>(next + count)));
    next += count;
    auto answer = co_await request("PATCH", "/blocks/" + blockID + "/children", token,
                                   childrenBody(std::move(batch)));
    if (!answer) co_return kf::unexpected(answer.error());
  }
  co_return NotionResult<void>{};
}

kf::Task<NotionResult<std::string>> NotionClient::currentUserName(std::string token) {
  // Needs nothing but the token, so a rejected token shows up here as unauthorized.
  auto answer = co_await request("GET", "/users/me", std::move(token), std::nullopt);
  if (!answer) co_return kf::unexpected(answer.error());
  auto object = answerObject(*answer, "Unexpected response from /users/me");
  if (!object) co_return kf::unexpected(object.error());
  auto name = textMember(*object, "name");
  if (!name) co_return kf::unexpected(serverError("Unexpected response from /users/me"));
  co_return *name;
}

}  // namespace kestrow::exporting
