#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/shell/BundleInfo.h"
#include "app/shell/CrashReportClient.h"
#include "app/shell/DiagnosticsScrubbing.h"
#include "platform/base/Log.h"
#include "platform/base/PlistValue.h"

namespace kf {
class Defaults;
}

namespace kestrow::shell {

// What the network privacy policy needs of the crash-report gate: its settings store and the
// switch of the client.
class DiagnosticsOptOut {
 public:
  virtual ~DiagnosticsOptOut() = default;
  [[nodiscard]] virtual kf::Defaults& defaults() const = 0;
  virtual void startSDK() = 0;
  virtual void stopSDK() = 0;
};

// Receives breadcrumbs and errors in place of the client (tests).
class DiagnosticsTestRecording {
 public:
  virtual ~DiagnosticsTestRecording() = default;
  virtual void recordBreadcrumb(const std::string& category, const std::string& message,
                                BreadcrumbLevel level, const kf::PlistDictionary& data) = 0;
  virtual void recordError(const DiagnosticsError& error,
                           const std::optional<kf::PlistDictionary>& context) = 0;
};

struct DiagnosticsSDKOverrides {
  std::optional<std::string> dsn;
  std::optional<std::filesystem::path> cacheDirectoryPath;
};

// The crash-report gate: the client runs only while the user allows crash reports
// ("sendCrashReports", off by default) and an endpoint is configured, and everything it sends
// passes the scrubbing hooks. The one way errors and breadcrumbs reach the client.
//
// start, startSDK and stopSDK run on the main thread; capture and breadcrumb may come from any
// thread. The lock is never held while the client is called.
class DiagnosticsCoordinator final : public DiagnosticsOptOut {
 public:
  static constexpr std::string_view sendCrashReportsKey = "sendCrashReports";
  static constexpr std::string_view installIDKey = "diagnosticsInstallId";
  static constexpr std::string_view environmentName = "direct";

  // The process-wide gate over the application's settings store, this build's bundle values
  // and its client.
  [[nodiscard]] static DiagnosticsCoordinator& shared();

  DiagnosticsCoordinator(
      kf::Defaults& defaults, BundleInfo bundle, std::unique_ptr<CrashReportClient> client,
      DiagnosticsScrubbing::Paths paths = DiagnosticsScrubbing::Paths::forThisProcess());
  DiagnosticsCoordinator(const DiagnosticsCoordinator&) = delete;
  DiagnosticsCoordinator& operator=(const DiagnosticsCoordinator&) = delete;

  // The launch gate: registers false as the default of "sendCrashReports" and starts the client
  // only when the setting is on.
  void start();
  // Starts the client unless it runs or no endpoint is configured (logged). Callers turning
  // crash reports on remove "diagnosticsInstallId" first, so that a fresh identifier is made.
  void startSDK() override;
  // Closes a running client.
  void stopSDK() override;

  // The stored installation identifier, else a new random UUID, stored.
  [[nodiscard]] std::string installID();

  void capture(const DiagnosticsError& error,
               const std::optional<kf::PlistDictionary>& context = std::nullopt);
  void breadcrumb(const std::string& category, const std::string& message, BreadcrumbLevel level,
                  const kf::PlistDictionary& data = {});

  [[nodiscard]] kf::Defaults& defaults() const override { return defaults_; }
  [[nodiscard]] bool isStarted() const;
  void setTestRecorder(std::shared_ptr<DiagnosticsTestRecording> recorder);
  void setSDKOverrides(std::optional<DiagnosticsSDKOverrides> overrides);

  // "com.norv.Kestrow@<short version or 0.0.0>+<build or 0>".
  [[nodiscard]] static std::string releaseName(const BundleInfo& bundle);

 private:
  mutable std::mutex lock_;
  bool sdkStarted_ = false;
  std::shared_ptr<DiagnosticsTestRecording> testRecorder_;
  std::optional<DiagnosticsSDKOverrides> sdkOverrides_;
  kf::Defaults& defaults_;
  BundleInfo bundle_;
  std::unique_ptr<CrashReportClient> client_;
  DiagnosticsScrubbing::Paths paths_;
  kf::Logger logger_{"Diagnostics"};
};

}  // namespace kestrow::shell
