#pragma once

// Loopback HTTP servers and a resolver of made-up names for the tests of the HTTP client and of
// its callers. Include from one source per test program: the resolver registers a GType.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "app/net/HttpClient.h"

namespace kestrow::net::test {

// A SoupServer on one loopback address and a free port, served by the main context. Paths
// answer as set up; every other path answers 404. Requests are counted per path.
class LoopbackServer {
 public:
  struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::string location;  // for a redirect
    bool silent = false;   // never answers
    std::string retryAfter;  // a "Retry-After" header when not empty
  };

  explicit LoopbackServer(const char* address = "127.0.0.1")
      : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
    GSocketAddress* local = g_inet_socket_address_new_from_string(address, 0);
    GError* error = nullptr;
    const bool listening =
        soup_server_listen(server_, local, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(local);
    if (!listening) {
      g_error_free(error);
      return;
    }
    GSList* uris = soup_server_get_uris(server_);
    if (uris != nullptr)
      port_ = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    host_ = address;
  }
  ~LoopbackServer() {
    for (SoupServerMessage* paused : paused_) soup_server_message_unpause(paused);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // What a path was last asked: the method, the headers (names in lower case) and the body.
  struct Received {
    std::string method;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  [[nodiscard]] uint16_t port() const { return port_; }
  [[nodiscard]] Received lastRequest(const std::string& path) const {
    const auto found = received_.find(path);
    return found == received_.end() ? Received{} : found->second;
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
  }
  void on(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }
  [[nodiscard]] int requests(const std::string& path) const {
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
  }
  [[nodiscard]] int totalRequests() const {
    int total = 0;
    for (const auto& [path, count] : counts_) total += count;
    return total;
  }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    ++self->counts_[path];
    Received& received = self->received_[path];
    received = Received{.method = soup_server_message_get_method(message)};
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      received.headers[lowered(name)] = value;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body != nullptr) {
      GBytes* bytes = soup_message_body_flatten(body);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (data != nullptr) received.body.assign(data, size);
      g_bytes_unref(bytes);
    }
    const auto found = self->answers_.find(path);
    if (found == self->answers_.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, "missing", 7);
      return;
    }
    const Answer& answer = found->second;
    if (answer.silent) {
      soup_server_message_pause(message);
      self->paused_.push_back(message);
      return;
    }
    if (!answer.location.empty()) {
      soup_server_message_set_redirect(message, static_cast<guint>(answer.status),
                                       answer.location.c_str());
      return;
    }
    soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
    if (!answer.retryAfter.empty()) {
      soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                   "Retry-After", answer.retryAfter.c_str());
    }
    soup_server_message_set_response(
        message, answer.contentType.empty() ? nullptr : answer.contentType.c_str(),
        SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
  }

  static std::string lowered(const char* name) {
    std::string text(name);
    for (char& c : text) c = g_ascii_tolower(c);
    return text;
  }

  SoupServer* server_;
  std::map<std::string, Received> received_;
  std::string host_;
  uint16_t port_ = 0;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> counts_;
  std::vector<SoupServerMessage*> paused_;
};

// A policy that admits what the test's servers need: names are all admitted, addresses only
// when they are `address` (and, when given, on `port`).
inline HostPolicy loopbackPolicy(IPv4Address address = {{127, 0, 0, 1}}, uint16_t port = 0) {
  return {.admitsHost = [](std::string_view) { return true; },
          .admitsAddress =
              [address, port](const PeerAddress& peer) {
                const auto* v4 = std::get_if<IPv4Address>(&peer.address);
                return v4 != nullptr && *v4 == address && (port == 0 || peer.port == port);
              }};
}

}  // namespace kestrow::net::test

// A resolver that answers made-up names from a table, each lookup taking the next answer of
// the name's list (the last one repeats): a name may resolve to one address first and another
// later. Other names fail. Installed as the process's default while a `FakeResolverScope` lives.
struct KestrowFakeResolver {
  GResolver parent;
};
struct KestrowFakeResolverClass {
  GResolverClass parent;
};

namespace kestrow::net::test {

// Read by the client's worker threads: every access holds `mutex`.
struct FakeResolverTable {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> answers;
  std::map<std::string, int> lookups;
};

inline FakeResolverTable& fakeResolverTable() {
  static FakeResolverTable table;
  return table;
}

inline GList* fakeLookup(const gchar* hostname, GError** error) {
  FakeResolverTable& table = fakeResolverTable();
  std::lock_guard lock(table.mutex);
  const auto found = table.answers.find(hostname);
  if (found == table.answers.end() || found->second.empty()) {
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such name: %s", hostname);
    return nullptr;
  }
  const int index = table.lookups[hostname]++;
  const auto& list = found->second;
  const std::string& text = list[std::min<size_t>(static_cast<size_t>(index), list.size() - 1)];
  return g_list_append(nullptr, g_inet_address_new_from_string(text.c_str()));
}

}  // namespace kestrow::net::test

G_DEFINE_TYPE(KestrowFakeResolver, kestrow_fake_resolver, G_TYPE_RESOLVER)

static GList* kestrow_fake_resolver_lookup(GResolver*, const gchar* hostname, GCancellable*,
                                           GError** error) {
  return kestrow::net::test::fakeLookup(hostname, error);
}

static void kestrow_fake_resolver_lookup_async(GResolver* resolver, const gchar* hostname,
                                               GCancellable* cancellable,
                                               GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  GError* error = nullptr;
  GList* addresses = kestrow::net::test::fakeLookup(hostname, &error);
  if (addresses != nullptr) {
    g_task_return_pointer(task, addresses,
                          reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_error(task, error);
  }
  g_object_unref(task);
}

static GList* kestrow_fake_resolver_lookup_finish(GResolver*, GAsyncResult* result,
                                                  GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

static void kestrow_fake_resolver_class_init(KestrowFakeResolverClass* klass) {
  GResolverClass* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name = kestrow_fake_resolver_lookup;
  resolver->lookup_by_name_async = kestrow_fake_resolver_lookup_async;
  resolver->lookup_by_name_finish = kestrow_fake_resolver_lookup_finish;
}

static void kestrow_fake_resolver_init(KestrowFakeResolver*) {}

namespace kestrow::net::test {

// Makes the fake resolver the default for its lifetime, with a fresh table.
class FakeResolverScope {
 public:
  FakeResolverScope() : previous_(g_resolver_get_default()) {
    FakeResolverTable& table = fakeResolverTable();
    std::lock_guard lock(table.mutex);
    table.answers.clear();
    table.lookups.clear();
    auto* fake = static_cast<GResolver*>(g_object_new(kestrow_fake_resolver_get_type(), nullptr));
    g_resolver_set_default(fake);
    g_object_unref(fake);
  }
  ~FakeResolverScope() {
    g_resolver_set_default(previous_);
    g_object_unref(previous_);
  }
  FakeResolverScope(const FakeResolverScope&) = delete;
  FakeResolverScope& operator=(const FakeResolverScope&) = delete;

  void map(const std::string& name, std::vector<std::string> addresses) {
    FakeResolverTable& table = fakeResolverTable();
    std::lock_guard lock(table.mutex);
    table.answers[name] = std::move(addresses);
  }
  [[nodiscard]] int lookups(const std::string& name) const {
    FakeResolverTable& table = fakeResolverTable();
    std::lock_guard lock(table.mutex);
    const auto& counts = table.lookups;
    const auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
  }

 private:
  GResolver* previous_;
};

// Runs the main loop until `done` holds or `seconds` passed.
template <class Pred>
bool runLoopUntil(Pred done, double seconds = 30) {
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

}  // namespace kestrow::net::test
