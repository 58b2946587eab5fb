#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/export/credentials/OAuthTypes.h"
#include "app/net/HttpClient.h"
#include "core/interchange/StaticCapabilities.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/Task.h"

// The Notion REST API as the Notion export and the destination settings use it: page links to
// page identifiers, file uploads, database schemas, page creation and the integration's name.
namespace kestrow::exporting {

using interchange::NotionSchema;

struct NotionError {
  enum class Kind {
    serverError,
    propertyTypeMismatch,
    unauthorized,
    notFound,
    rateLimited,
    noToken,
    invalidPageId,
    // The request never got an answer, or the answer was no JSON: `message` says why.
    transport,
  };

  Kind kind = Kind::serverError;
  // serverError and transport: the message; propertyTypeMismatch: the server's whole message.
  std::string message;
  // propertyTypeMismatch only.
  std::string property;
  std::string expectedType;

  bool operator==(const NotionError&) const = default;

  // The text a user reads.
  [[nodiscard]] std::string description() const;
};

template <class T>
using NotionResult = kf::Expected<T, NotionError>;

// What the configured parent turned out to be.
struct NotionParentKind {
  struct Page {
    std::string id;
    bool operator==(const Page&) const = default;
  };
  struct Database {
    std::string id;
    NotionSchema schema;
    bool operator==(const Database&) const = default;
  };
  // The database read failed for another reason; the export still takes it for a database.
  struct DatabaseUnknown {
    std::string id;
    bool operator==(const DatabaseUnknown&) const = default;
  };
  std::variant<Page, Database, DatabaseUnknown> value;
  bool operator==(const NotionParentKind&) const = default;
};

// The database schemas read in this process, by token fingerprint and database identifier.
// Entries are never removed. Main thread.
class NotionSchemaCache {
 public:
  [[nodiscard]] static NotionSchemaCache& shared();

  [[nodiscard]] std::optional<NotionSchema> lookup(const std::string& key) const;
  void store(const std::string& key, NotionSchema schema);
  [[nodiscard]] size_t size() const { return schemas_.size(); }

 private:
  std::map<std::string, NotionSchema> schemas_;
};

// Speaks the API for one caller; every operation takes the integration token and the client
// never keeps it. The token goes only over https to the API's own host. Main thread.
class NotionClient {
 public:
  static constexpr std::string_view notionVersion = "2025-09-03";
  static constexpr size_t blockBatchSize = 100;

  struct Services {
    net::HttpClient* http = nullptr;
    ServiceEndpoints endpoints;
    // The waits between rate-limited attempts; unset: the main loop's sleep.
    std::function<kf::Task<void>(double seconds)> sleep;
    // The host policy of every request; unset: public hosts only.
    std::optional<net::HostPolicy> policy;
    // Unset: the process's cache.
    NotionSchemaCache* cache = nullptr;
  };

  explicit NotionClient(Services services);

  // The dashed, lower-case page identifier of a link or an identifier; nothing when none.
  [[nodiscard]] static std::optional<std::string> extractPageID(std::string_view text);
  // An emoji icon for one non-ASCII character, an external one for an http(s) link.
  [[nodiscard]] static std::optional<kf::JsonObject> iconObject(
      const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<kf::JsonObject> coverObject(
      const std::optional<std::string>& value);

  // Creates a file upload and sends the bytes; answers the upload's identifier.
  [[nodiscard]] kf::Task<NotionResult<std::string>> uploadFile(std::string token, std::string bytes,
                                                               std::string filename,
                                                               std::string mimeType);
  [[nodiscard]] kf::Task<NotionResult<NotionSchema>> databaseSchema(std::string token,
                                                                    std::string databaseID);
  [[nodiscard]] kf::Task<NotionParentKind> resolveParentKind(std::string token, std::string id);
  // The new page's identifier. Blocks past the first 100 are appended in batches of 100.
  [[nodiscard]] kf::Task<NotionResult<std::string>> createPage(
      std::string token, std::string parentID, bool isDatabase, std::string title,
      kf::JsonObject properties, std::vector<kf::Json> children, std::optional<kf::JsonObject> icon,
      std::optional<kf::JsonObject> cover);
  // The token's own user's "name".
  [[nodiscard]] kf::Task<NotionResult<std::string>> currentUserName(std::string token);

  // Exposed for tests and fuzzing.
  [[nodiscard]] static NotionResult<NotionSchema> parseDatabaseSchema(std::string_view body);
  [[nodiscard]] static std::optional<std::pair<std::string, std::string>> parsePropertyTypeMismatch(
      std::string_view message);
  // The "message" of a JSON answer, else the body when it is UTF-8, else `lastResort`.
  [[nodiscard]] static std::string errorMessage(std::string_view body, std::string lastResort);
  // The wait a "Retry-After" value asks for, capped at 60 s; nothing when it is unusable.
  [[nodiscard]] static std::optional<double> retryAfterSeconds(std::string_view value);
  [[nodiscard]] static std::string tokenFingerprint(std::string_view token);

 private:
  kf::Task<NotionResult<std::string>> request(std::string method, std::string path,
                                              std::string token,
                                              std::optional<kf::JsonObject> body);
  kf::Task<NotionResult<void>> sendFileUpload(std::string uploadURL, std::string token,
                                              std::string bytes, std::string filename,
                                              std::string mimeType);
  kf::Task<NotionResult<void>> appendChildren(std::string token, std::string blockID,
                                              std::vector<kf::Json> blocks);
  [[nodiscard]] net::HostPolicy policy() const;
  [[nodiscard]] bool isAPIURL(std::string_view url) const;

  Services services_;
};

}  // namespace kestrow::exporting
