/*
 * Stands between the application and the crash-report client. start checks the user's switch and
 * hands over to startSDK, which needs an endpoint, starts the client and then marks it started;
 * stopSDK clears the mark before closing. Errors and breadcrumbs go to a test recorder if one is
 * set, else to a started client, else nowhere. The lock guards the started flag, the overrides and
 * the recorder, which are copied out under it so that client and recorder calls run unlocked.
 */
#include "app/shell/DiagnosticsCoordinator.h"

#include <utility>

#include "app/shell/LaunchConfig.h"
#include "platform/base/Defaults.h"
#include "platform/base/Uuid.h"

namespace kestrow::shell {

namespace {

// With this client the coordinator still goes through its whole start sequence, so isStarted can
// be true although nothing is sent.
class InertCrashReportClient final : public CrashReportClient {
 public:
  void start(CrashReportOptions) override {}
  void close() override {}
  void setUser(const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void captureError(const DiagnosticsError&, const std::optional<kf::PlistDictionary>&) override {}
  void addBreadcrumb(Breadcrumb) override {}
};

}  // namespace

std::unique_ptr<CrashReportClient> makeInertCrashReportClient() {
  return std::make_unique<InertCrashReportClient>();
}

DiagnosticsCoordinator& DiagnosticsCoordinator::shared() {
  // Never deleted, so the coordinator's destructor does not run at exit while other static objects
  // may still refer to it.
  static auto* coordinator = new DiagnosticsCoordinator(appUserDefaults(), BundleInfo::main(),
                                                        makeInertCrashReportClient());
  return *coordinator;
}

DiagnosticsCoordinator::DiagnosticsCoordinator(kf::Defaults& defaults, BundleInfo bundle,
                                               std::unique_ptr<CrashReportClient> client,
                                               DiagnosticsScrubbing::Paths paths)
    : defaults_(defaults),
      bundle_(std::move(bundle)),
      client_(std::move(client)),
      paths_(std::move(paths)) {}

std::string DiagnosticsCoordinator::releaseName(const BundleInfo& bundle) {
  // Version "2.1" and build "57" end the name with "@2.1+57"; with both absent it ends with
  // "@0.0.0+0".
  return "com.norv.Kestrow@" + bundle.shortVersion.value_or("0.0.0") + "+" +
         bundle.version.value_or("0");
}

void DiagnosticsCoordinator::start() {
  // Registered before the read below, so a switch the user never set reads as off and reporting
  // needs an opt-in.
  defaults_.registerDefaults({{std::string(sendCrashReportsKey), false}});
  if (!defaults_.boolForKey(sendCrashReportsKey)) {
    logger_.info("Crash reporting disabled by the user; the client is not started");
    return;
  }
  startSDK();
}

void DiagnosticsCoordinator::startSDK() {
  std::optional<DiagnosticsSDKOverrides> overrides;
  {
    std::lock_guard guard(lock_);
    if (sdkStarted_) return;
    overrides = sdkOverrides_;
  }
  std::optional<std::string> endpoint;
  // An override's endpoint wins whenever it is present, while the build's must also be nonempty.
  // Overrides without one still use the build's endpoint and can change just the cache directory.
  if (overrides && overrides->dsn) {
    endpoint = overrides->dsn;
  } else if (bundle_.crashReportEndpoint && !bundle_.crashReportEndpoint->empty()) {
    endpoint = bundle_.crashReportEndpoint;
  }
  if (!endpoint) {
    logger_.error(
        "Crash report endpoint missing or empty in the build settings; the client is "
        "not started");
    return;
  }
  // Both hooks carry their own copy of the paths, so they scrub without reaching back into the
  // coordinator or its lock.
  CrashReportOptions options{
      .endpoint = *endpoint,
      .releaseName = releaseName(bundle_),
      .environment = std::string(environmentName),
      .beforeSend =
          [paths = paths_](CrashEvent& event) { DiagnosticsScrubbing::scrubEvent(event, paths); },
      .beforeBreadcrumb =
          [paths = paths_](Breadcrumb& breadcrumb) {
            DiagnosticsScrubbing::scrubBreadcrumb(breadcrumb, paths);
          }};
  if (overrides) options.cacheDirectoryPath = overrides->cacheDirectoryPath;
  // Copied out because the options are moved into the client on the next line and the log message
  // still needs the name.
  const std::string release = options.releaseName;
  client_->start(std::move(options));
  client_->setUser(installID());
  client_->setTag("distribution", std::string(environmentName));
  {
    // Marked only now, so no error or breadcrumb reaches the client before its user and tag are
    // set; those arriving earlier are dropped.
    std::lock_guard guard(lock_);
    sdkStarted_ = true;
  }
  logger_.info("Crash reporting started (environment {}, release {})", kf::pub(environmentName),
               kf::pub(release));
}

void DiagnosticsCoordinator::stopSDK() {
  bool wasStarted = false;
  {
    std::lock_guard guard(lock_);
    // Reading and clearing in one locked step means that of two overlapping calls only one closes
    // the client.
    wasStarted = std::exchange(sdkStarted_, false);
  }
  if (!wasStarted) return;
  client_->close();
  logger_.info("Crash reporting stopped: the user opted out");
}

std::string DiagnosticsCoordinator::installID() {
  // The stored identifier is reused at each start until its key is removed, which makes the next
  // call create another.
  if (auto stored = defaults_.stringForKey(installIDKey)) return *stored;
  std::string fresh = kf::uuidString();
  defaults_.set(std::string(installIDKey), fresh);
  return fresh;
}

void DiagnosticsCoordinator::capture(const DiagnosticsError& error,
                                     const std::optional<kf::PlistDictionary>& context) {
  std::shared_ptr<DiagnosticsTestRecording> recorder;
  bool started = false;
  {
    std::lock_guard guard(lock_);
    // The copied pointer keeps the recorder alive for the call below even if setTestRecorder
    // replaces it meanwhile.
    recorder = testRecorder_;
    started = sdkStarted_;
  }
  if (recorder) {
    recorder->recordError(error, context);
  } else if (started) {
    client_->captureError(error, context);
  }
}

void DiagnosticsCoordinator::breadcrumb(const std::string& category, const std::string& message,
                                        BreadcrumbLevel level, const kf::PlistDictionary& data) {
  std::shared_ptr<DiagnosticsTestRecording> recorder;
  bool started = false;
  {
    std::lock_guard guard(lock_);
    recorder = testRecorder_;
    started = sdkStarted_;
  }
  if (recorder) {
    recorder->recordBreadcrumb(category, message, level, data);
  } else if (started) {
    client_->addBreadcrumb(
        Breadcrumb{.level = level, .category = category, .message = message, .data = data});
  }
}

bool DiagnosticsCoordinator::isStarted() const {
  std::lock_guard guard(lock_);
  return sdkStarted_;
}

void DiagnosticsCoordinator::setTestRecorder(std::shared_ptr<DiagnosticsTestRecording> recorder) {
  std::lock_guard guard(lock_);
  testRecorder_ = std::move(recorder);
}

void DiagnosticsCoordinator::setSDKOverrides(std::optional<DiagnosticsSDKOverrides> overrides) {
  // startSDK reads the overrides once, so a change made while the client runs takes effect only
  // after a stop and a new start.
  std::lock_guard guard(lock_);
  sdkOverrides_ = std::move(overrides);
}

}  // namespace kestrow::shell
