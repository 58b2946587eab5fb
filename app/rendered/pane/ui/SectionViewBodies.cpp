#include "app/rendered/pane/ui/SectionViewBodies.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/box.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/section/ui/SectionViews.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

// The slice's run of chunks, within its group's chunks now.
ChunkRange chunkRangeOf(const RenderedSectionSlice& slice) {
  const int64_t count = static_cast<int64_t>(slice.group->chunkNodes().size());
  const int64_t lower = std::clamp<int64_t>(slice.chunkStart, 0, count);
  const int64_t upper = std::clamp<int64_t>(slice.chunkStart + slice.chunkCount, lower, count);
  return ChunkRange{.lower = lower, .upper = upper};
}

// Holds one section view and notices when its content asks for another height: the views
// rebuild themselves when their section changes, which queues a resize up to the list; at the
// next allocation the frame measures its child again at the same width and reports a changed
// natural height as a content change, unless the list already gave it that height. Comparing
// with the previous measurement (not only with the allocated height, which the layout may hold
// back during motion) reports each change once.
class SectionBodyFrame : public Gtk::Widget {
 public:
  explicit SectionBodyFrame(Gtk::Widget& child) : child_(child) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
    child_.set_parent(*this);
  }
  ~SectionBodyFrame() override {
    *alive_ = false;
    child_.unparent();
  }

  std::function<void()> onContentChanged;

  // The child shows other content: its next measurement is a first one, not a change.
  void forgetMeasurement() {
    lastWidth_ = -1;
    lastNatural_ = -1;
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    minimumBaseline = -1;
    naturalBaseline = -1;
  }
  void size_allocate_vfunc(int width, int height, int) override {
    child_.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    int minimum = 0;
    int natural = 0;
    int minimumBaseline = -1;
    int naturalBaseline = -1;
    child_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline,
                   naturalBaseline);
    // A new height the list already laid the frame out at is known to it: no report.
    const bool changed = lastWidth_ == width && lastNatural_ != natural && natural != height;
    lastWidth_ = width;
    lastNatural_ = natural;
    if (!changed || reportPosted_ || !onContentChanged) return;
    // Not from inside the allocation: the cell's answer invalidates the list's layout.
    reportPosted_ = true;
    Glib::signal_idle().connect_once([this, alive = alive_] {
      if (!*alive) return;
      reportPosted_ = false;
      if (onContentChanged) onContentChanged();
    });
  }

 private:
  Gtk::Widget& child_;
  int lastWidth_ = -1;
  int lastNatural_ = -1;
  bool reportPosted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A body built from one section view; `lines` gives the view's anchor tops in its own
// coordinates.
class SectionViewBody : public RenderedBodyView {
 public:
  explicit SectionViewBody(std::unique_ptr<Gtk::Widget> view)
      : view_(std::move(view)), frame_(*view_) {
    frame_.onContentChanged = [this] { contentChanged().emit(); };
  }
  ~SectionViewBody() override {
    if (frame_.get_parent()) frame_.unparent();
  }
  Gtk::Widget& widget() override { return frame_; }
  [[nodiscard]] std::map<int64_t, double> lineOffsets() const override {
    return lines ? lines(*view_) : std::map<int64_t, double>{};
  }
  bool showUnit(const RenderedFlatUnit& unit) override {
    const auto* next = std::get_if<RenderedSectionSlice>(&unit);
    if (slice == nullptr || next == nullptr || next->group != slice->group()) return false;
    slice->setChunkRange(chunkRangeOf(*next));
    frame_.forgetMeasurement();
    return true;
  }
  RowEdits takeRowEdits() override {
    // The views follow their items and rebuild the changed chunks on the next turn; the pane
    // measures the body at its next layout, which must see them. A heading follows at once.
    if (whole != nullptr) whole->applyPendingChanges();
    if (slice != nullptr) slice->applyPendingChanges();
    // The same line's edits come again with the resync, most often changing nothing drawn:
    // the body measured for the last ones still stands. A view that rebuilt on its own since
    // then shows in its counts.
    std::vector<uint64_t> drawn = drawnRevisions();
    if (drawnWhenTaken_ == drawn) return RowEdits::drawnAsBefore;
    drawnWhenTaken_ = std::move(drawn);
    // The pane measures the new height itself: the next allocation is no change to report.
    frame_.forgetMeasurement();
    return RowEdits::redrawn;
  }

