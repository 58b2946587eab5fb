#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/export/formats/ShortcutTransport.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::automation {

// Turns a Shortcut run into one call: `run` opens the run URL and waits until the Shortcut
// reports through the "shortcut-done" URL action (`complete`) or the time-out passes. Every run
// is answered exactly once: a late report, a second one and a report of a run nobody waits for
// change nothing. The export engine reaches it through its Shortcut-running port. Main thread.
class ShortcutRunCoordinator final : public exporting::ShortcutRunning {
 public:
  using Outcome = exporting::ShortcutRunOutcome;
  struct OpenResult {
    bool opened = false;
    // Why nothing was opened, as the user reads it.
    std::optional<kf::Text> message;
  };
  using UrlOpener = std::function<OpenResult(const std::string& url)>;

  // Empty `urlOpener`: the application registered for the URL's scheme, through the opener
  // installed at launch.
  explicit ShortcutRunCoordinator(UrlOpener urlOpener = {});
  ShortcutRunCoordinator(const ShortcutRunCoordinator&) = delete;
  ShortcutRunCoordinator& operator=(const ShortcutRunCoordinator&) = delete;

  // The process's one coordinator, made on first use and never released.
  static ShortcutRunCoordinator& shared();

  [[nodiscard]] kf::Task<Outcome> run(std::string url, kf::Text runId,
                                      double timeoutSeconds) override;
  // Answers the waiting run of `runId`, if any.
  void complete(const kf::Text& runId, Outcome outcome);

  [[nodiscard]] size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending {
    kf::StreamSender<Outcome> report;
    kf::MainTimer timeout;
  };

  UrlOpener urlOpener_;
  std::map<kf::Text, Pending> pending_;
};

// A Shortcut's report of its run, as the "shortcut-done" URL action gives it: cancelled when
// the flag is set, else an error with a non-empty message, else success; handed to the shared
// coordinator.
void completeShortcutRun(const kf::Text& runId, const std::optional<kf::Text>& errorMessage,
                         bool cancelled);
// The same mapping without completing anything.
[[nodiscard]] exporting::ShortcutRunOutcome shortcutReportOutcome(
    const std::optional<kf::Text>& errorMessage, bool cancelled);

}  // namespace kestrow::automation
