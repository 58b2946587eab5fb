/*
 * Runs each request to its end on a worker thread, as a chain of hops in which the next one starts
 * only when the last answered with a redirect. A hop checks the host and its resolved addresses,
 * sends, has a newly connected peer checked from a signal handler, and reads the answer into
 * memory or a file. One cancellable ties this together: the watchdog on the main context and the
 * peer check both stop blocked I/O through it. The time-out and the peer check each set a flag
 * before cancelling, and the worker reads those flags to tell why it was stopped.
 */
#include "app/net/linux/SoupHttpClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

const kf::Logger& httpLog() {
  static const kf::Logger logger("HttpClient");
  return logger;
}

net::HttpError httpError(net::HttpErrorKind kind, std::string description, int status = 0) {
  return {.kind = kind, .description = std::move(description), .status = status};
}

// Cancels a request's I/O when its task is cancelled or its time is up. The check runs on the
// main context, which is free while the worker waits; the worker reads `timedOut` afterwards.
class RequestWatchdog {
 public:
  // `state_` is initialised before `timedOut_`, which copies its flag from it, so the two fields
  // have to stay in this order. A timeout of 2.5 puts the deadline 2,500,000 microseconds ahead on
  // the monotonic clock; a negative one counts as 0 and is up at the first check.
  RequestWatchdog(GCancellable* cancellable, kf::CancellationToken token, double seconds)
      : state_(new State{
            .cancellable = G_CANCELLABLE(g_object_ref(cancellable)),
            .token = std::move(token),
            .deadline = g_get_monotonic_time() + static_cast<gint64>(std::max(seconds, 0.0) * 1e6),
            .timedOut = std::make_shared<std::atomic<bool>>(false)}),
        timedOut_(state_->timedOut) {
    source_ = g_timeout_source_new(25);
    g_source_set_callback(source_, &RequestWatchdog::check, state_,
                          [](gpointer data) { delete static_cast<State*>(data); });
    g_source_attach(source_, g_main_context_default());
  }
  ~RequestWatchdog() {
    // Called on the worker while `check` may be running on the main thread. The source owns the
    // state, and GLib holds the callback data during a dispatch, so the state is freed only after
    // that check returns.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  RequestWatchdog(const RequestWatchdog&) = delete;
  RequestWatchdog& operator=(const RequestWatchdog&) = delete;

  [[nodiscard]] bool timedOut() const { return timedOut_->load(); }

 private:
  struct State {
    GCancellable* cancellable;
    kf::CancellationToken token;
    gint64 deadline;
    std::shared_ptr<std::atomic<bool>> timedOut;
    ~State() { g_object_unref(cancellable); }
  };

  static gboolean check(gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->token.isCancelled()) {
      g_cancellable_cancel(state->cancellable);
    } else if (g_get_monotonic_time() >= state->deadline) {
      // Stored before the cancel, since the cancel is what wakes the worker: in the other order it
      // could read false and take a time-out for a cancelled task.
      state->timedOut->store(true);
      g_cancellable_cancel(state->cancellable);
    }
    return G_SOURCE_CONTINUE;
  }

  State* state_;
  std::shared_ptr<std::atomic<bool>> timedOut_;
  GSource* source_ = nullptr;
};

std::optional<net::PeerAddress> peerOf(GInetAddress* address, uint16_t port) {
  const gsize size = g_inet_address_get_native_size(address);
  const auto* bytes = g_inet_address_to_bytes(address);
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4 && size == 4) {
    return net::PeerAddress{.address = net::IPv4Address{{bytes[0], bytes[1], bytes[2], bytes[3]}},
                            .port = port};
  }
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6 && size == 16) {
    net::IPv6Address v6;
    std::copy_n(bytes, 16, v6.bytes.begin());
    return net::PeerAddress{.address = v6, .port = port};
  }
  return std::nullopt;
}

// An address `peerOf` cannot express is refused even when the policy has no address rule; any
// other passes when there is none.
bool admitsInetAddress(const net::HostPolicy& policy, GInetAddress* address, uint16_t port) {
  const auto peer = peerOf(address, port);
  return peer && (!policy.admitsAddress || policy.admitsAddress(*peer));
}

// What the connection check of one hop needs while libsoup connects.
struct PeerCheck {
  const net::HostPolicy* policy;
  GCancellable* cancellable;
  bool refused = false;
};

