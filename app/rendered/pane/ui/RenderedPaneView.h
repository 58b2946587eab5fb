#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "app/rendered/pane/AnchorFrameSink.h"
#include "app/rendered/pane/CellBodies.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/pane/PaneUpdate.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/pane/ui/RenderedListView.h"
#include "core/markup/FindDirectiveList.h"

namespace Gtk {
class Widget;
}

namespace kestrow::rendered {

class NoteRenderInstance;
class CopyPasteboard;
namespace ui {
struct RenderServices;
}

// What a body made of its rows' in-place edits.
enum class RowEdits : uint8_t {
  notTaken,       // it cannot take them: the cell is made again
  redrawn,        // its rows changed: the cell is measured again
  drawnAsBefore,  // it draws what it drew when it last took edits: nothing to measure
};

// A built section, heading or slice body as the pane hosts it. Its widget reports a change of
// its content (and so of its height) through `contentChanged`; the cell then measures again,
// or, while the body waits in the view cache, it is marked dirty.
class RenderedBodyView : public HostedBody, public AnchorHost {
 public:
  RenderedBodyView();
  [[nodiscard]] virtual Gtk::Widget& widget() = 0;
  // The tops of the source lines the body shows, as offsets from its own top; the pane adds
  // the unit's own anchor line at 0.
  [[nodiscard]] virtual std::map<int64_t, double> lineOffsets() const { return {}; }
  // Shows `unit` in place of the unit the body was built for, as a body built for it would,
  // keeping what both show; answers whether it could. By default no body can.
  virtual bool showUnit(const RenderedFlatUnit& /*unit*/) { return false; }
  // Brings the rows its items' in-place edits changed up to date now, keeping the others, as
  // a body built now would draw them; answers whether it could, and whether it then draws
  // anything else than when it last took edits. By default no body can.
  virtual RowEdits takeRowEdits() { return RowEdits::notTaken; }

  [[nodiscard]] uint64_t anchorHostID() const override { return hostID_; }
  [[nodiscard]] std::optional<double> originYInCollectionView() const override { return originY; }
  // Where the body's cell sits in the list; none while it is not in the list.
  std::optional<double> originY;
  // The line the unit anchors (a whole section's or a heading's line).
  std::optional<int64_t> anchorLine;
  [[nodiscard]] sigc::signal<void()>& contentChanged() { return contentChanged_; }
  // The watch the pane keeps while the body waits in the view cache.
  sigc::connection cacheWatch;
  // The find directives the body was built under. Its rows keep them, lines and all: the pane
  // keeps the body under directives that only moved while they reach its unit's items as
  // these do (`drawsTheSameUnderMovedDirectives`), and builds it again once they would not.
  markup::FindDirectiveList builtFindDirectives;

 private:
  uint64_t hostID_;
  sigc::signal<void()> contentChanged_;
};

// Pads `widget` into the pane's metrics column: `leading` and `trailing` points (rounded to
// whole pixels) on its two sides. Answers whether that changed its padding.
bool padIntoColumn(Gtk::Widget& widget, double leading, double trailing);

// What a body may ask of its pane. Each action holds the pane weakly and does nothing once it
// is gone.
struct BodyActions {
  // Collapses or expands the section with this id (sections without a heading have no key and
  // cannot collapse).
  std::function<void(const kf::Text& sectionID)> toggleSectionCollapse;
  // Shows the copy flash over every unit of the section with this id that is near the view.
  std::function<void(const kf::Text& sectionID)> flashCopiedSection;
};

// Builds the bodies of section units. The pane builds them from the section views unless it is
// given another factory (tests use fixed-height bodies; `PlainTextBodyFactory` draws text only).
class SectionBodyFactory {
 public:
  virtual ~SectionBodyFactory() = default;
  [[nodiscard]] virtual std::shared_ptr<RenderedBodyView> makeBody(
      const RenderedFlatUnit& unit, bool isCollapsed, const RenderContext& context) = 0;
  // Set by the pane before it asks for bodies.
  BodyActions actions;
};

// Headings and items as wrapped plain text, one label per item.
class PlainTextBodyFactory : public SectionBodyFactory {
 public:
  [[nodiscard]] std::shared_ptr<RenderedBodyView> makeBody(const RenderedFlatUnit& unit,
                                                           bool isCollapsed,
                                                           const RenderContext& context) override;
};

// One note's rendered pane: a ScrolledWindow around the virtualised list, with the coordinator,
// layout, estimates and update policy behind it. Mount it wherever the note is shown and call
// `update` whenever the pane's inputs change; changes of the render instance re-run the last
// update by themselves (on a later main-loop turn). Main thread.
class PaneMotion;
class NoteScrollMotion;

class RenderedPaneView : public Gtk::ScrolledWindow, public ListCellSource {
 public:
  // `bodies` is borrowed and must outlive the view; none: the section views, built with
  // `services` (none: their plain forms, copies to the display's clipboard).
  explicit RenderedPaneView(std::shared_ptr<NoteRenderInstance> instance,
                            SectionBodyFactory* bodies = nullptr,
                            std::shared_ptr<const ui::RenderServices> services = nullptr);
  ~RenderedPaneView() override;

