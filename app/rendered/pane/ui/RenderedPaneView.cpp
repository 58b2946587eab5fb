#include "app/rendered/pane/ui/RenderedPaneView.h"

#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>
#include <pangomm/attrlist.h>

#include "app/commands/ui/ThinScroller.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/pane/CellSizing.h"
#include "app/rendered/pane/ChromeRows.h"
#include "app/rendered/pane/CollectionPort.h"
#include "app/rendered/pane/FindLineMoves.h"
#include "app/rendered/pane/RenderedViewCache.h"
#include "app/rendered/pane/ui/PaneMotion.h"
#include "app/rendered/pane/ui/SectionViewBodies.h"
#include "app/rendered/section/ui/GdkCopyPasteboard.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ui/DesktopMotion.h"
#include "core/document/ItemNode.h"
#include "platform/base/Log.h"

namespace kestrow::rendered {

namespace {

// The measuring of the units ahead waits for the other idle work a layout leaves (the builds
// that grant tables, the pane's update): GLib runs every ready idle source of one priority in
// the same main-loop turn, and a prewarm beside a build of the layout made one long turn of
// both.
constexpr int prewarmPriority = Glib::PRIORITY_DEFAULT_IDLE + 10;

double naturalHeight(Gtk::Widget& widget, double width) {
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = -1;
  int naturalBaseline = -1;
  widget.measure(Gtk::Orientation::VERTICAL, static_cast<int>(std::floor(width)), minimum, natural,
                 minimumBaseline, naturalBaseline);
  return natural;
}

kf::Rgba colorOf(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

Pango::AttrList textAttributes(double size, bool bold, std::optional<kf::Rgba> color) {
  Pango::AttrList list;
  auto sizeAttribute = Pango::Attribute::create_attr_size_absolute(
      static_cast<int>(std::lround(size * PANGO_SCALE)));
  list.insert(sizeAttribute);
  if (bold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
    list.insert(weight);
  }
  if (color) {
    auto foreground = Pango::Attribute::create_attr_foreground(
        static_cast<guint16>(color->red * 65535), static_cast<guint16>(color->green * 65535),
        static_cast<guint16>(color->blue * 65535));
    list.insert(foreground);
  }
  return list;
}

Gtk::Label* addLabel(Gtk::Box& box, const kf::Text& text, double size, bool bold) {
  auto* label = Gtk::make_managed<Gtk::Label>(kf::toUtf8(text));
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label->set_xalign(0);
  auto attributes = textAttributes(size, bold, std::nullopt);
  label->set_attributes(attributes);
  box.append(*label);
  return label;
}

// Headings and items as labels in a column, padded like the pane's content column.
class PlainTextBody : public RenderedBodyView {
 public:
  explicit PlainTextBody(const RenderContext& context) : box_(Gtk::Orientation::VERTICAL, 4) {
    padIntoColumn(box_, context.leadingPadding, context.trailingPadding);
    fontSize_ = context.settings ? 16.0 : 16.0;
  }
  ~PlainTextBody() override {
    if (box_.get_parent()) box_.unparent();
  }
  Gtk::Widget& widget() override { return box_; }

  void addHeading(const RenderedSection& section) {
    if (section.heading()) addLabel(box_, *section.heading(), fontSize_ * 1.3, true);
  }
  void addChunks(const std::vector<ChunkValue>& chunks, int64_t start, int64_t end) {
    for (int64_t i = start; i < end; ++i) {
      const auto& chunk = chunks[static_cast<size_t>(i)];
      if (chunk.items.empty() && !chunk.url().empty()) {
        addLabel(box_, chunk.url(), fontSize_, false);
      }
      for (const auto& item : chunk.items) addLabel(box_, item->contentRawText(), fontSize_, false);
    }
  }

 private:
  Gtk::Box box_;
  double fontSize_ = 16;
};

const RenderedSection* sectionOfUnit(const RenderedFlatUnit& unit) {
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) return whole->section.get();
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) return heading->section.get();
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) return slice->section.get();
  return nullptr;
}

uint64_t nextBodyHostID() {
  static uint64_t next = 0;
  return ++next;
}

}  // namespace

RenderedBodyView::RenderedBodyView() : hostID_(nextBodyHostID()) {}

bool padIntoColumn(Gtk::Widget& widget, double leading, double trailing) {
  const auto start = static_cast<int>(std::lround(std::max(0.0, leading)));
  const auto end = static_cast<int>(std::lround(std::max(0.0, trailing)));
  if (widget.get_margin_start() == start && widget.get_margin_end() == end) return false;
  widget.set_margin_start(start);
  widget.set_margin_end(end);
  return true;
}

std::shared_ptr<RenderedBodyView> PlainTextBodyFactory::makeBody(const RenderedFlatUnit& unit,
                                                                 bool isCollapsed,
                                                                 const RenderContext& context) {
  auto body = std::make_shared<PlainTextBody>(context);
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    body->addHeading(*whole->section);
    if (!isCollapsed) {
      for (const auto& group : whole->section->categoryGroups()) {
        const auto& chunks = group->chunkNodes();
        body->addChunks(chunks, 0, static_cast<int64_t>(chunks.size()));
      }
    }
  } else if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) {
    body->addHeading(*heading->section);
  } else if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    const auto& chunks = slice->group->chunkNodes();
    const auto count = static_cast<int64_t>(chunks.size());
    const int64_t start = std::clamp<int64_t>(slice->chunkStart, 0, count);
    const int64_t end = std::clamp<int64_t>(slice->chunkStart + slice->chunkCount, start, count);
    body->addChunks(chunks, start, end);
  }
  return body;
}

