#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/net/PublicHosts.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"

// The one way the application talks to the web: GET and POST requests over http and https, with
// redirects followed by the client itself so that every hop passes the caller's host policy. An
// "Authorization" header is sent only to the host it was given for: a redirect to another
// scheme, host or port drops it.
namespace kestrow::net {

// One address a request would connect to.
struct PeerAddress {
  std::variant<IPv4Address, IPv6Address> address;
  uint16_t port = 0;
  bool operator==(const PeerAddress&) const = default;
};

// Which hosts a request may reach. `admitsHost` sees each hop's host as the URL's parser gives
// it (an IPv6 literal without its brackets); `admitsAddress` sees every address the name
// resolves to, and the peer once connected. Both must hold for every hop. Called on the
// client's worker threads, so they must be safe to call from any thread.
struct HostPolicy {
  std::function<bool(std::string_view host)> admitsHost;
  std::function<bool(const PeerAddress& peer)> admitsAddress;

  // The public network only: `isPublicLinkPreviewHost` and the IPv4 and IPv6 address rules.
  [[nodiscard]] static HostPolicy publicHosts();
};

// What a body longer than the request's `maxBytes` does.
enum class OverLimit {
  // The request fails with `tooLarge`.
  fail,
  // Reading stops there and the first `maxBytes` are the body (the first part of a page).
  truncate,
};

struct HttpRequest {
  std::string url;
  HostPolicy policy = HostPolicy::publicHosts();
  // The body may be at most this long: a longer Content-Length fails before the body is read,
  // and a body that grows past it fails as soon as it does.
  int64_t maxBytes = 10 * 1048576;
  OverLimit overLimit = OverLimit::fail;
  // The whole request, redirects and body included, in seconds.
  double timeout = 30;
  // Redirects followed at most; one more fails.
  int maxRedirects = 5;
  // When set, the body goes to a new file at this path (never an existing one: then the request
  // fails) instead of memory; the file is removed when the request fails.
  std::optional<std::filesystem::path> bodyFile;
  std::vector<std::pair<std::string, std::string>> headers;
  // "GET" unless said otherwise; a "POST" sends `body`. A 301, 302 or 303 redirect continues
  // as a "GET" without the body, as browsers do; 307 and 308 send both again.
  std::string method = "GET";
  std::string body;
  // The body of an answer outside 2xx is kept in the error up to this many bytes (none by
  // default), for callers that read the service's reason.
  int64_t errorBodyLimit = 0;
};

struct HttpResponse {
  // A 2xx status: any other answer is an error.
  int status = 0;
  // The address the body came from, after redirects.
  std::string finalURL;
  // The Content-Type header as sent; empty without one.
  std::string contentType;
  // The body, unless it went to the request's `bodyFile`.
  std::string body;
  int64_t byteCount = 0;
};

enum class HttpErrorKind {
  invalidURL,
  // A hop's host or one of its addresses is refused by the policy; nothing was sent to it.
  nonPublicHost,
  tooManyRedirects,
  // A status outside 2xx (`status` holds it), or a redirect without a usable Location.
  badStatus,
  tooLarge,
  timedOut,
  cancelled,
  // Resolution, connection, TLS or reading failed, or the body file could not be written.
  transport,
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::transport;
  std::string description;
  int status = 0;
  // For `tooLarge`: the Content-Length announced, else the bytes read when the limit was passed.
  int64_t byteCount = 0;
  // For `badStatus`: the answer's body, up to the request's `errorBodyLimit`.
  std::string body;
  // For `badStatus`: the answer's "Retry-After" header as sent; empty without one.
  std::string retryAfter;
  bool operator==(const HttpError&) const = default;
};

using HttpResult = kf::Expected<HttpResponse, HttpError>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fetches `request`; the task may be cancelled. Main thread (the work leaves it).
  [[nodiscard]] virtual kf::Task<HttpResult> fetch(HttpRequest request) = 0;
};

// The host of an http or https URL as its parser sees it, for logs and rules; none for other
// URLs.
[[nodiscard]] std::optional<std::string> hostOfWebURL(std::string_view url);

}  // namespace kestrow::net
