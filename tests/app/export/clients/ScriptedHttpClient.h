/*
 * Stands in for the network in client tests: a test queues answers, runs a client call to its end
 * on the main loop, then inspects the recorded requests.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/net/HttpClient.h"
#include "platform/base/JsonReader.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::test {

// Answers requests from a script, in order, and keeps every request it was sent.
class ScriptedHttpClient final : public net::HttpClient {
 public:
  // The request is recorded before the script is checked, so a call beyond the last answer still
  // shows up in requests.
  kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
    requests.push_back(request);
    if (answers.empty()) co_return kf::unexpected(net::HttpError{.description = "no answer"});
    // Copied out first, because pop_front destroys the element that front refers to.
    net::HttpResult answer = answers.front();
    answers.pop_front();
    co_return answer;
  }

  // A 2xx answer (the client answers every 2xx as a success).
  void answer(std::string body, int status = 200) {
    answers.emplace_back(net::HttpResponse{.status = status, .body = std::move(body)});
  }
  // An empty retryAfter stands for an answer without that header.
  void refuse(int status, std::string body = {}, std::string retryAfter = {}) {
    answers.emplace_back(kf::unexpected(net::HttpError{.kind = net::HttpErrorKind::badStatus,
                                                       .status = status,
                                                       .body = std::move(body),
                                                       .retryAfter = std::move(retryAfter)}));
  }
  void failTransport(std::string description) {
    answers.emplace_back(kf::unexpected(net::HttpError{.kind = net::HttpErrorKind::transport,
                                                       .description = std::move(description)}));
  }

  // Names are compared exactly, including case, and the first match wins. The marker text keeps a
  // missing header apart from an empty one.
  [[nodiscard]] std::string header(size_t index, const std::string& name) const {
    for (const auto& [key, value] : requests.at(index).headers) {
      if (key == name) return value;
    }
    return "<none>";
  }
  // A body that is not JSON gives a default Json instead of failing here.
  [[nodiscard]] kf::Json json(size_t index) const {
    return kf::parseJson(requests.at(index).body).value_or(kf::Json());
  }

  std::deque<net::HttpResult> answers;
  std::vector<net::HttpRequest> requests;
};

// The task's result once the main loop has run it to the end.
template <class T>
T run(kf::Task<T> task) {
  // The coroutine writes to this local, so the loop has to finish it before the return. If it does
  // not, value() throws.
  std::optional<T> result;
  kf::spawnMain([&result, task = std::move(task)]() mutable -> kf::Task<void> {
    result = co_await std::move(task);
  });
  (void)kf::turnMainLoopUntil([&] { return result.has_value(); }, 5);
  return std::move(result).value();
}

}  // namespace kestrow::exporting::test