// ---- Cells

class RenderedPaneView::SectionCell : public ListCell {
 public:
  explicit SectionCell(RenderedListLayout& layout) : layout_(layout) {
    set_layout_manager(Gtk::BinLayout::create());
  }
  ~SectionCell() override {
    if (body_) unmount();
  }

  void mount(std::shared_ptr<RenderedBodyView> body) {
    sizing.isApplyingBoundBody = true;
    body_ = std::move(body);
    body_->cacheWatch.disconnect();
    body_->widget().set_parent(*this);
    contentChanged_ = body_->contentChanged().connect(
        [this] { sizing.handleIntrinsicSizeInvalidation(&layout_, item_); });
    sizing.isApplyingBoundBody = false;
  }
  std::shared_ptr<RenderedBodyView> unmount() {
    sizing.isApplyingBoundBody = true;
    contentChanged_.disconnect();
    if (body_) body_->widget().unparent();
    sizing.isApplyingBoundBody = false;
    return std::move(body_);
  }
  [[nodiscard]] RenderedBodyView* body() const { return body_.get(); }

  double preferredHeight(double width, double proposedHeight) override {
    forgetHeightMeasuredBeforeAResize(width, proposedHeight);
    return sizing.preferredHeight(width, proposedHeight, &layout_, item_, body_ != nullptr,
                                  [this](double w) { return naturalHeight(body_->widget(), w); });
  }
  void setItem(std::optional<int64_t> item) override { item_ = item; }

  SectionCellSizing sizing;
  std::optional<ViewCacheKey> cacheKey;
  CacheAdmission admission;

 private:
  // A row of the body that asked for a resize since the body was last measured (a block row
  // following its item) leaves the height kept for it stale. The toolkit answers the body's
  // measure from its cache unless such a resize cleared it, so asking costs nothing otherwise;
  // a new answer is measured again and taken in by the layout running now, instead of being
  // reported by the body's frame after it and laid out in another.
  void forgetHeightMeasuredBeforeAResize(double width, double proposedHeight) {
    if (!body_ || sizing.lastMeasuredHeight <= 0 ||
        std::abs(width - sizing.lastMeasuredWidth) >= 0.5) {
      return;
    }
    const double measured =
        acceptedCellHeight(naturalHeight(body_->widget(), width), proposedHeight);
    if (measured == sizing.lastMeasuredHeight) return;
    sizing.forgetMeasurement();
    if (item_) layout_.forgetSelfSizedHeight(*item_);
  }

  RenderedListLayout& layout_;
  std::optional<int64_t> item_;
  std::shared_ptr<RenderedBodyView> body_;
  sigc::connection contentChanged_;
};

class RenderedPaneView::ChromeCell : public ListCell {
 public:
  ChromeCell(RenderedListLayout& layout, Gtk::Widget* content) : layout_(layout) {
    set_layout_manager(Gtk::BinLayout::create());
    content->set_parent(*this);
    content_ = content;
  }
  ~ChromeCell() override {
    if (content_) content_->unparent();
  }
  double preferredHeight(double width, double proposedHeight) override {
    return chromeCellPreferredHeight(width, proposedHeight, &layout_, item_,
                                     [this](double w) { return naturalHeight(*content_, w); });
  }
  void setItem(std::optional<int64_t> item) override { item_ = item; }
  [[nodiscard]] Gtk::Widget& content() const { return *content_; }

  // The title and metadata rows stand in the metrics column, as the section bodies do.
  bool isInColumn = false;
  // The reading text size the title or metadata row was drawn at.
  std::optional<double> builtTextSize;

 private:
  RenderedListLayout& layout_;
  std::optional<int64_t> item_;
  Gtk::Widget* content_ = nullptr;  // managed: goes with its parent
};

// ---- The list view as the coordinator drives it

class RenderedPaneView::Port : public CollectionPort {
 public:
  Port(RenderedListView& view, RenderedListLayout& layout, const ListCellSource& cells)
      : view_(view), layout_(layout), cells_(cells) {}

  [[nodiscard]] std::vector<int64_t> visibleItems() const override { return view_.visibleItems(); }
  void reloadItems(const std::vector<int64_t>& items) override {
    // A reloaded item shows new content (a collapsed section, another environment): the
    // height it had before must not be taken for the new body's.
    for (int64_t item : items) layout_.forgetSelfSizedHeight(item);
    view_.reloadItems(items);
  }
  void reloadStaleItems(const std::vector<int64_t>& items) override {
    std::vector<int64_t> stale;
    for (int64_t item : items) {
      const ListCell* cell = view_.cellAt(item);
      if (!cell || !cells_.cellStillShows(item, *cell)) stale.push_back(item);
    }
    if (!stale.empty()) reloadItems(stale);
  }
  void animateNextHeightChange() override { view_.slideNextHeightChange(); }
  void performBatchUpdate(ItemRange deletes, ItemRange inserts, BatchAnimation animation,
                          std::function<void()> completion) override {
    if (animation == BatchAnimation::collapse && deletes.start == inserts.start) {
      view_.slideNextHeightChange(
          RenderedListView::ReplacedRange{.start = deletes.start,
                                          .oldEnd = std::max(deletes.start, deletes.end),
                                          .newEnd = std::max(inserts.start, inserts.end)});
    } else {
      view_.stopHeightSlide();
    }
    std::vector<ListUpdateItem> updates;
    for (int64_t i = deletes.start; i < deletes.end; ++i) {
      updates.push_back({.action = ListUpdateItem::Action::remove, .item = i});
    }
    for (int64_t i = inserts.start; i < inserts.end; ++i) {
      updates.push_back({.action = ListUpdateItem::Action::insert, .item = i});
    }
    layout_.prepareForCollectionViewUpdates(updates);
    // Cells are bound to item indices, which moved: the cells around the replaced run keep
    // their bodies and are bound to their new indices, the others are made again (their bodies
    // come back from the view cache).
    if (deletes.start == inserts.start) {
      view_.reloadAroundReplacedRange(deletes.start, std::max(deletes.start, deletes.end),
                                      std::max(inserts.start, inserts.end));
    } else {
      view_.reloadAll();
    }
    view_.layoutNow();
    if (completion) {
      Glib::signal_idle().connect_once([completion = std::move(completion)] { completion(); });
    }
  }
  void reloadData() override { view_.reloadAll(); }
  void layoutIfNeeded() override { view_.layoutNow(); }
  void forgetSelfSizedHeight(int64_t item) override { layout_.forgetSelfSizedHeight(item); }
  void resetSelfSizedHeights() override { layout_.resetSelfSizedHeights(); }
  [[nodiscard]] std::optional<double> visibleTop() override { return view_.scrollValue(); }
  [[nodiscard]] std::vector<double> itemTops() const override { return layout_.cumulativeY(); }
  [[nodiscard]] std::vector<double> itemHeights() const override { return layout_.itemHeights(); }
  [[nodiscard]] std::optional<double> itemFrameTop(int64_t item) const override {
    const auto attributes = layout_.layoutAttributesForItem(0, item);
    if (!attributes) return std::nullopt;
    return attributes->frame.y;
  }
  void scrollTo(double y) override { view_.scrollTo(y); }

 private:
  RenderedListView& view_;
  RenderedListLayout& layout_;
  const ListCellSource& cells_;
};

// ---- The pane

RenderedPaneView::RenderedPaneView(std::shared_ptr<NoteRenderInstance> instance,
                                   SectionBodyFactory* bodies,
                                   std::shared_ptr<const ui::RenderServices> services)
    : instance_(std::move(instance)),
      bodies_(bodies),
      coordinator_(instance_),
      estimator_(coordinator_, layout_, &images_),
      updater_(coordinator_, layout_) {
  // Tables are estimated from their measured geometry once the pane's services can measure.
  if (services) estimator_.tableMeasurer = services->tableMeasurer;
  if (!bodies_) {
    CopyPasteboard* pasteboard = services ? services->pasteboard : nullptr;
    if (pasteboard == nullptr) {
      pasteboard_ = std::make_unique<ui::GdkCopyPasteboard>();
      pasteboard = pasteboard_.get();
    }
    ownBodies_ = std::make_unique<SectionViewBodyFactory>(
        instance_,
        SectionViewBodyFactory::Services{.pasteboard = pasteboard, .render = std::move(services)});
    bodies_ = ownBodies_.get();
  }
  // The coordinator serves the layout (counts, gaps, sections) with the estimator's heights.
  coordinator_.attachLayout(&layout_);
  coordinator_.unitEstimates = {
      .estimatedTop = [this](int64_t index) { return estimator_.estimatedTop(index); },
      .estimatedHeight = [this](int64_t index) { return estimator_.estimatedHeightForItem(index); },
  };
  layout_.instanceActiveProvider = [this] { return coordinator_.isInstanceActiveForLayout; };
  list_ = std::make_unique<RenderedListView>(layout_, static_cast<ListCellSource&>(*this));
  port_ = std::make_unique<Port>(*list_, layout_, static_cast<const ListCellSource&>(*this));
  updater_.hasScrollView = [] { return true; };
  updater_.hostFollowsMovedFindLines = true;
  // A note opened deep inside is built around the place first, then below it; once that step
  // is in the pane, the sections above follow, kept under the rows the reader sees.
  updater_.continueDeferredWindow = [this] { instance_->convergeDeepAbove(); };
  // The thin scroller keeps its strip whether or not the note overflows: the list's width (and
  // so every measured height) never changes as the scroll bar comes and goes. Each update gives
  // it the theme's knob colour.
  set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
  commands::ui::ThinScroller::install(*this, kf::Rgba{.red = 0, .green = 0, .blue = 0, .alpha = 0});
  set_child(*list_);
  list_->didLayout = [this] {
    publishAnchors();
    // Once for each build that left tables waiting: a layout that cannot build now (an
    // inactive instance) must not post itself again and again.
    if (estimator_.grantsWaitBelow() && !tableGrantsPosted_ &&
        tableGrantsBuild_ != layout_.rebuildCount()) {
      tableGrantsPosted_ = true;
      tableGrantsBuild_ = layout_.rebuildCount();
      Glib::signal_idle().connect_once([this, alive = alive_] {
        if (!*alive) return;
        tableGrantsPosted_ = false;
        layout_.needsRebuild = true;
        list_->layoutNow();
      });
    }
    if (prewarm_.prewarmScheduled && !prewarmPosted_) {
      prewarmPosted_ = true;
      Glib::signal_idle().connect_once(
          [this, alive = alive_] {
            if (!*alive) return;
            prewarmPosted_ = false;
            prewarm_.prewarmScheduled = false;
            runPrewarm();
          },
          prewarmPriority);
    }
  };
  list_->didScroll = [this] {
    coordinator_.scrollBoundsDidChange();
    schedulePrewarm();
  };
  const std::weak_ptr<bool> weak = alive_;
  bodies_->actions.toggleSectionCollapse = [this, weak](const kf::Text& sectionID) {
    const auto held = weak.lock();
    if (held && *held) toggleSectionCollapse(sectionID);
  };
  bodies_->actions.flashCopiedSection = [this, weak](const kf::Text& sectionID) {
    const auto held = weak.lock();
    if (held && *held) coordinator_.flashCopiedSection(sectionID);
  };

  // The list's visible rectangle in its own coordinates: the flash and the pane geometry
  // follow it.
  coordinator_.visibleRectProvider = [this]() -> std::optional<LayoutRect> {
    const auto adjustment = list_->verticalAdjustment();
    if (!adjustment || list_->get_width() <= 0) return std::nullopt;
    return LayoutRect{.x = 0,
                      .y = adjustment->get_value(),
                      .width = static_cast<double>(list_->get_width()),
                      .height = adjustment->get_page_size()};
  };
  connections_.push_back(coordinator_.copyFlashOverlay.changed().connect([this] { queue_draw(); }));

  // The wheel step is reported once the list has seen it: the hook may look at the new position.
  motion_ = std::make_unique<PaneMotion>(
      *this, layout_, coordinator_, instance_,
      PaneMotion::Hooks{.resumePrewarm = [this] { resumePrewarm(); },
                        .legacyWheel =
                            [this] {
                              Glib::signal_idle().connect_once([this, alive = alive_] {
                                if (*alive && onLegacyWheel) onLegacyWheel();
                              });
                            }});

  connections_.push_back(coordinator_.paneMetrics().horizontalContentPadding.changed().connect(
      [this] { followColumnPadding(); }));

  const auto changed = [this] { instanceChanged(); };
  connections_.push_back(instance_->sections.changed().connect(changed));
  connections_.push_back(instance_->rebuildGeneration.changed().connect(changed));
  connections_.push_back(instance_->collapsedSections.changed().connect(changed));
  connections_.push_back(instance_->userMetadata.changed().connect(changed));
  connections_.push_back(instance_->vaultPath.changed().connect(changed));
}

RenderedPaneView::~RenderedPaneView() {
  *alive_ = false;
  for (auto& connection : connections_) connection.disconnect();
  motion_.reset();
  coordinator_.visibleRectProvider = nullptr;
  unset_child();
  list_.reset();
  coordinator_.attachLayout(nullptr);
}

NoteScrollMotion& RenderedPaneView::scrollMotion() { return motion_->motion(); }

void RenderedPaneView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  Gtk::ScrolledWindow::snapshot_vfunc(snapshot);
  const auto& flash = coordinator_.copyFlashOverlay.get();
  if (!flash || !list_) return;
  // The frame is in the list's coordinates; the list scrolls by the adjustment's value.
  const double value = list_->scrollValue();
  const auto color = colorOf(flash->fillColor);
  const GdkRGBA fill{.red = static_cast<float>(color.red),
                     .green = static_cast<float>(color.green),
                     .blue = static_cast<float>(color.blue),
                     .alpha = static_cast<float>(color.alpha * flash->fillAlpha)};
  const auto radius = static_cast<float>(flash->cornerRadius);
  GskRoundedRect rounded;
  const graphene_rect_t bounds = GRAPHENE_RECT_INIT(
      static_cast<float>(flash->frame.x), static_cast<float>(flash->frame.y - value),
      static_cast<float>(flash->frame.width), static_cast<float>(flash->frame.height));
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, radius);
  auto* raw = snapshot->gobj();
  gtk_snapshot_push_rounded_clip(raw, &rounded);
  gtk_snapshot_append_color(raw, &fill, &bounds);
  gtk_snapshot_pop(raw);
}

void RenderedPaneView::instanceChanged() {
  instanceChangedSinceUpdate_ = true;
  if (updateQueued_ || !lastInputs_) return;
  updateQueued_ = true;
  Glib::signal_idle().connect_once([this, alive = alive_] {
    if (!*alive) return;
    updateQueued_ = false;
    // The owner's own update after the change (its refresh runs ahead of this idle) saw the
    // instance as it is: running it again would walk the whole plan for nothing.
    if (instanceChangedSinceUpdate_ && lastInputs_) update(*lastInputs_);
  });
}