// Runs inside `soup_session_send`, on the worker, once the TCP connection stands and before TLS or
// the request. A hop that reuses an open connection gets no such event, but the session belongs to
// one run, so that connection passed this check on an earlier hop with the same policy.
void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
  if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(connection)) return;
  auto* check = static_cast<PeerCheck*>(data);
  GSocketConnection* socketConnection = G_SOCKET_CONNECTION(connection);
  GSocketAddress* remote = g_socket_connection_get_remote_address(socketConnection, nullptr);
  // Starts as refused, so a peer whose address cannot be had or is not an internet address is not
  // let through.
  bool admitted = false;
  if (remote != nullptr && G_IS_INET_SOCKET_ADDRESS(remote)) {
    auto* inet = G_INET_SOCKET_ADDRESS(remote);
    admitted = admitsInetAddress(*check->policy, g_inet_socket_address_get_address(inet),
                                 g_inet_socket_address_get_port(inet));
  }
  if (remote != nullptr) g_object_unref(remote);
  if (admitted) return;
  // Nothing may reach this peer: the socket stops here, before the request is written.
  check->refused = true;
  g_socket_shutdown(g_socket_connection_get_socket(socketConnection), TRUE, TRUE, nullptr);
  g_cancellable_cancel(check->cancellable);
}

