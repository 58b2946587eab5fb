#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/export/formats/AppleNotesClipboard.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/urls/OneShotURLExport.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

// The Shortcut transport: the note goes onto the clipboard in its notes-application forms, then
// the handler of the "shortcuts" URL scheme is asked to run the user's Shortcut on it and to
// report back on "kestrow://x-callback-url/shortcut-done". On this platform that handler is
// whatever program the user registered for the scheme (a desktop entry); the URL is handed to
// the desktop's opener, never to a shell. Without one the export says "Shortcuts is not
// installed". Main thread.
namespace kestrow::exporting {

class UrlOpener;

// How long a run waits for its report.
inline constexpr double shortcutRunTimeout = 60;

// How a Shortcut run ended.
struct ShortcutRunOutcome {
  enum class Kind { error, openFailed, success, cancelled, timedOut };
  Kind kind = Kind::success;
  // For error: what the Shortcut reported; for openFailed: what the opener said.
  std::optional<kf::Text> message;

  bool operator==(const ShortcutRunOutcome&) const = default;
};

// Runs a Shortcut: opens its run URL and waits for the report of `runId`, at most
// `timeoutSeconds`.
class ShortcutRunning {
 public:
  virtual ~ShortcutRunning() = default;
  [[nodiscard]] virtual kf::Task<ShortcutRunOutcome> run(std::string url, kf::Text runId,
                                                         double timeoutSeconds) = 0;
};

// The program's runner, installed at launch (borrowed, lives as long as the process); none:
// every Shortcut export fails to run.
void installShortcutRunner(ShortcutRunning* runner);
[[nodiscard]] ShortcutRunning* installedShortcutRunner();

// "shortcuts://x-callback-url/run-shortcut?name=…[&input=text&text=…]&x-success=…&x-error=…
// &x-cancel=…": the name and input as query items, the input trimmed of white space and line
// breaks; the three replies the "shortcut-done" callback of `runId`, percent-encoded leaving only
// letters, digits and -._~, the cancel reply with "&cancelled=1". None when no URL can be made.
[[nodiscard]] std::optional<std::string> buildShortcutRunURL(kf::TextView name,
                                                             const std::optional<kf::Text>& input,
                                                             kf::TextView runId);

// What exportViaShortcut goes through; empty members are the program's own.
struct ShortcutTransportPorts {
  std::function<AppleNotesClipboardResult(kf::TextView title, kf::TextView html,
                                          kf::TextView markup)>
      writeClipboard;
  // nullptr: the runner installed at launch.
  ShortcutRunning* runner = nullptr;
  // A fresh run identifier; a random UUID's text by default.
  std::function<kf::Text()> makeRunId;
};

// Puts the note on the clipboard (`html` its rich text, `markup` its Notes-native form), reports
// the pictures left out, then runs the destination's Shortcut (`vault`, else "Kestrow to Apple
// Notes") with the destination's `folder` as its text input and waits for its report. The
// clipboard keeps the note in every case.
[[nodiscard]] kf::Task<ExportResult> exportViaShortcut(kf::Text title, kf::Text html,
                                                       kf::Text markup,
                                                       ExportDestination destination,
                                                       MediaDropsHandler onMediaDrops,
                                                       ShortcutTransportPorts ports = {});

}  // namespace kestrow::exporting
