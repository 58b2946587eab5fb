#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/net/HttpClient.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::exporting::test {

inline constexpr const char* todoistBase = "https://todoist.test/api/v1";

// A Todoist server in memory: projects, sections and tasks, with failure statuses scripted per
// path prefix (each used once, in order) and every request kept.
class FakeTodoist final : public net::HttpClient {
 public:
  struct Task {
    kf::JsonObject body;
    bool closed = false;
  };

  kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
    // Recorded before it is answered, so refused requests and retries show up in paths() and
    // count() too.
    requests.push_back(request);
    co_return answer(request);
  }

  // The path after the base, query included.
  [[nodiscard]] std::vector<std::string> paths() const {
    std::vector<std::string> result;
    for (const net::HttpRequest& request : requests) result.push_back(pathOf(request));
    return result;
  }
  [[nodiscard]] static std::string pathOf(const net::HttpRequest& request) {
    return request.url.substr(std::string(todoistBase).size());
  }
  [[nodiscard]] static std::string header(const net::HttpRequest& request,
                                          const std::string& name) {
    for (const auto& [key, value] : request.headers) {
      // Names are compared with their case; a missing header reads the same as an empty one.
      if (key == name) return value;
    }
    return {};
  }
  [[nodiscard]] int count(const std::string& prefix) const {
    int n = 0;
    // A prefix match: "/sections" counts the listing "/sections?project_id=p1" as well as the
    // creation "/sections".
    for (const std::string& path : paths()) n += path.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::pair<std::string, std::string>> projects;  // id, name
  std::vector<std::pair<std::string, std::string>> sections;  // id, name
  std::vector<Task> tasks;
  std::map<std::string, std::deque<int>> failures;
  std::vector<net::HttpRequest> requests;

 private:
  static std::string list(const std::vector<std::pair<std::string, std::string>>& entries) {
    kf::JsonArray results;
    for (const auto& [id, name] : entries) results.emplace_back(kf::JsonObject{{"id", id}, {"name", name}});
    return *kf::writeJson(kf::Json(kf::JsonObject{{"results", std::move(results)}}));
  }
  static net::HttpResult ok(std::string body) {
    return net::HttpResponse{.status = 200, .body = std::move(body)};
  }

  net::HttpResult answer(const net::HttpRequest& request) {
    const std::string path = pathOf(request);
    // Prefixes are tried in the map's sorted order, so statuses left under "/tasks" are also spent
    // on "/tasks/1/close" before that longer key gets its turn. An emptied queue is passed over.
    for (auto& [prefix, statuses] : failures) {
      if (path.rfind(prefix, 0) == 0 && !statuses.empty()) {
        const int status = statuses.front();
        statuses.pop_front();
        // Returns ahead of the routes, so a refused creation stores nothing and takes no id.
        return kf::unexpected(net::HttpError{
            .kind = net::HttpErrorKind::badStatus, .status = status, .body = "refused"});
      }
    }
    if (path == "/projects") return ok(list(projects));
    // The question mark tells a listing from a creation; the project id in the query does not
    // filter the sections.
    if (path.rfind("/sections?", 0) == 0) return ok(list(sections));
    if (path == "/sections") {
      const auto body = kf::parseJson(request.body);
      // Numbered by position: with one section set beforehand, the first one created is s2.
      const std::string id = "s" + std::to_string(sections.size() + 1);
      sections.emplace_back(id, *body->ifObject()->find("name")->ifString());
      return ok(*kf::writeJson(kf::Json(kf::JsonObject{{"id", id}})));
    }
    if (path == "/tasks") {
      const auto body = kf::parseJson(request.body);
      tasks.push_back(Task{.body = *body->ifObject()});
      // Sent as a number, not a string, and counted from 1.
      return ok("{\"id\":" + std::to_string(tasks.size()) + "}");
    }
    if (path.rfind("/tasks/", 0) == 0) {
      // Parsing stops at the slash, so "1/close" gives 1 and closes the task at index 0.
      const size_t index = std::stoul(path.substr(7)) - 1;
      tasks.at(index).closed = true;
      return ok("{}");
    }
    return kf::unexpected(net::HttpError{.kind = net::HttpErrorKind::badStatus, .status = 404});
  }
};

}  // namespace kestrow::exporting::test