// The body's destination: memory, or a new file created when the first byte is due.
class BodySink {
 public:
  explicit BodySink(const std::optional<std::filesystem::path>& file) : file_(file) {}
  // Removes the file unless `finish` succeeded, so a failed or abandoned download is not left
  // behind. `created_` guards a file that was there before: when `open` fails on it, it is not
  // this sink's to delete.
  ~BodySink() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !kept_) ::unlink(file_->c_str());
  }
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  // Creates the file (never over an existing one); empty on success, else the reason.
  [[nodiscard]] std::string open() {
    if (!file_) return {};
    fd_ = ::open(file_->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return "cannot create the download file: " + std::string(std::strerror(errno));
    created_ = true;
    return {};
  }
  [[nodiscard]] std::string append(const char* bytes, size_t count) {
    if (!file_) {
      body_.append(bytes, count);
      return {};
    }
    // `write` may take fewer bytes than asked, so the loop moves on by what was taken: 65536
    // offered and 40000 written leaves 25536 for the next turn. A call interrupted by a signal is
    // tried again; other failures end the loop.
    while (count > 0) {
      const ssize_t written = ::write(fd_, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0)
        return "cannot write the download file: " + std::string(std::strerror(errno));
      bytes += written;
      count -= static_cast<size_t>(written);
    }
    return {};
  }
  // Flushes and closes the file, which then stays.
  [[nodiscard]] std::string finish() {
    if (!file_) return {};
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Cleared even when `close` failed, so the destructor does not close a descriptor number that
    // another thread may have been given since.
    fd_ = -1;
    if (!synced || !closed)
      return "cannot write the download file: " + std::string(std::strerror(errno));
    kept_ = true;
    return {};
  }
  [[nodiscard]] std::string takeBody() { return std::move(body_); }

 private:
  std::optional<std::filesystem::path> file_;
  std::string body_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

bool isWebScheme(const char* scheme) {
  return scheme != nullptr &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

bool isRedirectStatus(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether two addresses share scheme, host and port, the origin a credential was given for.
bool sameOrigin(GUri* from, GUri* to) {
  // GUri gives -1 for an address without a port, so the scheme's default stands in: a host asked
  // for over https without a port and the same host with port 443 are one origin.
  const auto portOf = [](GUri* uri) {
    const int port = g_uri_get_port(uri);
    if (port > 0) return port;
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
  };
  const char* fromHost = g_uri_get_host(from);
  const char* toHost = g_uri_get_host(to);
  return g_ascii_strcasecmp(g_uri_get_scheme(from), g_uri_get_scheme(to)) == 0 &&
         fromHost != nullptr && toHost != nullptr && g_ascii_strcasecmp(fromHost, toHost) == 0 &&
         portOf(from) == portOf(to);
}

// One request on one worker thread: each hop is checked, sent and, when it redirects, followed.
class RequestRun {
 public:
  // `watchdog_` is built from `cancellable_`, so that field has to be declared before it. The time
  // runs from here, on the worker, and one deadline covers the lookups, the hops and the body
  // together.
  RequestRun(const net::HttpRequest& request, const kf::CancellationToken& token)
      : request_(request),
        context_(g_main_context_new()),
        cancellable_(g_cancellable_new()),
        watchdog_(cancellable_, token, request.timeout),
        method_(request.method),
        body_(request.body),
        headers_(request.headers) {
    // The session belongs to the context that is the thread's default while it is made.
    g_main_context_push_thread_default(context_);
    // libsoup takes whole seconds and reads 0 as no limit, so the value is rounded up and kept at
    // 1 or more: 2.5 becomes 3, and the watchdog, at 2.5, is the finer limit. The null resolver
    // keeps proxies out, so the peer checked later is the host itself.
    const auto seconds = static_cast<guint>(std::ceil(std::max(request.timeout, 1.0)));
    session_ = soup_session_new_with_options("proxy-resolver", nullptr, "timeout", seconds,
                                             "user-agent", "Kestrow", nullptr);
  }
  // The session goes while its context is still the thread's default, and the pop has to happen on
  // the thread that pushed, so a run is built and destroyed on one thread. `watchdog_` ends after
  // this body and holds its own reference to the cancellable.
  ~RequestRun() {
    g_object_unref(session_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    g_object_unref(cancellable_);
  }
  RequestRun(const RequestRun&) = delete;
  RequestRun& operator=(const RequestRun&) = delete;

  // `uri` is owned here and freed on each way out or when `next` takes its place. A set `next`
  // comes with a successful result, so `result->status` can be read for a redirect.
  net::HttpResult run() {
    GUri* uri = g_uri_parse(request_.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr || !isWebScheme(g_uri_get_scheme(uri))) {
      if (uri != nullptr) g_uri_unref(uri);
      return kf::unexpected(httpError(net::HttpErrorKind::invalidURL, "not an http(s) address"));
    }
    for (int hop = 0;; ++hop) {
      GUri* next = nullptr;
      auto result = sendHop(uri, next);
      if (next == nullptr) {
        g_uri_unref(uri);
        return result;
      }
      // With `maxRedirects` 2, hops 0 and 1 may redirect and a redirect from hop 2 fails, so at
      // most three requests are sent; with 0 the first redirect already fails.
      if (hop >= request_.maxRedirects) {
        g_uri_unref(uri);
        g_uri_unref(next);
        return kf::unexpected(
            httpError(net::HttpErrorKind::tooManyRedirects,
                      "more than " + std::to_string(request_.maxRedirects) + " redirects"));
      }
      followRedirect(result->status, uri, next);
      g_uri_unref(uri);
      uri = next;
    }
  }

 private:
  // What the next hop sends: a credential stays with its origin, and a 301, 302 or 303 turns
  // the request into a GET without a body.
  void followRedirect(int status, GUri* from, GUri* to) {
    // Removed for the rest of the run: a later hop back to the first origin does not get the
    // credential again.
    if (!sameOrigin(from, to)) {
      std::erase_if(headers_, [](const auto& header) {
        return g_ascii_strcasecmp(header.first.c_str(), "Authorization") == 0;
      });
    }
    if (status == 301 || status == 302 || status == 303) {
      // HEAD stays HEAD, and 307 and 308 leave both method and body for the next hop to repeat.
      if (method_ != "HEAD") method_ = "GET";
      body_.clear();
    }
  }

  // The failure of an interrupted step: the peer check, the time-out, a cancel, or the error.
  net::HttpError interrupted(GError* error, const PeerCheck& check) const {
    // The order matters, because a refused peer and a passed deadline can both surface as
    // G_IO_ERROR_CANCELLED: only when neither flag is set does that code mean the task was
    // cancelled. The session's own time limit arrives as G_IO_ERROR_TIMED_OUT and counts as a
    // time-out too.
    if (check.refused) {
      return httpError(net::HttpErrorKind::nonPublicHost, "the connected address is refused");
    }
    if (watchdog_.timedOut() ||
        (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))) {
      return httpError(net::HttpErrorKind::timedOut, "the request timed out");
    }
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return httpError(net::HttpErrorKind::cancelled, "the request was cancelled");
    }
    return httpError(net::HttpErrorKind::transport,
                     error != nullptr ? error->message : "the request failed");
  }

  // Refuses a host the policy or its addresses rule out; none when it may be asked.
  std::optional<net::HttpError> refusal(GUri* uri, PeerCheck& check) {
    const char* host = g_uri_get_host(uri);
    const std::string name = host != nullptr ? host : "";
    if (name.empty() || (request_.policy.admitsHost && !request_.policy.admitsHost(name))) {
      httpLog().info("Request refused: host {} is not public", kf::pub(name));
      return httpError(net::HttpErrorKind::nonPublicHost, "the host is not public");
    }
    const int port = g_uri_get_port(uri);
    const bool secure = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0;
    const auto portNumber = static_cast<uint16_t>(port > 0 ? port : (secure ? 443 : 80));
    GError* error = nullptr;
    GResolver* resolver = g_resolver_get_default();
    // Blocks the worker, with the cancellable cutting it short. An address literal comes back as
    // the address it names, so it goes through the same check as a name.
    GList* addresses = g_resolver_lookup_by_name(resolver, name.c_str(), cancellable_, &error);
    g_object_unref(resolver);
    if (addresses == nullptr) {
      net::HttpError failed = interrupted(error, check);
      if (error != nullptr) g_error_free(error);
      return failed;
    }
    bool admitted = true;
    for (GList* item = addresses; item != nullptr; item = item->next) {
      admitted =
          admitted && admitsInetAddress(request_.policy, G_INET_ADDRESS(item->data), portNumber);
    }
    g_resolver_free_addresses(addresses);
    if (admitted) return std::nullopt;
    httpLog().info("Request refused: {} resolves to an address that is not public", kf::pub(name));
    return httpError(net::HttpErrorKind::nonPublicHost, "the host's address is not public");
  }

  // Sends one hop. A redirect sets `next` (owned by the caller) and gives an empty response.
  net::HttpResult sendHop(GUri* uri, GUri*& next) {
    PeerCheck check{.policy = &request_.policy, .cancellable = cancellable_};
    if (auto refused = refusal(uri, check)) return kf::unexpected(std::move(*refused));
    SoupMessage* message = soup_message_new_from_uri(method_.c_str(), uri);
    // libsoup would otherwise follow redirects itself, and their hosts would miss `refusal`.
    soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    if (method_ != "GET" && method_ != "HEAD") {
      GBytes* bytes = g_bytes_new(body_.data(), body_.size());
      soup_message_set_request_body_from_bytes(message, nullptr, bytes);
      g_bytes_unref(bytes);
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : headers_) {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    g_signal_connect(message, "network-event", G_CALLBACK(onNetworkEvent), &check);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send(session_, message, cancellable_, &error);
    net::HttpResult result = stream == nullptr ? kf::unexpected(interrupted(error, check))
                                               : readAnswer(uri, message, stream, check, next);
    if (error != nullptr) g_error_free(error);
    if (stream != nullptr) {
      g_input_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    // `check` lives on this stack frame, so the handler that points to it has to go before the
    // frame ends, even if something else still holds the message.
    g_signal_handlers_disconnect_by_data(message, &check);
    g_object_unref(message);
    return result;
  }

  net::HttpResult readAnswer(GUri* uri, SoupMessage* message, GInputStream* stream,
                             const PeerCheck& check, GUri*& next) {
    const auto status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (isRedirectStatus(static_cast<guint>(status))) {
      const char* location = soup_message_headers_get_one(headers, "Location");
      next = location != nullptr ? g_uri_parse_relative(uri, location, G_URI_FLAGS_ENCODED, nullptr)
                                 : nullptr;
      if (next == nullptr) {
        return kf::unexpected(httpError(net::HttpErrorKind::badStatus,
                                        "a redirect without a usable address", status));
      }
      if (!isWebScheme(g_uri_get_scheme(next))) {
        g_uri_unref(next);
        // Cleared as well as freed, because `run` takes a set `next` for a redirect to follow.
        next = nullptr;
        return kf::unexpected(
            httpError(net::HttpErrorKind::invalidURL, "a redirect to a non-http(s) address"));
      }
      return net::HttpResponse{.status = status};
    }
    if (status < 200 || status > 299) {
      net::HttpError failed =
          httpError(net::HttpErrorKind::badStatus, "HTTP " + std::to_string(status), status);
      failed.body = readErrorBody(stream);
      if (const char* retry = soup_message_headers_get_one(headers, "Retry-After")) {
        failed.retryAfter = retry;
      }
      return kf::unexpected(std::move(failed));
    }
    const bool truncates = request_.overLimit == net::OverLimit::truncate;
    // Turns a long body away before any of it is read when the server states its length; a chunked
    // answer states none, so the loop below counts as well.
    if (!truncates && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > request_.maxBytes) {
      return kf::unexpected(tooLarge(soup_message_headers_get_content_length(headers)));
    }
    // Made only after the redirect, status and length checks, so answers that end there create no
    // file. A return between `open` and a successful `finish` has the sink delete what was
    // written.
    BodySink sink(request_.bodyFile);
    if (std::string failed = sink.open(); !failed.empty()) {
      return kf::unexpected(httpError(net::HttpErrorKind::transport, std::move(failed)));
    }
    std::string buffer(65536, '\0');
    int64_t total = 0;
    for (;;) {
      GError* error = nullptr;
      const gssize read =
          g_input_stream_read(stream, buffer.data(), buffer.size(), cancellable_, &error);
      if (read < 0) {
        net::HttpError failed = interrupted(error, check);
        g_error_free(error);
        return kf::unexpected(std::move(failed));
      }
      if (read == 0) break;
      auto kept = static_cast<size_t>(read);
      // A body of exactly `maxBytes` fits. With a limit of 100000 and two full reads of 65536, the
      // second would make 131072: that is an error, or, when truncating, its first 34464 bytes are
      // kept and the total ends at 100000.
      if (total + read > request_.maxBytes) {
        if (!truncates) return kf::unexpected(tooLarge(total + read));
        kept = static_cast<size_t>(request_.maxBytes - total);
      }
      total += static_cast<int64_t>(kept);
      if (std::string failed = sink.append(buffer.data(), kept); !failed.empty()) {
        return kf::unexpected(httpError(net::HttpErrorKind::transport, std::move(failed)));
      }
      if (total >= request_.maxBytes && truncates) break;
    }
    if (std::string failed = sink.finish(); !failed.empty()) {
      return kf::unexpected(httpError(net::HttpErrorKind::transport, std::move(failed)));
    }
    char* final = g_uri_to_string(uri);
    const char* type = soup_message_headers_get_one(headers, "Content-Type");
    // `byteCount` counts the bytes kept; with a body file it is the only measure here, as `body`
    // is then empty.
    net::HttpResponse response{.status = status,
                               .finalURL = final != nullptr ? final : request_.url,
                               .contentType = type != nullptr ? type : "",
                               .body = sink.takeBody(),
                               .byteCount = total};
    g_free(final);
    return response;
  }

  // The first `errorBodyLimit` bytes of a refused answer; what cannot be read is left out.
  std::string readErrorBody(GInputStream* stream) {
    std::string body;
    std::string buffer(16384, '\0');
    // With a limit of 20000, a full read of 16384 leaves room for 3616 bytes of the next. A read
    // that fails, also by time-out or cancel, ends the loop, and the caller still reports the HTTP
    // status.
    while (static_cast<int64_t>(body.size()) < request_.errorBodyLimit) {
      const gssize read =
          g_input_stream_read(stream, buffer.data(), buffer.size(), cancellable_, nullptr);
      if (read <= 0) break;
      const auto room = static_cast<size_t>(request_.errorBodyLimit) - body.size();
      body.append(buffer.data(), std::min(static_cast<size_t>(read), room));
    }
    return body;
  }

  // `byteCount` is the announced length, or the count reached when the limit was passed, which can
  // be less than the whole body.
  [[nodiscard]] net::HttpError tooLarge(int64_t byteCount) const {
    net::HttpError error =
        httpError(net::HttpErrorKind::tooLarge,
                  "the body is longer than " + std::to_string(request_.maxBytes) + " bytes");
    error.byteCount = byteCount;
    return error;
  }

  // A reference: the request has to outlive the run, as the one held by the work callable in
  // `fetch` does. `method_`, `body_` and `headers_` are copies because redirects change them.
  const net::HttpRequest& request_;
  GMainContext* context_;
  GCancellable* cancellable_;
  RequestWatchdog watchdog_;
  SoupSession* session_ = nullptr;
  std::string method_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace

SoupHttpClient::SoupHttpClient() : workers_(std::make_unique<kf::Executor>(workerCount)) {}

SoupHttpClient::~SoupHttpClient() = default;

kf::Task<net::HttpResult> SoupHttpClient::fetch(net::HttpRequest request) {
  // A named callable: g++ 12 destroys a lambda temporary of a co_await expression twice.
  auto work = [asked = std::move(request)](const kf::CancellationToken& token) {
    RequestRun run(asked, token);
    return run.run();
  };
  // Awaiting rather than blocking matters: the watchdog's checks run on the main context and would
  // not fire if the main thread were held up here.
  net::HttpResult result =
      co_await kf::onBackground(*workers_, kf::TaskPriority::userInitiated, std::move(work));
  co_return result;
}

SoupHttpClient& SoupHttpClient::shared() {
  static auto* client = new SoupHttpClient();
  return *client;
}

}  // namespace kestrow::platform