  std::function<std::map<int64_t, double>(Gtk::Widget& root)> lines;
  // The view of a whole section's body, or of a slice body; none for other bodies.
  ui::SectionView* whole = nullptr;
  ui::CategoryGroupView* slice = nullptr;

 private:
  [[nodiscard]] std::vector<uint64_t> drawnRevisions() const {
    if (whole != nullptr) return whole->drawnRevisions();
    if (slice != nullptr) return {slice->drawnRevision()};
    return {};
  }

  std::unique_ptr<Gtk::Widget> view_;
  SectionBodyFrame frame_;
  // What the views drew when the body last took edits; none before the first.
  std::optional<std::vector<uint64_t>> drawnWhenTaken_;
};

// Completions found over the whole note as the instance holds it when a task is clicked.
NodeAtLine wholeNoteCompletions(std::weak_ptr<NoteRenderInstance> instance) {
  return [instance = std::move(instance)](int64_t line) -> std::optional<document::NodeID> {
    const auto held = instance.lock();
    if (!held || !held->lastNodes) return std::nullopt;
    for (const auto& node : *held->lastNodes) {
      if (node->type() == markup::ItemType::completion && node->lineNumber() == line) {
        return node->id();
      }
    }
    return std::nullopt;
  };
}

}  // namespace

SectionViewBodyFactory::SectionViewBodyFactory(std::weak_ptr<NoteRenderInstance> instance,
                                               Services services)
    : instance_(std::move(instance)), services_(std::move(services)) {}

std::shared_ptr<RenderedBodyView> SectionViewBodyFactory::makeBody(const RenderedFlatUnit& unit,
                                                                   bool isCollapsed,
                                                                   const RenderContext& context) {
  auto body = makeUnpaddedBody(unit, isCollapsed, context);
  padIntoColumn(body->widget(), context.leadingPadding, context.trailingPadding);
  return body;
}

std::shared_ptr<RenderedBodyView> SectionViewBodyFactory::makeUnpaddedBody(
    const RenderedFlatUnit& unit, bool isCollapsed, const RenderContext& context) {
  auto environment = std::make_shared<ui::SectionEnvironment>();
  environment->context = context;
  environment->defaults = services_.defaults;
  environment->pasteboard = services_.pasteboard;
  environment->notifications = services_.notifications;
  environment->nodeAtLine = wholeNoteCompletions(instance_);
  if (services_.render) {
    environment->services = services_.render;
    environment->richBlocks = services_.render->richBlocks;
  }

  // The actions are read when the view calls them: the pane sets them after building us.
  const auto toggle = [this](const RenderedSectionPtr& section) {
    return [this, id = section->id()] {
      if (actions.toggleSectionCollapse) actions.toggleSectionCollapse(id);
    };
  };
  const auto collapse = isCollapsed ? CollapseState::collapsed : CollapseState::expanded;

  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    auto view = std::make_unique<ui::SectionView>(whole->section, environment, collapse,
                                                  toggle(whole->section));
    auto* raw = view.get();
    auto body = std::make_shared<SectionViewBody>(std::move(view));
    body->lines = [raw](Gtk::Widget& root) { return raw->anchorFrames(root); };
    body->whole = raw;
    return body;
  }
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) {
    ui::SectionHeadingView::Options options{.collapse = collapse,
                                            .onToggleCollapse = toggle(heading->section)};
    options.onCopyFlash = [this](const RenderedSection& section) {
      if (actions.flashCopiedSection) actions.flashCopiedSection(section.id());
    };
    return std::make_shared<SectionViewBody>(
        std::make_unique<ui::SectionHeadingView>(heading->section, environment, options));
  }
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    auto view =
        std::make_unique<ui::CategoryGroupView>(slice->group, environment, chunkRangeOf(*slice));
    auto* raw = view.get();
    auto body = std::make_shared<SectionViewBody>(std::move(view));
    body->lines = [raw](Gtk::Widget& root) { return raw->anchorFrames(root); };
    body->slice = raw;
    return body;
  }
  // Chrome and stubs have no section body; an empty one keeps the caller simple.
  return std::make_shared<SectionViewBody>(std::make_unique<Gtk::Box>());
}

}  // namespace kestrow::rendered
