/*
 * Turns desktop events (URLs, files, notification answers, launch, reopen, loss of focus, quit)
 * into calls on the environment and the window system. An event that arrives before its receiver
 * exists goes into a pending queue, which `drainPendingEvents` later empties. URLs and files are
 * handed over in main-loop tasks, notification answers directly. The event handlers belong to the
 * main thread, and a test harness run skips most of them.
 */
#include "app/shell/AppDelegate.h"

#include <algorithm>
#include <utility>

#include <glib.h>

#include "app/editor/NoteSessionState.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/WindowSystem.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Date.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::shell {

namespace {

// Weak, so this global does not keep the delegate alive; a function-local static is built on first
// use.
std::weak_ptr<AppDelegate>& sharedDelegate() {
  static std::weak_ptr<AppDelegate> delegate;
  return delegate;
}

// Attempts 1 to 30 each wait one interval before asking for a window; attempt 0 does not wait.
constexpr int mainWindowRetries = 30;
constexpr double mainWindowRetryInterval = 0.1;

// Lower-cases ASCII only: the extension test must not depend on the user's locale.
std::string asciiLowercase(std::string text) {
  for (char& c : text) {
    // Bytes outside A to Z, those of UTF-8 sequences included, pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "Notes.MD" has the extension ".MD" and is accepted as "md". A file named just ".md" has no
// extension for `std::filesystem`, so it is refused, as is a name ending in a bare dot.
bool isAcceptedExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (extension.size() < 2) return false;
  extension = asciiLowercase(extension.substr(1));
  return extension == "kestrow" || extension == "md" || extension == "markdown" ||
         extension == "mdown";
}

std::optional<std::filesystem::path> filePathOfURI(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  // URI schemes ignore case, so "FILE:" counts too.
  const bool isFile = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0;
  g_free(scheme);
  if (!isFile) return std::nullopt;
  // Also undoes percent-encoding: "a%20b.md" becomes "a b.md". Null means the URI names no usable
  // local path.
  gchar* filename = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (filename == nullptr) return std::nullopt;
  std::filesystem::path path(filename);
  g_free(filename);
  return path;
}

// ["a.md", "b.kestrow"]: the names in brackets, each quoted, separated by a comma and a space.
std::string quotedNameList(const std::vector<std::filesystem::path>& files) {
  std::string list = "[";
  for (size_t index = 0; index < files.size(); ++index) {
    if (index > 0) list += ", ";
    list += '"';
    list += files[index].filename().string();
    list += '"';
  }
  list += ']';
  return list;
}

}  // namespace

// Keeps the order and any duplicates of `uris`. An entry that is not a file URI or has another
// extension is dropped silently, and whether the file exists is not checked.
std::vector<std::filesystem::path> acceptedOpenFiles(const std::vector<std::string>& uris) {
  std::vector<std::filesystem::path> files;
  for (const auto& uri : uris) {
    auto path = filePathOfURI(uri);
    if (path && isAcceptedExtension(*path)) files.push_back(std::move(*path));
  }
  return files;
}

std::optional<std::string> redactedURL(std::string_view url) {
  // GLib needs a terminated string, which a `string_view` does not promise.
  const std::string text(url);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  // A URI without a host whose path begins with "//" ("file:/..///.") parses, but GLib will not
  // write it back (it would read as one with a host): such a URL is not taken, as one that does
  // not parse.
  const std::string_view path = g_uri_get_path(parsed);
  // `path` points into `parsed`, so it is read before the unref.
  if (g_uri_get_host(parsed) == nullptr && path.starts_with("//")) {
    g_uri_unref(parsed);
    return std::nullopt;
  }
  gchar* partial = g_uri_to_string_partial(
      parsed,
      static_cast<GUriHideFlags>(G_URI_HIDE_USERINFO | G_URI_HIDE_PASSWORD |
                                 G_URI_HIDE_AUTH_PARAMS | G_URI_HIDE_QUERY | G_URI_HIDE_FRAGMENT));
  if (partial == nullptr) {
    g_uri_unref(parsed);
    return std::nullopt;
  }
  std::string result(partial);
  g_free(partial);
  g_uri_unref(parsed);
  return result;
}

AppDelegate::AppDelegate(RunKind runKind, WindowSystem* windowSystem)
    : runKind_(runKind), windowSystem_(windowSystem) {}

// Null before `becomeShared` and again once the delegate is gone.
std::shared_ptr<AppDelegate> AppDelegate::shared() { return sharedDelegate().lock(); }

// The delegate must already be owned by a `shared_ptr`; otherwise `weak_from_this` is empty and
// `shared` keeps returning null.
void AppDelegate::becomeShared() { sharedDelegate() = weak_from_this(); }

// Does not deliver what is queued: that waits for a call to `drainPendingEvents`.
void AppDelegate::setEnvironment(std::shared_ptr<AppEnvironment> environment) {
  environment_ = std::move(environment);
}

// Holds the caller until the flush ends or `quitFlushBudget` runs out. True means the flush ended
// or there was nothing to wait for; false means time ran out.
bool AppDelegate::applicationShouldTerminate() {
  kf::assertMain();
  if (runKind_.isTestHarness || !environment_) return true;
  // Shared with the task, which may still be running after a timeout, when a local of this call
  // would be gone.
  auto finished = std::make_shared<bool>(false);
  // The task holds the container: the flush ends even if the container is replaced meanwhile.
  kf::spawnMain([environment = environment_, finished]() -> kf::Task<void> {
    co_await environment->flushAllPersistence();
    *finished = true;
  });
  // The flush runs on this same thread, so the loop has to keep turning; a plain blocking wait
  // would stop it from finishing.
  if (kf::turnMainLoopUntil([&] { return *finished; }, quitFlushBudget)) return true;
  // What the flush has not written when the process ends is lost; it is not cancelled.
  logger_.error("flushAllPersistence timed out at quit; proceeding");
  return false;
}

void AppDelegate::handleURLEvent(std::string_view url) {
  kf::assertMain();
  if (runKind_.isTestHarness) return;
  const std::optional<std::string> redacted = redactedURL(url);
  if (!redacted) return;
  // Only the redacted form is logged, since the query of an OAuth callback can carry credentials.
  logger_.info("Received URL: {}", *redacted);
  // The callback handler goes first and gets the full URL; returning true claims it, and nothing
  // is queued.
  if (oauthCallbackHandler_ && oauthCallbackHandler_(url)) return;
  // The task gets its own copy, as the caller's view may be gone when it runs.
  kf::spawnMain(weak_from_this(), [this, url = std::string(url)]() -> kf::Task<void> {
    // Looked up when the task runs, so a handler plugged in since the URL arrived is used.
    if (environment_ && environment_->urlActionHandler() != nullptr) {
      environment_->urlActionHandler()->handle(url);
    } else {
      pendingURLs_.push_back(url);
    }
    co_return;
  });
}

void AppDelegate::applicationOpen(const std::vector<std::string>& uris) {
  kf::assertMain();
  if (runKind_.isTestHarness) return;
  std::vector<std::filesystem::path> files = acceptedOpenFiles(uris);
  if (files.empty()) return;
  logger_.info("Open files: {}", quotedNameList(files));
  // `files` is moved only after the log line above has read it.
  kf::spawnMain(weak_from_this(), [this, files = std::move(files)]() -> kf::Task<void> {
    if (environment_ && environment_->urlActionHandler() != nullptr) {
      environment_->urlActionHandler()->openFiles(files);
    } else {
      // Appended, so files from several open requests keep the order in which their tasks ran.
      pendingFileURLs_.insert(pendingFileURLs_.end(), files.begin(), files.end());
    }
    co_return;
  });
}

void AppDelegate::applicationShouldHandleReopen() {
  kf::assertMain();
  if (runKind_.isBackground || windowSystem_ == nullptr) return;
  const std::vector<WindowSystem::MainWindow> windows = windowSystem_->mainWindows();
  if (windows.empty()) {
    logger_.error("Reopen: no main window found, requesting new one");
    (void)windowSystem_->showMainWindow();
    return;
  }
  // Prefers a window the user can already see. If all are hidden or minimized, the first in the
  // list is presented instead.
  const auto shown = std::find_if(windows.begin(), windows.end(), [](const auto& window) {
    return window.isVisible && !window.isMinimized;
  });
  windowSystem_->present(shown != windows.end() ? shown->id : windows.front().id);
  windowSystem_->activateUnlessBackground();
}

// An answer waits until there is a note session state, which a timer restart needs. The check
// covers "open" answers too, though they use only the navigator.
void AppDelegate::handleTimerNotificationResponse(const TimerNotificationResponseData& response) {
  kf::assertMain();
  if (environment_ && environment_->noteSessionState()) {
    applyTimerNotificationResponse(response);
  } else {
    pendingTimerNotificationResponses_.push_back(response);
  }
}

void AppDelegate::applyTimerNotificationResponse(const TimerNotificationResponseData& response) {
  kf::assertMain();
  if (response.kind != "timer" && response.kind != "alarm") return;
  if (!environment_) return;
  // Only timers restart: for an alarm, "restart" matches neither branch and does nothing.
  if (response.actionIdentifier == "restart" && response.kind == "timer") {
    const auto sessionState = environment_->noteSessionState();
    if (!sessionState) return;
    sessionState->setTimerStartDate(
        editor::NoteSessionState::TimerKey{.vaultPath = kf::toUtf8(response.vaultPath),
                                           .lineNumber = response.lineNumber,
                                           .content = response.content},
        kf::Date::now());
    return;
  }
  // Both identifiers lead to the same result, a request to open the note's vault path.
  if (response.actionIdentifier == "open" || response.actionIdentifier == defaultActionIdentifier) {
    environment_->inAppNavigator().pendingOpen.set(
        InAppNoteNavigator::OpenRequest{.vaultPath = response.vaultPath});
  }
}

void AppDelegate::drainPendingEvents() {
  kf::assertMain();
  if (!environment_) return;
  UrlActionHandling* handler = environment_->urlActionHandler();
  // URLs and files wait for a handler; the automation service may plug in after the first
  // window drained.
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> files;
  if (handler != nullptr) {
    // Emptied before any handler runs, so an event queued during handling waits for the next drain
    // and does not alter the list being walked.
    urls = std::exchange(pendingURLs_, {});
    files = std::exchange(pendingFileURLs_, {});
  }
  std::vector<TimerNotificationResponseData> answers =
      std::exchange(pendingTimerNotificationResponses_, {});
  // Without a handler `urls` and `files` are both empty, so the null pointer is not used here.
  for (const auto& url : urls) handler->handle(url);
  if (!files.empty()) handler->openFiles(files);
  for (const auto& answer : answers) applyTimerNotificationResponse(answer);
}

void AppDelegate::applicationDidResignActive() {
  kf::assertMain();
  if (runKind_.isTestHarness) return;
  sync::MemoryCoordinator::shared()->handleResignActive();
  if (environment_) {
    // Started but not waited for, unlike the flush at quit. The task holds the container, so
    // replacing the environment does not cut it short.
    kf::spawnMain([environment = environment_]() -> kf::Task<void> {
      co_await environment->flushAllPersistence();
    });
  }
}

void AppDelegate::applicationDidFinishLaunching() {
  kf::assertMain();
  if (runKind_.isTestHarness || windowSystem_ == nullptr) return;
  if (runKind_.isBackground) {
    // Runs from the main loop after this call has returned, so the delegate and its window system
    // are checked again.
    kf::postToMain([weak = weak_from_this()] {
      if (const auto self = weak.lock(); self && self->windowSystem_ != nullptr) {
        self->windowSystem_->closeMainWindows();
      }
    });
    return;
  }
  ensureMainWindow(0);
}

// Needs a non-null `windowSystem_`; the paths leading here check it first.
bool AppDelegate::hasMainWindow() const { return !windowSystem_->mainWindows().empty(); }

// Attempt 0 acts at once, and only if its request fails does attempt 1 begin the delayed retries.
// Each later attempt schedules the next one, so at most one is waiting in a chain.
void AppDelegate::ensureMainWindow(int attempt) {
  if (attempt == 0) {
    if (hasMainWindow()) return;
    logger_.error("Cold launch: no main window after restoration, requesting new one (attempt {})",
                  attempt);
    if (windowSystem_->showMainWindow()) return;
    ensureMainWindow(1);
    return;
  }
  kf::spawnMain(weak_from_this(), [this, attempt]() -> kf::Task<void> {
    // A cancelled sleep goes on all the same: the check is what matters.
    (void)co_await kf::sleepFor(mainWindowRetryInterval);
    // A window may have appeared during the sleep; asking again would then risk a second one.
    if (windowSystem_ == nullptr || hasMainWindow()) co_return;
    const bool shown = windowSystem_->showMainWindow();
    // Attempt 29 can still schedule attempt 30; if that fails too, the error is logged and the
    // retries end.
    if (!shown && attempt < mainWindowRetries) {
      ensureMainWindow(attempt + 1);
    } else if (!shown) {
      logger_.error("Cold launch: main window could not be created after {} attempts", attempt);
    }
  });
}

}  // namespace kestrow::shell