PaneUpdateReport RenderedPaneView::update(const Inputs& inputs) {
  // Cleared first: a change made while this update runs still gets its own.
  instanceChangedSinceUpdate_ = false;
  lastInputs_ = inputs;
  EnvironmentBag bag = makeEnvironmentBag(inputs.pane, *instance_, coordinator_.paneMetrics());
  // The same directives as the last update's share its list, compared once here: the update's
  // comparison with the bag before and each shown body's with those it was built under then
  // find them the same by identity instead of directive by directive.
  if (coordinator_.envBag && coordinator_.envBag->findDirectives == bag.findDirectives) {
    bag.findDirectives = coordinator_.envBag->findDirectives;
  }
  // The thin scroller in the theme's knob colour; the same colour again changes nothing.
  commands::ui::ThinScroller::install(
      *this, themes::drawnColor(bag.theme.scrollbarKnob, themes::SystemColors::shared()));
  const int64_t before = coordinator_.unitCount();
  const int64_t layoutBuildsBefore = layout_.rebuildCount();
  const bool wasActive = coordinator_.isActiveState;
  // Ahead of the update, whose layout passes may estimate the units that show the media.
  estimator_.followMediaGeneration(inputs.mediaRefreshGeneration);
  auto report = updater_.applyUpdate(port_.get(), inputs.isActive, bag, inputs.sheet,
                                     inputs.mediaRefreshGeneration);
  if (report.planRebuilt) {
    // A layout built during the update at the new count (a batch update lays out at once) read
    // the new plan's units and estimates already: building it again would estimate every unit
    // once more for the same lists.
    const auto count = coordinator_.unitCount();
    const bool builtForPlan = layout_.rebuildCount() != layoutBuildsBefore &&
                              static_cast<int64_t>(layout_.cumulativeY().size()) == count;
    if (before != count && !builtForPlan) layout_.needsRebuild = true;
    // The same units as before and none reloaded: the list stays as it is arranged (a cell
    // whose rows changed height asks for its own layout), and the rows' anchors are published
    // as its layout would.
    const bool arrangedAsBefore = !layout_.needsRebuild &&
                                  report.outcome == PlanApplyOutcome::unchanged &&
                                  report.reloadedItems.empty();
    if (arrangedAsBefore) {
      publishAnchorsUnlessLaidOut();
    } else {
      list_->queue_allocate();
    }
  }
  reloadChromeRowsOfAnotherTextSize();
  if (inputs.isActive && !wasActive) list_->rowsShownAgain();
  // On every update, not only when the directives moved: an edit below the last directive moves
  // the items of a kept body past the lines its rows hold without moving any directive.
  if (inputs.isActive) reloadCellsOfMovedFindDirectives();
  // The moment an edit's rows are in the pane, for timing typing from outside the program.
  static const kf::Logger log("RenderedPaneView");
  kf::Signpost::event(log, "RenderedPaneUpdated");
  return report;
}

RenderedBodyView* RenderedPaneView::bodyAt(int64_t item) const {
  auto* cell = dynamic_cast<SectionCell*>(list_->cellAt(item));
  return cell ? cell->body() : nullptr;
}

RowEdits RenderedPaneView::takeRowEdits(int64_t item) {
  auto* cell = dynamic_cast<SectionCell*>(list_->cellAt(item));
  if (!cell || !cell->body() || !cellStillShows(item, *cell)) return RowEdits::notTaken;
  const RowEdits edits = cell->body()->takeRowEdits();
  if (edits == RowEdits::redrawn) cell->sizing.forgetMeasurement();
  return edits;
}

bool RenderedPaneView::cellKeepsItsHeight(int64_t item) {
  auto* cell = dynamic_cast<SectionCell*>(list_->cellAt(item));
  const auto attributes = layout_.layoutAttributesForItem(0, item);
  const int width = cell != nullptr ? cell->get_width() : 0;
  // A cell laid out at another width than the list's, or never, is measured by the next layout.
  if (!cell || !cell->body() || !attributes || width <= 0 ||
      std::abs(width - attributes->frame.width) >= 1) {
    return false;
  }
  const double held = attributes->frame.height;
  const double measured = acceptedCellHeight(naturalHeight(cell->body()->widget(), width), held);
  return !RenderedListLayout::shouldInvalidateLayoutForPreferredHeight(measured, held);
}

RenderContext RenderedPaneView::bodyContext() {
  return inPaneMetricsColumn(applyEnvironment(*coordinator_.envBag), coordinator_.paneMetrics(),
                             coordinator_.envBag->sectionContentLeadingExtra);
}

void RenderedPaneView::followColumnPadding() {
  if (!coordinator_.envBag || !list_) return;
  const double padding = coordinator_.paneMetrics().horizontalContentPadding.get();
  const double leadingExtra = coordinator_.envBag->sectionContentLeadingExtra;
  for (int64_t item : list_->realizedItems()) {
    ListCell* cell = list_->cellAt(item);
    if (auto* section = dynamic_cast<SectionCell*>(cell); section && section->body()) {
      if (padIntoColumn(section->body()->widget(), padding + leadingExtra, padding)) {
        section->sizing.handleIntrinsicSizeInvalidation(&layout_, item);
      }
    } else if (auto* chrome = dynamic_cast<ChromeCell*>(cell); chrome && chrome->isInColumn) {
      if (padIntoColumn(chrome->content(), padding, padding)) {
        layout_.forgetSelfSizedHeight(item);
        layout_.requestRemeasure(item);
      }
    }
  }
}

std::optional<double> RenderedPaneView::readingTextSize() const {
  const auto& bag = coordinator_.envBag;
  if (!bag || !bag->settings) return std::nullopt;
  return bag->settings->renderedFontSize.get();
}

void RenderedPaneView::reloadChromeRowsOfAnotherTextSize() {
  // A new text size leaves the bag equal (settings are not compared), so the update reloads
  // nothing; the section views follow the setting themselves, the chrome rows are made again.
  const std::optional<double> size = readingTextSize();
  const auto& plan = coordinator_.slicePlan();
  std::vector<int64_t> stale;
  for (size_t item = 0; item < plan.size() && std::holds_alternative<LeadingChromeUnit>(plan[item]);
       ++item) {
    const auto* chrome = dynamic_cast<const ChromeCell*>(list_->cellAt(static_cast<int64_t>(item)));
    if (chrome && chrome->isInColumn && chrome->builtTextSize != size) {
      stale.push_back(static_cast<int64_t>(item));
    }
  }
  if (!stale.empty()) port_->reloadItems(stale);
}

bool RenderedPaneView::isCollapsed(const RenderedFlatUnit& unit) const {
  const auto* section = sectionOfUnit(unit);
  return section && coordinator_.collapsedSectionIDs().contains(section->id());
}

