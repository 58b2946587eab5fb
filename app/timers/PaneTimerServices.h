#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "core/document/SharedItem.h"
#include "platform/base/Date.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::timers {

using TimerItems = std::vector<document::ItemPtr>;
using TimerKey = editor::NoteSessionState::TimerKey;
// The effective start of the timer with that key (none: never started).
using StartDateReader = std::function<std::optional<kf::Date>(const TimerKey&)>;
// The paused elapsed time of the timer with that key, in seconds (none: not paused).
using PausedElapsedReader = std::function<std::optional<double>(const TimerKey&)>;

// What a rendered pane asks of the timer rules: how often its notes' timers must tick and
// whether one of them runs. Main thread.
class PaneTimerServices {
 public:
  virtual ~PaneTimerServices() = default;

  // The seconds between ticks the timers among `items` need at `now`; none when none of them
  // needs ticking.
  [[nodiscard]] virtual std::optional<double> tickInterval(const TimerItems& items,
                                                           bool hasInlineTimers,
                                                           const std::string& vaultPath,
                                                           const StartDateReader& startDate,
                                                           const PausedElapsedReader& pausedElapsed,
                                                           kf::Date now) const = 0;

  // Whether at least one of `items` is running at `now`.
  [[nodiscard]] virtual bool anyFullPaneTimerRunning(const TimerItems& items,
                                                     const std::string& vaultPath,
                                                     const StartDateReader& startDate,
                                                     kf::Date now) const = 0;
};

// The services while the timer rules are not part of the program: nothing ticks and nothing
// runs, so a pane never ticks and never shows its full-pane timer.
class NoTimerServices final : public PaneTimerServices {
 public:
  [[nodiscard]] std::optional<double> tickInterval(const TimerItems&, bool, const std::string&,
                                                   const StartDateReader&,
                                                   const PausedElapsedReader&,
                                                   kf::Date) const override {
    return std::nullopt;
  }
  [[nodiscard]] bool anyFullPaneTimerRunning(const TimerItems&, const std::string&,
                                             const StartDateReader&, kf::Date) const override {
    return false;
  }

  // One shared stub for every pane.
  [[nodiscard]] static NoTimerServices& shared() {
    static NoTimerServices services;
    return services;
  }
};

// For tests: answers scripted per vault path, and records what it was asked.
class ScriptedPaneTimerServices final : public PaneTimerServices {
 public:
  struct Script {
    std::optional<double> interval;
    bool running = false;
  };
  struct Call {
    std::string vaultPath;
    size_t itemCount = 0;
    kf::Date now;
    std::optional<kf::Date> firstStartDate;  // what the reader gave for the first item
  };

  std::map<std::string, Script> scripts;
  mutable std::vector<Call> intervalCalls;
  mutable std::vector<Call> runningCalls;

  [[nodiscard]] std::optional<double> tickInterval(const TimerItems& items, bool,
                                                   const std::string& vaultPath,
                                                   const StartDateReader& startDate,
                                                   const PausedElapsedReader&,
                                                   kf::Date now) const override {
    intervalCalls.push_back(call(items, vaultPath, startDate, now));
    const auto found = scripts.find(vaultPath);
    return found == scripts.end() ? std::nullopt : found->second.interval;
  }
  [[nodiscard]] bool anyFullPaneTimerRunning(const TimerItems& items, const std::string& vaultPath,
                                             const StartDateReader& startDate,
                                             kf::Date now) const override {
    runningCalls.push_back(call(items, vaultPath, startDate, now));
    const auto found = scripts.find(vaultPath);
    return found != scripts.end() && found->second.running;
  }

 private:
  static Call call(const TimerItems& items, const std::string& vaultPath,
                   const StartDateReader& startDate, kf::Date now);
};

}  // namespace kestrow::timers
