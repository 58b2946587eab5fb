#pragma once

#include <cstddef>
#include <memory>

#include "app/net/HttpClient.h"
#include "platform/base/Exec.h"

namespace kestrow::platform {

// The HTTP client over libsoup 3: no cookies, no proxy, no automatic redirects. Each request
// runs on a worker thread of the client's own, with a session of its own: every hop's host must
// pass the request's policy, then every address the default `GResolver` gives for it, and the
// peer is checked again once connected, before the request is written (a name that resolves
// to another address the second time is stopped there). A time-out or a cancelled task cancels
// the request's I/O. Main thread.
class SoupHttpClient final : public net::HttpClient {
 public:
  static constexpr size_t workerCount = 4;

  SoupHttpClient();
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  [[nodiscard]] kf::Task<net::HttpResult> fetch(net::HttpRequest request) override;

  // The program's client, made on first use and never destroyed.
  [[nodiscard]] static SoupHttpClient& shared();

 private:
  std::unique_ptr<kf::Executor> workers_;
};

}  // namespace kestrow::platform
