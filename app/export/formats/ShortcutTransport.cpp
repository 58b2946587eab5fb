#include "app/export/formats/ShortcutTransport.h"

#include <utility>
#include <vector>

#include "app/export/urls/URLOpening.h"
#include "platform/base/Log.h"
#include "platform/base/Url.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Uuid.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

namespace {

const kf::Logger& shortcutExportLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

const kf::Logger& runLog() {
  static const kf::Logger log("ShortcutRun");
  return log;
}

std::string_view kindName(ShortcutRunOutcome::Kind kind) {
  switch (kind) {
    case ShortcutRunOutcome::Kind::error:
      return "error";
    case ShortcutRunOutcome::Kind::openFailed:
      return "openFailed";
    case ShortcutRunOutcome::Kind::success:
      return "success";
    case ShortcutRunOutcome::Kind::cancelled:
      return "cancelled";
    case ShortcutRunOutcome::Kind::timedOut:
      return "timedOut";
  }
  return "success";
}

ExportResult shortcutFailure(const ExportDestination& destination, kf::TextView reason) {
  return ExportFailure{.message = destination.displayName + kf::Text(reason)};
}

ExportResult resultOf(const ShortcutRunOutcome& outcome, const ExportDestination& destination,
                      const kf::Text& shortcutName) {
  using Kind = ShortcutRunOutcome::Kind;
  switch (outcome.kind) {
    case Kind::success:
      return ExportSuccess{};
    case Kind::cancelled:
      return shortcutFailure(destination, u": the Shortcut run was cancelled");
    case Kind::timedOut:
      return shortcutFailure(destination, u": the Shortcut didn't report back; check that \"" +
                                              shortcutName + u"\" is installed in Shortcuts");
    case Kind::error:
      if (outcome.message) {
        return shortcutFailure(destination,
                               u": the Shortcut reported an error: " + *outcome.message);
      }
      return shortcutFailure(destination, u": the Shortcut reported an error");
    case Kind::openFailed:
      if (outcome.message) return ExportFailure{.message = *outcome.message};
      return shortcutFailure(destination, u": shortcut failed to run");
  }
  return ExportSuccess{};
}

}  // namespace

ShortcutRunWaiter& ShortcutRunWaiter::shared() {
  static auto* waiter = new ShortcutRunWaiter();
  return *waiter;
}

kf::Task<ShortcutRunOutcome> ShortcutRunWaiter::run(std::string url, kf::Text runId,
                                                    double timeoutSeconds) {
  const URLOpenResult opened =
      opener_ != nullptr ? openURLWithInstalledApp(url, opener_) : openURLWithInstalledApp(url);
  if (!opened.isOpened) {
    runLog().error("Shortcut run {}: open failed", kf::pub(kf::toUtf8(runId)));
    co_return ShortcutRunOutcome{.kind = ShortcutRunOutcome::Kind::openFailed,
                                 .message = opened.message};
  }
  auto stream = kf::makeStream<ShortcutRunOutcome>();
  kf::Stream<ShortcutRunOutcome> reports = std::move(stream.first);
  // A second run under the same identifier takes the place of the first.
  waiting_.erase(runId);
  waiting_.emplace(
      runId, Waiting{.report = std::move(stream.second),
                     .timeout = kf::MainTimer(
                         kf::mainLoopNow() + kf::mainLoopDuration(timeoutSeconds), [this, runId] {
                           runLog().error("Shortcut run {}: timed out", kf::pub(kf::toUtf8(runId)));
                           complete(runId, {.kind = ShortcutRunOutcome::Kind::timedOut});
                         })});
  auto report = co_await reports.next();
  co_return report.value_or(ShortcutRunOutcome{.kind = ShortcutRunOutcome::Kind::timedOut});
}

void ShortcutRunWaiter::complete(kf::Text runId, ShortcutRunOutcome outcome) {
  const auto found = waiting_.find(runId);
  if (found == waiting_.end()) return;
  Waiting waiting = std::move(found->second);
  waiting_.erase(found);
  waiting.timeout.cancel();
  runLog().info("Shortcut run {}: {}", kf::pub(kf::toUtf8(runId)),
                kf::pub(std::string(kindName(outcome.kind)) +
                        (outcome.message ? " " + kf::toUtf8(*outcome.message) : "")));
  waiting.report.send(std::move(outcome));
}

