/*
 * Hands a note to a user's Shortcut and waits for its answer. The note itself travels on the
 * clipboard; the "shortcuts:" URL carries only the Shortcut's name, the target folder and the
 * callback addresses. exportViaShortcut fills the clipboard, builds the URL, lets a runner open it
 * and await the callback, and turns the outcome into an export result. The run id ties these
 * together: the same id goes into the callbacks and to the runner.
 */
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

// The reason is appended directly to the display name, so each reason begins with its own ": ".
ExportResult shortcutFailure(const ExportDestination& destination, kf::TextView reason) {
  return ExportFailure{.message = destination.displayName + kf::Text(reason)};
}

// Turns a run's outcome into what the user reads. The Shortcut's name appears only in the timeout
// message, where a missing Shortcut is a likely cause.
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
      // A message from the opener is shown as it stands, without the destination's name in front.
      if (outcome.message) return ExportFailure{.message = *outcome.message};
      return shortcutFailure(destination, u": shortcut failed to run");
  }
  return ExportSuccess{};
}

}  // namespace

namespace {

// A reference to the static pointer, so the same function serves both setting and reading. The
// runner is not owned: whoever installs it must keep it alive while it can be used, or install
// nullptr first.
ShortcutRunning*& shortcutRunner() {
  static ShortcutRunning* runner = nullptr;
  return runner;
}

}  // namespace

void installShortcutRunner(ShortcutRunning* runner) { shortcutRunner() = runner; }

ShortcutRunning* installedShortcutRunner() { return shortcutRunner(); }

// Gives none when the name or the input cannot be written as UTF-8 without loss, or when a
// callback cannot be encoded.
std::optional<std::string> buildShortcutRunURL(kf::TextView name,
                                               const std::optional<kf::Text>& input,
                                               kf::TextView runId) {
  // Converting to UTF-8 and back must give the same text. An unpaired surrogate does not survive
  // this, and the URL would otherwise name a different Shortcut.
  if (kf::toUtf16(kf::toUtf8(name)) != name) return std::nullopt;
  std::vector<kf::UrlQueryItem> items{{.name = "name", .value = kf::toUtf8(name)}};
  if (input) {
    // An input of white space alone counts as no input. " Work " is sent as input=text and
    // text=Work.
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
  // The whole callback is encoded as one value. Its own "?" and "&" must not be read as parts of
  // the outer URL, or "cancelled=1" would become a parameter of the run request instead of the
  // callback.
  const auto reply = kf::percentEncoded(callback, kf::urlUnreservedAllowed);
  const auto cancel = kf::percentEncoded(callback + u"&cancelled=1", kf::urlUnreservedAllowed);
  if (!reply || !cancel) return std::nullopt;
  std::string url = parts.string();
  // The callbacks are appended as text because they are already percent-encoded. Success and error
  // share one address; only cancelling has its own, marked by "cancelled=1".
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += "x-success=" + *reply + "&x-error=" + *reply + "&x-cancel=" + *cancel;
  return url;
}

// The parameters are taken by value because the coroutine still needs them after it has been
// suspended. Each unset port falls back to the real clipboard writer, a random id or the installed
// runner.
kf::Task<ExportResult> exportViaShortcut(kf::Text title, kf::Text html, kf::Text markup,
                                         ExportDestination destination,
                                         MediaDropsHandler onMediaDrops,
                                         ShortcutTransportPorts ports) {
  const kf::Text shortcutName = destination.appleNotesShortcutName();
  const AppleNotesClipboardResult written = ports.writeClipboard
                                                ? ports.writeClipboard(title, html, markup)
                                                : writeAppleNotesClipboard(title, html, markup);
  // Left-out media are reported before the success check, so the handler hears of them even when
  // the clipboard could not be written.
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
  ShortcutRunning* runner = ports.runner != nullptr ? ports.runner : installedShortcutRunner();
  if (runner == nullptr) {
    // Having no runner is treated as a failed open without a message, which reads as "shortcut
    // failed to run".
    co_return resultOf(ShortcutRunOutcome{.kind = ShortcutRunOutcome::Kind::openFailed},
                       destination, shortcutName);
  }
  // The runner gets the id separately from the URL so that it can match the returning callback to
  // this run; the time limit ends the wait for a Shortcut that never answers.
  auto running = runner->run(*url, runId, shortcutRunTimeout);
  const ShortcutRunOutcome outcome = co_await std::move(running);
  co_return resultOf(outcome, destination, shortcutName);
}

}  // namespace kestrow::exporting