  struct Inputs {
    PaneInputs pane;
    bool isActive = true;
    std::optional<RenderedSectionSheetConfiguration> sheet;
    int64_t mediaRefreshGeneration = 0;
  };
  PaneUpdateReport update(const Inputs& inputs);

  [[nodiscard]] RenderedListView& listView() { return *list_; }
  [[nodiscard]] RenderedListLayout& layout() { return layout_; }
  [[nodiscard]] RenderedPaneCoordinator& coordinator() { return coordinator_; }
  [[nodiscard]] UnitEstimator& estimator() { return estimator_; }
  // After the view jumped far from where its estimates were made: the estimates made again
  // around the new offset, without laying the list out (no cell is made), so that the jump can
  // aim anew first and the rows met there are where the next layout (the one after the glide
  // that follows the jump) puts them too.
  void estimateAfterJump();
  // The body a section cell at `item` shows now; null for chrome or cells not realised.
  [[nodiscard]] RenderedBodyView* bodyAt(int64_t item) const;
  // Rows of `item` edited in place: the section cell showing it keeps its body when that body
  // still shows the item's unit and takes the edits, and is measured again at the next layout
  // unless it draws what it drew. Answers what it did; when not taken, the caller makes the
  // cell again.
  RowEdits takeRowEdits(int64_t item);
  // Whether the section cell at `item`, its rows redrawn, measures at its width the height the
  // list holds for it: the list then needs no new arrangement. The measure is answered from the
  // toolkit's cache when no row asked for a resize.
  [[nodiscard]] bool cellKeepsItsHeight(int64_t item);
  // Flips the remembered collapse state of a headed section; the pane then updates itself.
  void toggleSectionCollapse(const kf::Text& sectionID);
  // The render instance's call when a glide or a live scroll ended.
  void resumePrewarm();
  [[nodiscard]] PrewarmPlanner& prewarmPlanner() { return prewarm_; }
  // The keyboard scrolling and editor follow of the note shown.
  [[nodiscard]] NoteScrollMotion& scrollMotion();
  [[nodiscard]] PaneMotion& motion() { return *motion_; }
  // Called after every scroll step of a notched mouse wheel (never for touchpads or smooth
  // wheels, which report their own scroll phases); the render instance installs it.
  std::function<void()> onLegacyWheel;

 private:
  class Port;
  class SectionCell;
  class ChromeCell;

  std::unique_ptr<ListCell> makeCell(int64_t item) override;
  void releaseCell(int64_t item, std::unique_ptr<ListCell> cell) override;
  [[nodiscard]] bool cellStillShows(int64_t item, const ListCell& cell) const override;
  bool retargetCell(int64_t item, ListCell& cell) override;
  std::unique_ptr<ListCell> makeSectionCell(int64_t item, const RenderedFlatUnit& unit);
  std::unique_ptr<ListCell> makeChromeCell(int64_t item, const RenderedFlatUnit& unit);
  void instanceChanged();
  void publishAnchors();
  // After an update that left the list arranged: the anchors once the main loop is idle, unless
  // a layout (which publishes them) ran first, as a row that changed height asks for one.
  void publishAnchorsUnlessLaidOut();
  void schedulePrewarm();
  void runPrewarm();
  [[nodiscard]] RenderContext bodyContext();
  // Pads the shown bodies and chrome rows again after the metrics' content padding moved
  // (a resize, the reading width, the text size); those whose padding changed are measured
  // again.
  void followColumnPadding();
  // The settings' reading text size; none without settings.
  [[nodiscard]] std::optional<double> readingTextSize() const;
  // Makes the shown title and metadata rows again when drawn at another reading text size.
  void reloadChromeRowsOfAnotherTextSize();
  [[nodiscard]] bool isCollapsed(const RenderedFlatUnit& unit) const;
  // Whether `body`, built for `unit`, draws what a body built now would as far as the find
  // directives go.
  [[nodiscard]] bool drawsCurrentFindDirectives(const RenderedFlatUnit& unit,
                                                const RenderedBodyView& body) const;
  // Builds again the cells whose bodies the current find directives reach otherwise than those
  // they were built under.
  void reloadCellsOfMovedFindDirectives();
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  std::shared_ptr<NoteRenderInstance> instance_;
  std::unique_ptr<CopyPasteboard> pasteboard_;
  std::unique_ptr<SectionBodyFactory> ownBodies_;
  SectionBodyFactory* bodies_;
  RenderedPaneCoordinator coordinator_;
  RenderedListLayout layout_;
  FileHeaderImageSizeProbe images_;
  UnitEstimator estimator_;
  RenderedPaneUpdater updater_;
  PrewarmPlanner prewarm_;
  std::unique_ptr<RenderedListView> list_;
  std::unique_ptr<Port> port_;
  std::unique_ptr<PaneMotion> motion_;
  std::optional<Inputs> lastInputs_;
  bool updateQueued_ = false;
  // Whether the instance changed since the last update began.
  bool instanceChangedSinceUpdate_ = false;
  bool prewarmPosted_ = false;
  // A build of the lists is posted for the tables below the view that wait for their grants
  // (`UnitEstimator::grantsWaitBelow`), after the build of `tableGrantsBuild_`.
  bool tableGrantsPosted_ = false;
  bool anchorsPosted_ = false;
  int64_t tableGrantsBuild_ = -1;
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered
