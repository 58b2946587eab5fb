#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/PlistValue.h"

namespace kestrow::shell {

enum class BreadcrumbLevel { info, warning };

struct Breadcrumb {
  BreadcrumbLevel level = BreadcrumbLevel::info;
  std::string category;
  std::optional<std::string> message;
  std::optional<kf::PlistDictionary> data;
  bool operator==(const Breadcrumb&) const = default;
};

// An error handed to the reporting client.
struct DiagnosticsError {
  std::string domain;
  int64_t code = 0;
  std::string description;
  bool operator==(const DiagnosticsError&) const = default;
};

// One report as the client is about to send it.
struct CrashEvent {
  std::optional<std::string> message;
  kf::PlistDictionary extra;
  std::map<std::string, kf::PlistDictionary> contexts;
  bool operator==(const CrashEvent&) const = default;
};

// How the gate starts the client.
struct CrashReportOptions {
  std::string endpoint;
  std::string releaseName;
  std::string environment;
  bool enableAutoSessionTracking = true;
  bool enableAppHangTracking = true;
  bool enableCaptureFailedRequests = false;
  bool attachStacktrace = true;
  int maxBreadcrumbs = 50;
  bool sendDefaultPii = false;
  bool enableSwizzling = false;
  double tracesSampleRate = 0.0;
  std::optional<std::filesystem::path> cacheDirectoryPath;
  // Run on every event and breadcrumb before it is kept or sent; both always keep it.
  std::function<void(CrashEvent&)> beforeSend;
  std::function<void(Breadcrumb&)> beforeBreadcrumb;
};

// The crash and error reporting client, used only through the gate (DiagnosticsCoordinator).
// The gate never calls it while holding its lock.
class CrashReportClient {
 public:
  virtual ~CrashReportClient() = default;
  virtual void start(CrashReportOptions options) = 0;
  virtual void close() = 0;
  virtual void setUser(const std::string& id) = 0;
  virtual void setTag(const std::string& key, const std::string& value) = 0;
  virtual void captureError(const DiagnosticsError& error,
                            const std::optional<kf::PlistDictionary>& context) = 0;
  virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
};

// The client of this build: it sends nothing.
[[nodiscard]] std::unique_ptr<CrashReportClient> makeInertCrashReportClient();

}  // namespace kestrow::shell
