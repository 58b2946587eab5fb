#pragma once

#include <memory>
#include <optional>
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/mathtimers/TimerItemText.h"
#include "app/timers/TimerInstantResolution.h"
#include "core/document/SharedItem.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::timers {
class TimerTickClock;
}

namespace kestrow::rendered {

class Pasteboard;

// One timer item of the rendered pane as its view sees it: its mode, what it shows at the tick
// clock's time, and what a click does. A duration timer keeps its state in the session under
// its key; a note without a vault path has no place for it, so its timers never start. The model
// follows the tick clock only while its timer runs (duration) or depends on the time (alarm,
// since), and says `changed` when what it shows may differ. Main thread.
class TimerItemModel {
 public:
  struct Inputs {
    document::ItemPtr node;
    bool loops = false;
    std::optional<std::string> vaultPath;
    std::shared_ptr<editor::NoteSessionState> session;
    timers::TimerTickClock* tick = nullptr;  // none: the clock's time when asked
    bool isCompactMediaPreview = false;
    const markup::PrefixMapping* prefixMapping = nullptr;  // none: the default mapping
    const kf::Clock* clock = nullptr;                      // none: the system clock
    Pasteboard* pasteboard = nullptr;                      // none: the general pasteboard
  };

  explicit TimerItemModel(Inputs inputs);
  ~TimerItemModel();
  TimerItemModel(const TimerItemModel&) = delete;
  TimerItemModel& operator=(const TimerItemModel&) = delete;

  [[nodiscard]] markup::TimerMode mode() const { return mode_; }
  [[nodiscard]] bool isDuration() const;
  [[nodiscard]] bool loops() const { return inputs_.loops; }
  [[nodiscard]] const document::ItemNode& node() const { return *inputs_.node; }
  // The item's display text, else its raw text.
  [[nodiscard]] kf::Text displayText() const;
  // The key of its state; none without a vault path.
  [[nodiscard]] std::optional<editor::NoteSessionState::TimerKey> key() const;

  [[nodiscard]] kf::Date now() const;
  // Seconds since the effective start; 0 for a timer never started or in a compact preview.
  [[nodiscard]] double elapsed() const;
  // The countdown; none when the payload has no phases.
  [[nodiscard]] std::optional<DurationTimerDisplay> duration() const;
  [[nodiscard]] InstantTimerDisplay instant(
      const timers::TimerInstantResolution::Formatters& formatters) const;

  // Starts a duration timer that has never run, one main-loop turn from now (when its view is
  // first shown). Nothing in a compact preview, for an invalid payload or without a key. Once
  // shown, the start runs again whenever the key changes: a line added or removed above the item
  // moves it without a new view, and the moved timer is a new one that starts from the beginning.
  void scheduleStart();
  [[nodiscard]] bool isStartPending() const { return startTask_.isPending(); }

  enum class ClickOutcome { restarted, copied, ignored };
  // A click on the card: with Ctrl its markup line is copied, else the timer restarts. Alarm,
  // since and compact timers ignore clicks.
  ClickOutcome click(bool control);
  // The timer's start becomes now and it runs again from its first phase, paused or not.
  void restart();

  [[nodiscard]] bool followsTick() const { return tickConnection_.connected(); }
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void follow();
  void update();
  // Schedules the start again when the key differs from the one last started.
  void restartOnNewKey();

  Inputs inputs_;
  markup::TimerMode mode_;
  const kf::Clock& clock_;
  kf::MainTimer startTask_;
  bool shown_ = false;
  // The key the start task last ran for.
  std::optional<editor::NoteSessionState::TimerKey> startedKey_;
  sigc::connection tickConnection_;
  sigc::connection startsConnection_;
  sigc::connection pausesConnection_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::rendered