bool RenderedPaneView::drawsCurrentFindDirectives(const RenderedFlatUnit& unit,
                                                  const RenderedBodyView& body) const {
  if (!coordinator_.envBag) return true;
  const auto& current = coordinator_.envBag->findDirectives;
  return body.builtFindDirectives == current ||
         drawsTheSameUnderMovedDirectives(unit, body.builtFindDirectives, current);
}

void RenderedPaneView::reloadCellsOfMovedFindDirectives() {
  if (!coordinator_.envBag) return;
  const auto& plan = coordinator_.slicePlan();
  const markup::FindDirectiveList& current = coordinator_.envBag->findDirectives;
  // The bodies share the lists of the few updates that built them: each list is compared with
  // the current one once, by what `drawsCurrentFindDirectives` asks of every body. The lists
  // are held by the bodies while this runs, so their items' addresses tell them apart.
  std::vector<
      std::pair<const std::vector<markup::FindDirective>*, std::optional<std::vector<size_t>>>>
      compared;
  const auto movedSinceBuilt =
      [&](const markup::FindDirectiveList& built) -> const std::optional<std::vector<size_t>>& {
    const std::vector<markup::FindDirective>* key = &built.get();
    for (const auto& [list, moved] : compared) {
      if (list == key) return moved;
    }
    return compared.emplace_back(key, movedDirectives(built, current)).second;
  };
  std::vector<int64_t> stale;
  for (int64_t item : list_->realizedItems()) {
    const auto* body = bodyAt(item);
    if (!body || item >= static_cast<int64_t>(plan.size())) continue;
    if (body->builtFindDirectives.shares(current)) continue;
    const auto& moved = movedSinceBuilt(body->builtFindDirectives);
    if (!moved || !drawsTheSameWithDirectivesMoved(plan[static_cast<size_t>(item)],
                                                   body->builtFindDirectives, current, *moved)) {
      stale.push_back(item);
    }
  }
  if (!stale.empty()) port_->reloadItems(stale);
}

void RenderedPaneView::publishAnchors() {
  auto& sink = coordinator_.anchorSink();
  for (int64_t item : list_->realizedItems()) {
    auto* cell = dynamic_cast<SectionCell*>(list_->cellAt(item));
    if (!cell || !cell->body()) continue;
    const auto attributes = layout_.layoutAttributesForItem(0, item);
    if (!attributes) continue;
    auto& body = *cell->body();
    body.originY = attributes->frame.y;
    auto offsets = body.lineOffsets();
    if (body.anchorLine) offsets[*body.anchorLine] = 0;
    sink.publish(offsets, body);
  }
}

void RenderedPaneView::publishAnchorsUnlessLaidOut() {
  if (anchorsPosted_) return;
  anchorsPosted_ = true;
  const int64_t allocations = list_->allocationCount();
  Glib::signal_idle().connect_once([this, alive = alive_, allocations] {
    if (!*alive) return;
    anchorsPosted_ = false;
    if (list_->allocationCount() == allocations) publishAnchors();
  });
}

void RenderedPaneView::estimateAfterJump() {
  // Only the tables above the landing place the rows in view. Those below wait for later
  // builds, a few in each, which keeps this turn short.
  estimator_.forgetTableGrants();
  estimator_.setTableGrants(UnitEstimator::TableGrants::aboveViewport);
  layout_.needsRebuild = true;
  layout_.rebuildLayout();
  estimator_.setTableGrants(UnitEstimator::TableGrants::nearViewport);
}

void RenderedPaneView::toggleSectionCollapse(const kf::Text& sectionID) {
  const std::optional<kf::Text> key = coordinator_.collapseKeyFor(sectionID);
  if (!key) return;
  // A note's instance keeps the key in the note's display preference, which each of its
  // rebuilds takes the collapsed keys from: a key set on the instance alone went at the next
  // edit. An instance of no note (a preview) keeps it on itself.
  if (instance_->vaultPath.get() && instance_->deps) {
    coordinator_.toggleSectionCollapse(key);
    return;
  }
  auto collapsed = instance_->collapsedSections.get();
  if (!collapsed.erase(*key)) collapsed.insert(*key);
  instance_->collapsedSections.set(std::move(collapsed));
}

void RenderedPaneView::schedulePrewarm() {
  // The pass runs once the list has laid out the new position (see `publishAnchors`'s caller):
  // before that, the visible items are those of the old one.
  prewarm_.scrollBoundsDidChange(coordinator_.isActiveState);
}

void RenderedPaneView::resumePrewarm() {
  if (!prewarm_.resumePrewarm()) return;
  Glib::signal_idle().connect_once(
      [this, alive = alive_] {
        if (!*alive) return;
        prewarm_.prewarmScheduled = false;
        runPrewarm();
      },
      prewarmPriority);
}

void RenderedPaneView::runPrewarm() {
  if (!coordinator_.isActiveState || !coordinator_.envBag) return;
  const auto& plan = coordinator_.slicePlan();
  const double width = layout_.layoutWidth();
  // A probe body built like the cell's and measured at the layout width, then dropped.
  const auto measure = [&](int64_t index) -> std::optional<double> {
    const auto& unit = plan[static_cast<size_t>(index)];
    if (!sectionOfUnit(unit)) return std::nullopt;
    auto probe = bodies_->makeBody(unit, isCollapsed(unit), bodyContext());
    return naturalHeight(probe->widget(), width);
  };
  // The stored heights are taken by the cells when they appear (a first measurement at the
  // layout width reuses them), which patches the column then.
  prewarm_.prewarm(layout_, coordinator_.unitCount(), list_->visibleItems(), list_->scrollValue(),
                   measure);
}

