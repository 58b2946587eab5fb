#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/settings/CopyFormat.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class NoteRenderHost;
class NoteRenderInstance;
class RenderedSection;

// The font every toolbar symbol is set in: the system font, 13 points, medium weight.
struct ToolbarIconFont {
  double pointSize = 13;
  int weight = 500;
};
[[nodiscard]] const ToolbarIconFont& toolbarIconFont();

// The format the toolbar's copy writes: the stored "copyFormat"; rich text when none is stored
// or the text names no format.
[[nodiscard]] CopyFormat preferredCopyFormat(const std::optional<std::string>& stored);

// The rendered pane toolbar's controls, in layout order: the left group holds the text-pane
// toggle, the middle one collapse-or-expand, appearance and restart, the right one copy and
// export.
enum class ToolbarControl { textPane, collapse, appearance, restartTimers, copy, exportNote };
enum class ToolbarGroup { left, middle, right };
[[nodiscard]] ToolbarGroup groupOf(ToolbarControl control);

struct ToolbarControlState {
  ToolbarControl control = ToolbarControl::textPane;
  // The symbol's name in the symbol table ("sidebar.left", …).
  std::string symbol;
  // Its tool tip and accessible label.
  std::string text;
  bool isShown = true;
  bool isActive = false;
  bool isSensitive = true;
  bool operator==(const ToolbarControlState&) const = default;
};

// What the toolbar acts through. Every member may be left empty: the control then does nothing
// (and the export control, without destination names, is not shown).
struct ToolbarServices {
  NoteRenderHost* host = nullptr;  // borrowed; outlives the model
  std::function<bool()> isTextPaneShown;
  std::function<void()> toggleTextPane;
  std::function<bool()> isAppearanceOpen;
  std::function<void()> toggleAppearance;
  // Restarts the active note's timers with the window's session state.
  std::function<void()> restartTimers;
  // The active note onto the clipboard in the preferred format.
  std::function<void()> copyRendered;
  // The editor's text onto the clipboard as plain text.
  std::function<void()> copySource;
  // The stored export destinations' display names, in order.
  std::function<std::vector<std::string>()> exportDestinationNames;
  // Exports the active note (to the destinations, else onto the clipboard).
  std::function<kf::Task<void>()> exportNote;
};

// The controls of the rendered pane's toolbar over the window's render host: which show, what
// they read and whether they are active, and what a click on each does. Collapse, restart, copy
// and export act on the host's active note, looked up again when they run; the text-pane toggle,
// the appearance button and Copy Source need none. Main thread.
class RenderedPaneToolbarModel {
 public:
  explicit RenderedPaneToolbarModel(ToolbarServices services);
  ~RenderedPaneToolbarModel();
  RenderedPaneToolbarModel(const RenderedPaneToolbarModel&) = delete;
  RenderedPaneToolbarModel& operator=(const RenderedPaneToolbarModel&) = delete;

  // Every control, in layout order, the hidden ones included.
  [[nodiscard]] const std::vector<ToolbarControlState>& controls() const { return controls_; }
  [[nodiscard]] const ToolbarControlState& state(ToolbarControl control) const;

  // A click on a control (the copy control's primary action).
  void activate(ToolbarControl control);
  // The copy menu's "Copy Source".
  void copySource();
  // True from an export click until that export ends; further clicks are ignored meanwhile.
  [[nodiscard]] bool isExporting() const { return isExporting_; }

  // Something the controls read outside the host changed (the panes, the popover, the stored
  // destinations): the controls are read again.
  void refresh();
  // Emitted when a control's state changed.
  sigc::signal<void()> changed;

 private:
  [[nodiscard]] std::vector<ToolbarControlState> computeControls() const;
  // The instance's collapse state. With sections collapsed it is asked again only when the
  // sections' ids and headings or the collapsed sections changed since the last time: a note's
  // every rebuild refreshes the controls more than once.
  struct CollapseState {
    bool anyCollapsible = false;
    bool allCollapsed = false;
  };
  [[nodiscard]] CollapseState collapseStateOf(
      const std::shared_ptr<NoteRenderInstance>& instance) const;
  void watchActiveInstance();
  void startExport();

  ToolbarServices services_;
  std::vector<ToolbarControlState> controls_;
  bool isExporting_ = false;
  std::vector<sigc::connection> hostConnections_;
  std::vector<sigc::connection> instanceConnections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  struct CollapseMemo {
    std::weak_ptr<const NoteRenderInstance> instance;
    // What the state was read from: each section's id and heading, and the collapsed sections.
    std::vector<std::pair<kf::Text, std::optional<kf::Text>>> sections;
    // The very sections, held so that none is told apart from a later one by its address, and
    // the count of heading changes then: while both stay, so do the ids and headings.
    std::vector<std::shared_ptr<const RenderedSection>> shown;
    uint64_t headingChanges = 0;
    std::set<kf::Text> collapsed;
    bool anyCollapsible = false;
    bool allCollapsed = false;
  };
  mutable std::optional<CollapseMemo> collapseMemo_;
};

}  // namespace kestrow::rendered
