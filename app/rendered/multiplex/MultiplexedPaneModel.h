#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/timers/TimerTickClock.h"
#include "app/timers/TimerTickInput.h"
#include "app/timers/TimerTickReading.h"
#include "core/document/SharedItem.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace Gtk {
class Widget;
}
namespace kf {
class Clock;
}
namespace kestrow::document {
class ItemNode;
}
namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::timers {
class PaneTimerServices;
class TimerWallClockTicker;
}  // namespace kestrow::timers

namespace kestrow::rendered {

class NoteRenderHost;
class NoteRenderInstance;
class RenderSettings;

using ItemNodes = std::vector<document::ItemPtr>;

// What the window hands its rendered pane.
struct MultiplexedPaneInputs {
  // Shown alone, in place of every note of the host.
  std::shared_ptr<NoteRenderInstance> previewInstance;
  kf::Text noteTitle;  // of the displayed note
  std::optional<kf::Date> noteCreatedAt;
  // The vault's folder: media references of the notes resolve against it.
  std::optional<std::filesystem::path> vaultURL;
  std::optional<double> editorTitleCapTopPx;
  std::optional<kf::Text> titleOverride;
  bool isShowingCheatSheet = false;
  bool isMediaBrowsing = false;
  std::optional<std::filesystem::path> mediaPreviewItem;  // the file the media browser previews
  bool initiallyVisibleToolbar = false;
  bool toolbarPinned = false;
  // The title of a note that is not the displayed one; none: its vault path's file stem.
  std::function<kf::Text(const NoteRenderInstance&)> titleFor;
  // The view of the previewed media file, made each time the preview fills the pane (a
  // managed widget); none: the preview is left empty.
  std::function<Gtk::Widget*()> makeMediaPreview;
};

// What fills the pane, in the order of precedence.
enum class PaneContent { mediaPreview, fullPaneTimer, cheatSheet, instanceStack };

// One mounted note view of the instance stack, bottom first.
struct PaneChild {
  std::string key;  // `paneKey` of the instance
  std::shared_ptr<NoteRenderInstance> instance;
  bool isActive = false;
  kf::Text noteTitle;
  std::optional<kf::Date> noteCreatedAt;
  std::optional<kf::Text> titleOverride;
  std::optional<double> editorTitleCapTopPx;
};

// The value whose every change makes the pane tick at once, with the timer input of each shown
// note (`timers::TimerTickReading`, which tells its own changes).
struct MultiplexedTimerInput {
  bool fullPaneEnabled = false;
  std::optional<std::string> activeVaultPath;
  std::optional<std::string> dismissalSignature;
  bool operator==(const MultiplexedTimerInput&) const = default;
};

// What `MultiplexedTimerInput` is made from: each note's timer reading
// (`NoteRenderInstance::timerReadingGeneration`) and path, and the started and paused timers the
// session holds for it. An equal stamp means an equal input, found without making the timers'
// signatures.
struct MultiplexedTimerStamp {
  std::vector<std::pair<int64_t, std::string>> notes;
  std::vector<timers::HeldTimerState> held;  // one per note, in the same order
  bool fullPaneEnabled = false;
  std::optional<std::string> activeVaultPath;
  std::optional<std::string> dismissalSignature;
  bool operator==(const MultiplexedTimerStamp&) const = default;
};

// The identity of an instance in the pane's stack: its vault path, else "__preview_" + a
// number naming the object + "__". Kept while the vault path does not change.
[[nodiscard]] std::string paneKey(const NoteRenderInstance& instance);
// The timer items the full-pane timer shows: all but `since` timers, in order.
[[nodiscard]] ItemNodes fullPaneTimerNodes(const ItemNodes& timers);

// The decisions of a window's rendered pane, apart from its widgets: which notes are mounted
// and which one is displayed, what fills the pane, and the timer tick of every shown note
// (one clock, at most one wall-clock ticker at the pace of the most demanding note, and the
// full-pane timer decision with its dismissal). The pane only reads the host; it never
// activates, creates or evicts notes. Main thread.
class MultiplexedPaneModel {
 public:
  struct Services {
    NoteRenderHost* host = nullptr;  // borrowed, outlives the model; none: only a preview
    RenderSettings& settings;
    std::shared_ptr<editor::NoteSessionState> sessionState;  // may be null
    const timers::PaneTimerServices& timers;
    const kf::Clock& clock;  // the dates of ticks
  };

  MultiplexedPaneModel(MultiplexedPaneInputs inputs, Services services);
  ~MultiplexedPaneModel();
  MultiplexedPaneModel(const MultiplexedPaneModel&) = delete;
  MultiplexedPaneModel& operator=(const MultiplexedPaneModel&) = delete;

  void setInputs(MultiplexedPaneInputs inputs);
  [[nodiscard]] const MultiplexedPaneInputs& inputs() const { return inputs_; }

  // The pane came on screen: its timer watch ticks once and from then on on every change.
  void appeared();
  // The pane left the screen: no ticker runs until it appears again.
  void disappeared();

  // Emitted when `content()`, `children()` or, while the full-pane timer shows,
  // `fullPaneTimerItems()` may have changed.
  [[nodiscard]] sigc::signal<void()>& layoutChanged() { return layoutChanged_; }

  [[nodiscard]] std::shared_ptr<NoteRenderInstance> displayedInstance() const;
  [[nodiscard]] std::vector<std::shared_ptr<NoteRenderInstance>> instancesToShow() const;
  [[nodiscard]] PaneContent content() const;
  [[nodiscard]] std::vector<PaneChild> children() const;
  // The full-pane timer items of the displayed instance (none without one).
  [[nodiscard]] ItemNodes fullPaneTimerItems() const;

  // ---- Timers
  [[nodiscard]] timers::TimerTickClock& tickClock() { return tickClock_; }
  [[nodiscard]] std::optional<double> tickInterval() const { return tickInterval_; }
  [[nodiscard]] bool showFullPaneTimer() const { return showFullPaneTimer_; }
  // The running periodic ticker, if any.
  [[nodiscard]] const timers::TimerWallClockTicker* ticker() const { return ticker_.get(); }
  [[nodiscard]] MultiplexedTimerInput timerInput() const;
  // The timer inputs of the shown notes, in their order, as last read.
  [[nodiscard]] const std::vector<timers::TimerTickReading>& noteTimerReadings() const {
    return noteTimerReadings_;
  }
  [[nodiscard]] MultiplexedTimerStamp timerStamp() const;
  void tick(kf::Date now);
  [[nodiscard]] bool shouldShowFullPaneTimer(kf::Date now) const;
  // The full-pane timer's exit (and its end when all its timers completed).
  void dismissFullPaneTimer();

 private:
  void hostChanged();
  void rewatchInstances();
  void timerInputMayHaveChanged();
  // Reads the shown notes' timer inputs again; returns whether any differs from before.
  bool readNoteTimers();
  void syncTicker();
  [[nodiscard]] std::optional<std::string> displayedVaultPath() const;

  MultiplexedPaneInputs inputs_;
  Services services_;
  timers::TimerTickClock tickClock_;
  std::optional<double> tickInterval_;
  bool showFullPaneTimer_ = false;
  // The reading generation and path of the note whose timers the full-pane timer shows; none
  // while it does not show.
  std::optional<std::pair<int64_t, std::string>> fullPaneTimers_;
  bool isOnScreen_ = false;
  std::optional<MultiplexedTimerInput> lastTimerInput_;
  // One per shown note, in the order of `instancesToShow`: a note read where another was read
  // before is only read in full.
  std::vector<timers::TimerTickReading> noteTimerReadings_;
  // What each note's timers read besides their lines when its reading was last read.
  std::vector<std::optional<timers::TimerWordsStamp>> noteTimerWords_;
  std::optional<MultiplexedTimerStamp> lastTimerStamp_;
  std::unique_ptr<timers::TimerWallClockTicker> ticker_;
  sigc::signal<void()> layoutChanged_;
  std::vector<sigc::connection> connections_;
  std::vector<sigc::connection> instanceConnections_;
};

}  // namespace kestrow::rendered