std::unique_ptr<ListCell> RenderedPaneView::makeCell(int64_t item) {
  const auto& plan = coordinator_.slicePlan();
  if (item < 0 || item >= static_cast<int64_t>(plan.size())) {
    return std::make_unique<ChromeCell>(layout_, Gtk::make_managed<Gtk::Box>());
  }
  const auto& unit = plan[static_cast<size_t>(item)];
  if (unitAnchorIdentity(unit)) return makeSectionCell(item, unit);
  return makeChromeCell(item, unit);
}

std::unique_ptr<ListCell> RenderedPaneView::makeSectionCell(int64_t item,
                                                            const RenderedFlatUnit& unit) {
  auto cell = std::make_unique<SectionCell>(layout_);
  cell->setItem(item);
  if (!coordinator_.envBag) return cell;
  const double width = layout_.layoutWidth();
  if (width > 0) {
    const int64_t bucket = viewCacheWidthBucket(width);
    if (coordinator_.lastCacheWidthBucket != bucket) {
      coordinator_.viewCache().removeAll();
      coordinator_.lastCacheWidthBucket = bucket;
    }
  }
  const auto key = viewCacheKeyFor(unit, coordinator_.collapsedSectionIDs(), width,
                                   coordinator_.viewCacheEnvGeneration);
  cell->cacheKey = key;
  cell->admission = cacheAdmission(unit);
  if (key) {
    auto cached =
        std::dynamic_pointer_cast<RenderedBodyView>(coordinator_.viewCache().takeView(*key));
    // A body whose rows the moved directives would reach otherwise is dropped here.
    if (cached && !drawsCurrentFindDirectives(unit, *cached)) cached.reset();
    if (cached) {
      // Kept while the column had another padding (the reading width moved): measured anew.
      const double padding = coordinator_.paneMetrics().horizontalContentPadding.get();
      const bool repadded = padIntoColumn(
          cached->widget(), padding + coordinator_.envBag->sectionContentLeadingExtra, padding);
      if (!repadded && !cached->isCachedDirty && cached->cachedMeasuredHeight > 0) {
        cell->sizing.lastMeasuredWidth = width;
        cell->sizing.lastMeasuredHeight = cached->cachedMeasuredHeight;
      }
      cached->isCachedDirty = false;
      cell->mount(std::move(cached));
      return cell;
    }
  }
  auto body = bodies_->makeBody(unit, isCollapsed(unit), bodyContext());
  body->anchorLine = unitAnchorIdentity(unit)->line;
  body->builtFindDirectives = coordinator_.envBag->findDirectives;
  cell->mount(std::move(body));
  return cell;
}

bool RenderedPaneView::cellStillShows(int64_t item, const ListCell& cell) const {
  // A section cell whose body the view cache would hand back for this item is kept as it is:
  // same section generation, unit, collapse, width bucket and environment. Chrome rows are
  // cheap and are made again.
  const auto* section = dynamic_cast<const SectionCell*>(&cell);
  if (!section || !section->body() || !section->cacheKey || !coordinator_.envBag) return false;
  const auto& plan = coordinator_.slicePlan();
  if (item < 0 || item >= static_cast<int64_t>(plan.size())) return false;
  const auto& unit = plan[static_cast<size_t>(item)];
  if (!unitAnchorIdentity(unit)) return false;
  const double width = layout_.layoutWidth();
  if (width > 0 && coordinator_.lastCacheWidthBucket != viewCacheWidthBucket(width)) return false;
  const auto key = viewCacheKeyFor(unit, coordinator_.collapsedSectionIDs(), width,
                                   coordinator_.viewCacheEnvGeneration);
  return key && *key == *section->cacheKey && drawsCurrentFindDirectives(unit, *section->body());
}

bool RenderedPaneView::retargetCell(int64_t item, ListCell& cell) {
  // Only a slice of the same section, under the same collapse, width and environment: its
  // body's rows are those a body built for the new run would draw.
  auto* section = dynamic_cast<SectionCell*>(&cell);
  if (!section || !section->body() || !section->cacheKey || !coordinator_.envBag) return false;
  const auto& plan = coordinator_.slicePlan();
  if (item < 0 || item >= static_cast<int64_t>(plan.size())) return false;
  const auto& unit = plan[static_cast<size_t>(item)];
  if (!std::holds_alternative<RenderedSectionSlice>(unit)) return false;
  const double width = layout_.layoutWidth();
  if (width > 0 && coordinator_.lastCacheWidthBucket != viewCacheWidthBucket(width)) return false;
  const auto key = viewCacheKeyFor(unit, coordinator_.collapsedSectionIDs(), width,
                                   coordinator_.viewCacheEnvGeneration);
  // The same unit is reloaded for a reason of its own: it is built again.
  if (!key || *key == *section->cacheKey) return false;
  ViewCacheKey shown = *section->cacheKey;
  shown.unit = key->unit;
  if (!(shown == *key) || !drawsCurrentFindDirectives(unit, *section->body())) return false;
  if (!section->body()->showUnit(unit)) return false;
  section->cacheKey = key;
  section->admission = cacheAdmission(unit);
  section->body()->anchorLine = unitAnchorIdentity(unit)->line;
  section->sizing.forgetMeasurement();
  return true;
}

