#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/export/formats/AppleNotesClipboard.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/urls/OneShotURLExport.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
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

// The program's runner: the URL goes to the desktop's handler of its scheme, the report comes
// back through `handleCallbackURL`, which the program hands its "shortcut-done" links. Every
// run is answered once: by its report, or by the time-out, whichever comes first; a later
// report, a second one, and reports of runs nobody waits for are dropped.
class ShortcutRunWaiter final : public ShortcutRunning {
 public:
  // nullptr: the opener installed at launch.
  explicit ShortcutRunWaiter(UrlOpener* opener = nullptr) : opener_(opener) {}
  ShortcutRunWaiter(const ShortcutRunWaiter&) = delete;
  ShortcutRunWaiter& operator=(const ShortcutRunWaiter&) = delete;

  // The process's one waiter, made on first use and never released.
  static ShortcutRunWaiter& shared();

  [[nodiscard]] kf::Task<ShortcutRunOutcome> run(std::string url, kf::Text runId,
                                                 double timeoutSeconds) override;
  // Answers the waiting run of `runId`, if any.
  void complete(kf::Text runId, ShortcutRunOutcome outcome);
  // A report: cancelled when `cancelled`, else an error with a non-empty message, else success.
  void completeShortcutRun(kf::Text runId, std::optional<kf::Text> errorMessage, bool cancelled);
  // Takes "kestrow://x-callback-url/shortcut-done?run-id=…" (or "runId", with "errorMessage"
  // and "cancelled=1"); false for every other URL.
  bool handleCallbackURL(std::string_view url);

  [[nodiscard]] size_t waitingRunCount() const { return waiting_.size(); }

 private:
  struct Waiting {
    kf::StreamSender<ShortcutRunOutcome> report;
    kf::MainTimer timeout;
  };

  UrlOpener* opener_;
  std::map<kf::Text, Waiting> waiting_;
};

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
  // nullptr: the shared waiter.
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