void ShortcutRunWaiter::completeShortcutRun(kf::Text runId, std::optional<kf::Text> errorMessage,
                                            bool cancelled) {
  if (cancelled) {
    complete(std::move(runId), {.kind = ShortcutRunOutcome::Kind::cancelled});
  } else if (errorMessage && !errorMessage->empty()) {
    complete(std::move(runId),
             {.kind = ShortcutRunOutcome::Kind::error, .message = std::move(errorMessage)});
  } else {
    complete(std::move(runId), {.kind = ShortcutRunOutcome::Kind::success});
  }
}

bool ShortcutRunWaiter::handleCallbackURL(std::string_view url) {
  const auto components = kf::UrlComponents::parse(url);
  if (!components || !components->hasScheme("kestrow") || components->host != "x-callback-url" ||
      components->path != "/shortcut-done") {
    return false;
  }
  const std::string runId =
      components->queryValue("run-id").value_or(components->queryValue("runId").value_or(""));
  const auto error = components->queryValue("errorMessage");
  const bool cancelled = components->queryValue("cancelled") == "1";
  runLog().info("shortcut-done callback: runId={}, cancelled={}",
                kf::pub(runId.empty() ? std::string("<nil>") : runId), cancelled);
  completeShortcutRun(kf::toUtf16(runId),
                      error ? std::optional<kf::Text>(kf::toUtf16(*error)) : std::nullopt,
                      cancelled);
  return true;
}

std::optional<std::string> buildShortcutRunURL(kf::TextView name,
                                               const std::optional<kf::Text>& input,
                                               kf::TextView runId) {
  if (kf::toUtf16(kf::toUtf8(name)) != name) return std::nullopt;
  std::vector<kf::UrlQueryItem> items{{.name = "name", .value = kf::toUtf8(name)}};
  if (input) {
    const kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(*input);
    if (!trimmed.empty()) {
      if (kf::toUtf16(kf::toUtf8(trimmed)) != trimmed) return std::nullopt;
      items.push_back({.name = "input", .value = "text"});
      items.push_back({.name = "text", .value = kf::toUtf8(trimmed)});
    }
  }
  const kf::UrlComponents parts{.scheme = "shortcuts",
                                .host = "x-callback-url",
                                .path = "/run-shortcut",
                                .queryItems = std::move(items)};
  const kf::Text callback = u"kestrow://x-callback-url/shortcut-done?run-id=" + kf::Text(runId);
  const auto reply = kf::percentEncoded(callback, kf::urlUnreservedAllowed);
  const auto cancel = kf::percentEncoded(callback + u"&cancelled=1", kf::urlUnreservedAllowed);
  if (!reply || !cancel) return std::nullopt;
  std::string url = parts.string();
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += "x-success=" + *reply + "&x-error=" + *reply + "&x-cancel=" + *cancel;
  return url;
}

kf::Task<ExportResult> exportViaShortcut(kf::Text title, kf::Text html, kf::Text markup,
                                         ExportDestination destination,
                                         MediaDropsHandler onMediaDrops,
                                         ShortcutTransportPorts ports) {
  const kf::Text shortcutName = destination.appleNotesShortcutName();
  const AppleNotesClipboardResult written = ports.writeClipboard
                                                ? ports.writeClipboard(title, html, markup)
                                                : writeAppleNotesClipboard(title, html, markup);
  if (onMediaDrops) onMediaDrops(destination, written.drops);
  if (!written.success) co_return shortcutFailure(destination, u": failed to prepare note content");

  const kf::Text runId = ports.makeRunId ? ports.makeRunId() : kf::Uuid::random().text();
  const auto url = buildShortcutRunURL(shortcutName, destination.folder, runId);
  if (!url) {
    shortcutExportLog().error("Failed to build Shortcuts URL");
    co_return shortcutFailure(destination, u": failed to build Shortcuts URL");
  }
  shortcutExportLog().info("Shortcut export: clipboard set, awaiting run {}",
                           kf::pub(kf::toUtf8(runId)));
  ShortcutRunning& runner = ports.runner != nullptr ? *ports.runner : ShortcutRunWaiter::shared();
  auto running = runner.run(*url, runId, shortcutRunTimeout);
  const ShortcutRunOutcome outcome = co_await std::move(running);
  co_return resultOf(outcome, destination, shortcutName);
}

}  // namespace kestrow::exporting