std::unique_ptr<ListCell> RenderedPaneView::makeChromeCell(int64_t item,
                                                           const RenderedFlatUnit& unit) {
  const auto& bag = coordinator_.envBag;
  auto spacer = [](double height) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_size_request(-1, static_cast<int>(std::ceil(std::max(0.0, height))));
    return box;
  };
  Gtk::Widget* content = nullptr;
  bool isInColumn = false;
  if (const auto* stub = std::get_if<SectionStubUnit>(&unit)) {
    content = spacer(estimator_.estimateStubHeight(*stub->stub));
  } else if (!bag) {
    content = Gtk::make_managed<Gtk::Box>();
  } else if (std::holds_alternative<TrailingChromeUnit>(unit)) {
    content = spacer(bag->bottomInset);
  } else if (std::get<LeadingChromeUnit>(unit).index == 0) {
    const TitleRowModel row = makeTitleRow(*bag, *instance_);
    // The title is centred across the whole row; the chevron lies over its trailing end, so the
    // title stays where it is when the note gains or loses metadata.
    auto* box = Gtk::make_managed<Gtk::Overlay>();
    g_object_set(box->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
    box->set_margin_top(static_cast<int>(bag->titleTopInset));
    isInColumn = true;
    auto* title = Gtk::make_managed<Gtk::Label>(kf::toUtf8(row.displayTitle.text));
    // The note's title is its first heading for screen readers.
    g_object_set(title->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
    title->set_hexpand(true);
    title->set_wrap(true);
    // A title of one long word breaks inside the word rather than running out of the column.
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title->set_justify(Gtk::Justification::CENTER);
    // Room for the chevron on both sides: a long title wraps before it, in a narrow reading
    // column too, and stays centred.
    title->set_margin_start(static_cast<int>(chevronButtonSize));
    title->set_margin_end(static_cast<int>(chevronButtonSize));
    auto attributes = textAttributes(row.titleSize(), true, colorOf(row.titleColor));
    title->set_attributes(attributes);
    box->set_child(*title);
    if (row.hasMetadata) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_has_frame(false);
      button->set_halign(Gtk::Align::END);
      button->set_valign(Gtk::Align::CENTER);
      button->set_size_request(static_cast<int>(chevronButtonSize),
                               static_cast<int>(chevronButtonSize));
      auto* image = Gtk::make_managed<Gtk::Image>();
      // The icon theme's two chevrons stand for the quarter turn.
      image->set_from_icon_name(row.isMetadataExpanded ? "pan-down-symbolic" : "pan-end-symbolic");
      image->set_pixel_size(static_cast<int>(std::lround(row.chevronSize())));
      image->set_opacity(TitleRowModel::chevronOpacity(false));
      gtk_accessible_update_state(GTK_ACCESSIBLE(image->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                  -1);
      button->set_child(*image);
      button->set_tooltip_text(kf::toUtf8(row.chevronAccessibilityLabel()));
      // The button shows only a chevron: screen readers read the label instead.
      gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     kf::toUtf8(row.chevronAccessibilityLabel()).c_str(), -1);
      gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
      // The chevron brightens while the pointer is anywhere over the title row.
      auto motion = Gtk::EventControllerMotion::create();
      motion->signal_enter().connect([image](double, double) {
        themes::ui::fadeOpacity(*image, TitleRowModel::chevronOpacity(true), chevronHoverSeconds);
      });
      motion->signal_leave().connect([image] {
        themes::ui::fadeOpacity(*image, TitleRowModel::chevronOpacity(false), chevronHoverSeconds);
      });
      box->add_controller(motion);
      button->signal_clicked().connect([this, alive = alive_, expanded = row.isMetadataExpanded] {
        if (*alive && coordinator_.envBag) {
          // The metadata row comes in under the title (item 1) or goes.
          list_->slideNextHeightChange(RenderedListView::ReplacedRange{
              .start = 1, .oldEnd = expanded ? 2 : 1, .newEnd = expanded ? 1 : 2});
          toggleMetadataExpanded(*coordinator_.envBag, *instance_);
          instanceChanged();
        }
      });
      box->add_overlay(*button);
    }
    content = box;
  } else {
    const MetadataRowModel row = makeMetadataRow(*bag, *instance_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    isInColumn = true;
    box->append(*ui::makeMetadataChipView(
        row.createdAt, row.metadata,
        ui::makeItemViewEnvironment({.theme = &bag->theme,
                                     .settings = bag->settings,
                                     .vaultURL = bag->vaultURL,
                                     .mediaMaxHeight = bag->mediaMaxHeight})));
    content = box;
  }
  auto cell = std::make_unique<ChromeCell>(layout_, content);
  cell->setItem(item);
  if (isInColumn) {
    const double padding = coordinator_.paneMetrics().horizontalContentPadding.get();
    padIntoColumn(*content, padding, padding);
    cell->isInColumn = true;
    cell->builtTextSize = readingTextSize();
  }
  return cell;
}

void RenderedPaneView::releaseCell(int64_t, std::unique_ptr<ListCell> cell) {
  auto* section = dynamic_cast<SectionCell*>(cell.get());
  if (!section || !section->body()) return;
  auto body = section->unmount();
  coordinator_.anchorSink().unpublish(*body);
  body->originY.reset();
  if (!section->admission.admit || !section->cacheKey) return;
  body->cachedMeasuredHeight = section->sizing.lastMeasuredHeight;
  body->isCachedDirty = false;
  // While it waits in the cache a change of its content is remembered as a dirty height.
  std::weak_ptr<RenderedBodyView> weak = body;
  body->cacheWatch = body->contentChanged().connect([weak] {
    if (const auto held = weak.lock()) held->isCachedDirty = true;
  });
  coordinator_.viewCache().storeView(body, *section->cacheKey, section->admission.estimatedBytes);
}

}  // namespace kestrow::rendered
