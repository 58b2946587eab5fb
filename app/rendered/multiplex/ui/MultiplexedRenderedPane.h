#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/rendered/multiplex/MultiplexedPaneModel.h"
#include "app/themes/Theme.h"

namespace kf {
class Defaults;
}
namespace kestrow::cheatsheet {
class CheatSheetInputs;
}
namespace kestrow::cheatsheet::ui {
class CheatSheetScrollView;
}
namespace kestrow::markup {
class ParseSettings;
}
namespace kestrow::timers::ui {
class TimerFullPaneView;
}

namespace kestrow::rendered {
class RenderedPaneView;
}

namespace kestrow::rendered::ui {

class RenderedNoteSubtree;
struct RenderServices;

// The rendered side of a window: one note view per live note of the window's render host,
// stacked in an overlay; only the displayed one is visible and reachable, the others stay
// mounted, transparent, out of the pointer's, the keyboard's and accessibility's way, so
// switching to another live note shows it at once with its layout and scroll position. In
// place of the notes it can show the media preview, the full-pane timer or the cheat sheet. A
// toolbar given by the window floats at the bottom and shows while the pointer rests in the
// pane's bottom zone.
// Main thread.
class MultiplexedRenderedPane : public Gtk::Overlay {
 public:
  struct Services {
    NoteRenderHost* host = nullptr;  // borrowed; outlives the pane
    RenderSettings& settings;
    kf::Defaults& defaults;
    std::shared_ptr<editor::NoteSessionState> sessionState;
    const timers::PaneTimerServices& timers;
    const kf::Clock& clock;
    themes::Theme theme = themes::Theme::fallback();
    // Makes the services the note views draw with, given the pane's inline-timer tick (which
    // outlives them); none: the views' plain forms.
    std::function<std::shared_ptr<const RenderServices>(timers::TimerTickClock& tick)>
        makeRenderServices;
    // The parser switches the cheat sheet explains, asked for each time it is shown; none (or
    // null): the switches stored in `defaults`.
    std::function<markup::ParseSettings*()> parseSettings;
  };

  MultiplexedRenderedPane(MultiplexedPaneInputs inputs, Services services);
  ~MultiplexedRenderedPane() override;

  [[nodiscard]] MultiplexedPaneModel& model() { return *model_; }
  void setInputs(MultiplexedPaneInputs inputs);
  void setTheme(themes::Theme theme);
  // Puts `toolbar` (owned by the caller, outliving the pane or removed first) at the bottom
  // edge; null removes it.
  void setToolbar(Gtk::Widget* toolbar);
  [[nodiscard]] bool isToolbarShown() const { return toolbarRevealer_.get_reveal_child(); }
  // When the toolbar shows (the pointer in the bottom zone, its delays).
  [[nodiscard]] commands::ui::BottomHoverToolbar& hoverToolbar() { return *hoverToolbar_; }

  // The mounted note view of `key`; null when none.
  [[nodiscard]] RenderedNoteSubtree* subtree(const std::string& key) const;
  // The view of the displayed note; null when none is mounted.
  [[nodiscard]] RenderedNoteSubtree* displayedSubtree() const;
  // The sections view of the displayed note; null when none.
  [[nodiscard]] RenderedPaneView* displayedPaneView() const;
  // Mounted keys, bottom first.
  [[nodiscard]] std::vector<std::string> mountedKeys() const;
  // What fills the pane in place of the notes; null while the notes show.
  [[nodiscard]] Gtk::Widget* fillingView() const { return filling_.get(); }
  // The cheat sheet while it fills the pane; null otherwise.
  [[nodiscard]] cheatsheet::ui::CheatSheetScrollView* cheatSheet() const { return cheatSheet_; }
  // How many times a media preview, a full-pane timer or a cheat sheet was put up anew.
  [[nodiscard]] int64_t fillingsPlaced() const { return fillingsPlaced_; }
  // The full-pane timer while it fills the pane; null otherwise.
  [[nodiscard]] timers::ui::TimerFullPaneView* fullPaneTimer() const { return fullPaneTimer_; }

  // Makes the widgets match the model now (otherwise done on an idle after each change).
  void reconcile();

 private:
  struct Mounted {
    std::string key;
    std::shared_ptr<NoteRenderInstance> instance;
    std::unique_ptr<RenderedNoteSubtree> view;
  };
  void scheduleReconcile();
  void reconcileStack();
  void unmountAll();
  void showFilling(PaneContent content);
  // The displayed note's full-pane timers and its vault path (empty when it has none).
  [[nodiscard]] std::pair<ItemNodes, std::string> fullPaneTimerItems() const;
  void placeFilling(std::unique_ptr<Gtk::Widget> view, PaneContent content);
  // A new sheet over new inputs; the previous filling must hold no sheet.
  [[nodiscard]] cheatsheet::ui::CheatSheetScrollView& makeCheatSheet();
  void applyToolbarVisibility();
  static void setShown(Gtk::Widget& widget, bool shown);

  Services services_;
  std::unique_ptr<MultiplexedPaneModel> model_;
  std::shared_ptr<const RenderServices> render_;
  Gtk::Box base_;
  std::vector<Mounted> mounted_;
  // What the cheat sheet reads while it is shown; the sheet in `filling_` borrows them, so they
  // are declared before it and outlive it.
  std::unique_ptr<markup::ParseSettings> ownParseSettings_;
  std::unique_ptr<cheatsheet::CheatSheetInputs> cheatSheetInputs_;
  std::unique_ptr<Gtk::Widget> filling_;
  cheatsheet::ui::CheatSheetScrollView* cheatSheet_ = nullptr;
  timers::ui::TimerFullPaneView* fullPaneTimer_ = nullptr;
  std::optional<PaneContent> fillingContent_;
  int64_t fillingsPlaced_ = 0;
  // Takes no clicks itself, so the note under the toolbar's empty stretches stays reachable;
  // the toolbar's own controls still take theirs.
  class PassThroughRevealer : public Gtk::Revealer {
   protected:
    bool contains_vfunc(double, double) const override { return false; }
  };
  PassThroughRevealer toolbarRevealer_;
  Gtk::Widget* toolbar_ = nullptr;
  std::unique_ptr<commands::ui::BottomHoverToolbar> hoverToolbar_;
  bool reconcileQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered::ui
