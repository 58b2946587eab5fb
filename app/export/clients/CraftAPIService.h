#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/net/HttpClient.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/Task.h"

// The Craft API at the endpoint the user gave: documents, blocks of Markdown and file uploads.
namespace kestrow::exporting {

struct CraftError {
  enum class Kind { invalidResponse, serverError, networkError, invalidURL };
  Kind kind = Kind::invalidResponse;
  std::string message;
  bool operator==(const CraftError&) const = default;

  // The text a user reads.
  [[nodiscard]] std::string description() const;
};

// Whether a key may be sent to `url`: https with a host, or http to the loopback address of
// this machine ("localhost", 127.0.0.1, ::1), which never leaves it.
[[nodiscard]] bool isCredentialSafeURL(std::string_view url);

template <class T>
using CraftResult = kf::Expected<T, CraftError>;

// One endpoint and key. The key goes only over https. Main thread.
class CraftAPIService {
 public:
  // Where an uploaded file goes: the end of a document, or of the daily note of a day.
  struct UploadTarget {
    struct Page {
      std::string id;
    };
    struct Daily {
      // "yyyy-MM-dd".
      std::string date;
    };
    std::variant<Page, Daily> value;
  };

  CraftAPIService(net::HttpClient& http, std::string baseURL, std::string apiKey,
                  net::HostPolicy policy = net::HostPolicy::publicHosts());

  // Creates one document with `title` in "unsorted"; answers its identifier.
  [[nodiscard]] kf::Task<CraftResult<std::string>> createDocument(std::string title);
  [[nodiscard]] kf::Task<CraftResult<void>> appendToPage(std::string markdown,
                                                         std::string documentID);
  // {"pageId": …, "position": "end"} or {"date": …, "position": "end"}.
  [[nodiscard]] kf::Task<CraftResult<void>> insertBlock(std::string markdown,
                                                        kf::JsonObject position);
  [[nodiscard]] kf::Task<CraftResult<void>> upload(std::string bytes, std::string mimeType,
                                                   UploadTarget target);

  [[nodiscard]] static kf::JsonObject pagePosition(std::string_view documentID);
  [[nodiscard]] static kf::JsonObject dailyPosition(std::string_view date);

  [[nodiscard]] const std::string& baseURL() const { return baseURL_; }

 private:
  kf::Task<CraftResult<std::string>> postJSON(std::string url, kf::JsonObject body,
                                              std::string operation);
  net::HttpClient* http_;
  std::string baseURL_;
  std::string apiKey_;
  net::HostPolicy policy_;
};

}  // namespace kestrow::exporting
