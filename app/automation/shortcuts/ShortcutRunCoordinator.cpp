/*
 * Parks each caller of `run` on a one-value stream until `complete` sends its outcome. `run` opens
 * the URL, files the stream's sender and a main-loop timer in `pending_` under the run's
 * identifier, then suspends on the receiving end. An outside report and the timer's expiry both go
 * through `complete`, and whichever comes first takes the entry out of the map, so the other finds
 * nothing to answer.
 */
#include "app/automation/shortcuts/ShortcutRunCoordinator.h"

#include <utility>

#include "app/export/urls/URLOpening.h"
#include "platform/base/Log.h"

namespace kestrow::automation {

namespace {

using Kind = exporting::ShortcutRunOutcome::Kind;

const kf::Logger& runLog() {
  static const kf::Logger log("ShortcutRun");
  return log;
}

std::string describe(const exporting::ShortcutRunOutcome& outcome) {
  std::string name;
  switch (outcome.kind) {
    case Kind::error:
      name = "error";
      break;
    case Kind::openFailed:
      name = "openFailed";
      break;
    case Kind::success:
      name = "success";
      break;
    case Kind::cancelled:
      name = "cancelled";
      break;
    case Kind::timedOut:
      name = "timedOut";
      break;
  }
  // Only the two failure kinds carry their message into the log: an error with the message "No
  // input" is described as "error No input", a success as plain "success".
  if ((outcome.kind == Kind::error || outcome.kind == Kind::openFailed) && outcome.message) {
    name += " " + kf::toUtf8(*outcome.message);
  }
  return name;
}

ShortcutRunCoordinator::OpenResult openWithInstalledApp(const std::string& url) {
  const exporting::URLOpenResult opened = exporting::openURLWithInstalledApp(url);
  return {.opened = opened.isOpened, .message = opened.message};
}

}  // namespace

ShortcutRunCoordinator::ShortcutRunCoordinator(UrlOpener urlOpener)
    : urlOpener_(urlOpener ? std::move(urlOpener) : UrlOpener(openWithInstalledApp)) {}

ShortcutRunCoordinator& ShortcutRunCoordinator::shared() {
  static auto* coordinator = new ShortcutRunCoordinator();
  return *coordinator;
}

kf::Task<ShortcutRunCoordinator::Outcome> ShortcutRunCoordinator::run(std::string url,
                                                                     kf::Text runId,
                                                                     double timeoutSeconds) {
  const OpenResult opened = urlOpener_(url);
  // A failed open ends the run before anything is filed, so no entry or timer is left behind and
  // an earlier run waiting under the same identifier stays as it was.
  if (!opened.opened) {
    runLog().error("Shortcut run {}: open failed", kf::pub(kf::toUtf8(runId)));
    co_return Outcome{.kind = Kind::openFailed, .message = opened.message};
  }
  auto stream = kf::makeStream<Outcome>();
  kf::Stream<Outcome> reports = std::move(stream.first);
  // A run under an identifier already waiting takes its place.
  pending_.erase(runId);
  const kf::Text timedOutRun = runId;
  // `emplace` does nothing when the key is present, so the erase above is what lets the new sender
  // and timer in.
  pending_.emplace(
      runId,
      Pending{.report = std::move(stream.second),
              .timeout = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(timeoutSeconds),
                                       [this, timedOutRun] {
                                         runLog().error("Shortcut run {}: timed out",
                                                        kf::pub(kf::toUtf8(timedOutRun)));
                                         complete(timedOutRun, Outcome{.kind = Kind::timedOut});
                                       })});
  auto report = co_await reports.next();
  // A stream that ends without delivering an outcome is answered as timed out.
  co_return report.value_or(Outcome{.kind = Kind::timedOut});
}

void ShortcutRunCoordinator::complete(const kf::Text& runId, Outcome outcome) {
  const auto found = pending_.find(runId);
  if (found == pending_.end()) return;
  Pending pending = std::move(found->second);
  // The entry leaves the map before the outcome is sent, so the resumed run, or a second report,
  // no longer finds it there.
  pending_.erase(found);
  pending.timeout.cancel();
  runLog().info("Shortcut run {}: {}", kf::pub(kf::toUtf8(runId)), kf::pub(describe(outcome)));
  pending.report.send(std::move(outcome));
}

exporting::ShortcutRunOutcome shortcutReportOutcome(const std::optional<kf::Text>& errorMessage,
                                                    bool cancelled) {
  // The cancelled flag is tested first and wins over a message: cancelled with "Stopped" gives a
  // cancelled outcome without the text, while an empty message and no flag give success.
  if (cancelled) return {.kind = Kind::cancelled};
  if (errorMessage && !errorMessage->empty()) return {.kind = Kind::error, .message = errorMessage};
  return {.kind = Kind::success};
}

void completeShortcutRun(const kf::Text& runId, const std::optional<kf::Text>& errorMessage,
                         bool cancelled) {
  ShortcutRunCoordinator::shared().complete(runId, shortcutReportOutcome(errorMessage, cancelled));
}

}  // namespace kestrow::automation
