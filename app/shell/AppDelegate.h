#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::shell {

class AppEnvironment;
class WindowSystem;
struct LaunchConfig;

// Why a launch cannot go on: the exit status and the line for standard error.
struct LaunchFailure {
  int exitStatus = 0;
  std::string message;
  bool operator==(const LaunchFailure&) const = default;
};

// The exit status of a background run started without a vault (EX_CONFIG).
inline constexpr int backgroundWithoutVaultStatus = 78;
// The exit status of a launch whose vault folder cannot be opened (EX_CANTCREAT).
inline constexpr int vaultUnavailableStatus = 73;

// A background run needs a vault path or an ephemeral vault: the refusal, with its line for
// standard error (line feed included), before anything else of the launch runs.
[[nodiscard]] std::optional<LaunchFailure> backgroundLaunchRefusal(const LaunchConfig& config);

// Deletes the files of the old database ("db.sqlite", "-wal", "-shm") from `supportFolder`;
// missing files and failures are passed over silently.
void removeLegacyDatabaseFiles(const std::filesystem::path& supportFolder);

// One answer of the user to a timer notification.
struct TimerNotificationResponseData {
  // The action the user chose: "restart", "open", or the default or dismiss action.
  std::string actionIdentifier;
  kf::Text vaultPath;
  int64_t lineNumber = 0;
  // The timer line's content.
  std::string content;
  // The notification's category: "timer" or "alarm".
  std::string kind;
  bool operator==(const TimerNotificationResponseData&) const = default;
};

// The application's delegate: holds the service container and answers the application's events
// (URLs, opened files, re-activation, timer notification answers, quit). An event that needs
// the container while there is none is queued, and the first main window replays the queues
// once it has bound its vault (`drainPendingEvents`). One per process, main thread only.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // The action of clicking the notification itself, and of dismissing it.
  static constexpr std::string_view defaultActionIdentifier = "default";
  static constexpr std::string_view dismissActionIdentifier = "dismiss";
  // The longest the quit waits for the pending writes.
  static constexpr double quitFlushBudget = 2.0;

  struct RunKind {
    // A background host run: no activation, no main window, no reopen.
    bool isBackground = false;
    // Under an automated test host: no launch work, no flush, events ignored.
    bool isTestHarness = false;
  };

  // `windowSystem` may be null until the toolkit is up; it must outlive the delegate.
  AppDelegate(RunKind runKind, WindowSystem* windowSystem);
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The running delegate, set when launching starts; null before and after.
  [[nodiscard]] static std::shared_ptr<AppDelegate> shared();
  // Makes this delegate the one `shared` answers.
  void becomeShared();

  [[nodiscard]] const RunKind& runKind() const { return runKind_; }
  void setWindowSystem(WindowSystem* windowSystem) { windowSystem_ = windowSystem; }

  [[nodiscard]] const std::shared_ptr<AppEnvironment>& environment() const { return environment_; }
  // A main window sets the container it works with before it drains.
  void setEnvironment(std::shared_ptr<AppEnvironment> environment);

  [[nodiscard]] const std::vector<std::string>& pendingURLs() const { return pendingURLs_; }
  [[nodiscard]] const std::vector<std::filesystem::path>& pendingFileURLs() const {
    return pendingFileURLs_;
  }
  [[nodiscard]] const std::vector<TimerNotificationResponseData>&
  pendingTimerNotificationResponses() const {
    return pendingTimerNotificationResponses_;
  }

  // The quit request: writes every pending change, waiting at most `quitFlushBudget` seconds
  // while the main loop keeps turning. Returns whether the flush finished in time.
  bool applicationShouldTerminate();
  // A URL sent to the application ("kestrow:..."). Handled on a later turn, or queued while
  // there is no container; an unparsable URL is dropped. Only its scheme, host and path are
  // logged: its query may carry note text or sign-in codes.
  void handleURLEvent(std::string_view url);
  // Sign-in callbacks ("kestrow://oauth/…") go to `handler` before any URL action: it answers
  // whether it took the URL. They are never queued, since a sign-in waits only while the
  // application runs.
  void setOAuthCallbackHandler(std::function<bool(std::string_view url)> handler) {
    oauthCallbackHandler_ = std::move(handler);
  }
  // URIs the application is asked to open: file URIs of notes and Markdown files are kept
  // ("kestrow", "md", "markdown", "mdown", any case), everything else is skipped silently.
  void applicationOpen(const std::vector<std::string>& uris);
  // The application was activated again while running (launched a second time, its icon
  // clicked): brings a main window forward or asks for one.
  void applicationShouldHandleReopen();
  void handleTimerNotificationResponse(const TimerNotificationResponseData& response);
  void applyTimerNotificationResponse(const TimerNotificationResponseData& response);
  // Replays the queued events once; an event arriving during the replay follows the rules
  // afresh.
  void drainPendingEvents();

  // The application lost the focus: trims caches lightly and starts writing pending changes
  // without waiting for them.
  void applicationDidResignActive();

  // The toolkit has started: becomes the shared delegate and, unless under the test harness,
  // starts the crash-report gate, removes the old database files, resolves shortcut upgrade
  // conflicts, opens the launch's vault, builds the service container and starts memory
  // monitoring. A vault that cannot be opened ends the launch: the container is never built
  // over a stand-in folder.
  [[nodiscard]] std::optional<LaunchFailure> applicationWillFinishLaunching(
      const LaunchConfig& config);

  // After the toolkit's own start: closes the main windows of a background run, otherwise
  // makes sure a main window exists (checked at once, then up to 30 more times 0.1 s apart).
  void applicationDidFinishLaunching();

  [[nodiscard]] const kf::Logger& logger() const { return logger_; }

 private:
  void ensureMainWindow(int attempt);
  [[nodiscard]] bool hasMainWindow() const;

  RunKind runKind_;
  WindowSystem* windowSystem_;
  kf::Logger logger_{"DockReopen"};
  std::shared_ptr<AppEnvironment> environment_;
  std::function<bool(std::string_view url)> oauthCallbackHandler_;
  std::vector<std::string> pendingURLs_;
  std::vector<std::filesystem::path> pendingFileURLs_;
  std::vector<TimerNotificationResponseData> pendingTimerNotificationResponses_;
};

// The accepted open-file URIs as file paths, in order.
[[nodiscard]] std::vector<std::filesystem::path> acceptedOpenFiles(
    const std::vector<std::string>& uris);
// `url` with its query and fragment left out: "scheme://host/path"; absent when it does not
// parse as an absolute URL.
[[nodiscard]] std::optional<std::string> redactedURL(std::string_view url);

}  // namespace kestrow::shell
