#include "app/rendered/pane/ui/RenderedListView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ui/DesktopMotion.h"
#include "app/themes/ui/RoundedPath.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"

namespace kestrow::rendered {

namespace {

// Each pass measures only the items new to the band, so passes are cheap; a band over items
// estimated taller than they measure takes a pass for each item that slides into it, and
// stopping earlier hands the rest to the next frame, which makes and drops cells again.
constexpr int maxSelfSizingPasses = 64;

// The cells left far away go once the rest of the idle work is done, on a main-loop turn of
// their own: GLib runs every ready idle source of one priority in the same turn, and the pane's
// idle builds and measuring ahead after a jump already fill theirs.
constexpr int farCellsDropPriority = Glib::PRIORITY_DEFAULT_IDLE + 20;

// A system colour (the system themes' accent and fills) as the current appearance draws it.
kf::Rgba resolved(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

// Room kept between a focused stop scrolled into view and the viewport's edge, in points.
constexpr double focusScrollMargin = 12;

// The toolkit's own focus handler of a widget, which the list's replaces and calls first.
gboolean (*toolkitFocus)(GtkWidget*, GtkDirectionType) = nullptr;

gboolean listFocus(GtkWidget* widget, GtkDirectionType direction) {
  auto* view = dynamic_cast<RenderedListView*>(Glib::wrap(widget));
  return view != nullptr ? view->moveFocus(direction) : toolkitFocus(widget, direction);
}

void initListClass(void* widgetClass, void*) {
  auto* klass = static_cast<GtkWidgetClass*>(widgetClass);
  toolkitFocus = klass->focus;
  klass->focus = listFocus;
}

}  // namespace

RenderedListView::RenderedListView(RenderedListLayout& layout, ListCellSource& cells)
    : Glib::ObjectBase("KestrowRenderedListView"),
      Glib::ExtraClassInit(initListClass),
      layout_(layout),
      cells_(cells) {
  set_overflow(Gtk::Overflow::HIDDEN);
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(Gtk::Widget::gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(kf::tr("Note content", "Accessibility label of the rendered note's lines"))
          .c_str(),
      -1);
  layout_.viewportWidthProvider = [this] { return static_cast<double>(width_); };
  layout_.visibleTopProvider = [this]() -> std::optional<double> { return scrollValue(); };
  layout_.viewportHeightProvider = [this] { return static_cast<double>(height_); };
  layout_.invalidate = [this](const ListInvalidation& invalidation) {
    handleInvalidation(invalidation);
  };
  property_vadjustment().signal_changed().connect([this] { adoptAdjustments(); });
  property_hadjustment().signal_changed().connect([this] { hadjustment_ = get_hadjustment(); });
  adoptAdjustments();
}

RenderedListView::~RenderedListView() {
  // Destroying the widget drops its tick callbacks; only a live one still holds ours.
  if (slideTick_ != 0 && Gtk::Widget::gobj() != nullptr && GTK_IS_WIDGET(Gtk::Widget::gobj())) {
    remove_tick_callback(slideTick_);
  }
  valueChanged_.disconnect();
  farEstimates_.disconnect();
  farCellsDrop_.disconnect();
  layout_.viewportWidthProvider = nullptr;
  layout_.visibleTopProvider = nullptr;
  layout_.viewportHeightProvider = nullptr;
  layout_.invalidate = nullptr;
  for (auto& [item, cell] : realized_) cell->unparent();
  realized_.clear();
}

void RenderedListView::adoptAdjustments() {
  auto adjustment = get_vadjustment();
  if (!adjustment) {
    // Outside a ScrolledWindow the list scrolls through an adjustment of its own.
    adjustment = Gtk::Adjustment::create(0, 0, 0);
    set_vadjustment(adjustment);
    return;  // the notification brings us back here
  }
  if (adjustment == vadjustment_) return;
  valueChanged_.disconnect();
  vadjustment_ = adjustment;
  valueChanged_ = vadjustment_->signal_value_changed().connect([this] {
    if (configuring_) return;
    // Rows sliding move on screen with a scroll the user makes meanwhile.
    const double value = vadjustment_->get_value();
    if (slide_.isRunning()) slide_.moveBy(arrangedValue_ - value);
    arrangedValue_ = value;
    queue_allocate();
    if (didScroll) didScroll();
  });
  queue_allocate();
}

double RenderedListView::scrollValue() const {
  return vadjustment_ ? vadjustment_->get_value() : 0.0;
}

void RenderedListView::scrollTo(double y) {
  if (vadjustment_) vadjustment_->set_value(y);
}

std::vector<int64_t> RenderedListView::realizedItems() const {
  std::vector<int64_t> items;
  items.reserve(realized_.size());
  for (const auto& [item, cell] : realized_) items.push_back(item);
  return items;
}

std::vector<int64_t> RenderedListView::visibleItems() const { return visible_; }

ListCell* RenderedListView::cellAt(int64_t item) const {
  const auto it = realized_.find(item);
  return it == realized_.end() ? nullptr : it->second.get();
}

void RenderedListView::dropCell(int64_t item) {
  const auto it = realized_.find(item);
  if (it == realized_.end()) return;
  auto cell = std::move(it->second);
  realized_.erase(it);
  cell->unparent();
  cell->setItem(std::nullopt);
  cells_.releaseCell(item, std::move(cell));
}

void RenderedListView::dropAllCells() {
  while (!realized_.empty()) dropCell(realized_.begin()->first);
}

void RenderedListView::forgetDrawnRows() {
  drawnReported_ = false;
  farEstimates_.disconnect();
  layout_.farEstimatesAllowed = false;
}

void RenderedListView::reloadAll() {
  stopHeightSlide();
  forgetDrawnRows();
  dropAllCells();
  layout_.needsRebuild = true;
  queue_allocate();
}

void RenderedListView::reloadAroundReplacedRange(int64_t start, int64_t oldEnd, int64_t newEnd) {
  forgetDrawnRows();
  std::map<int64_t, std::unique_ptr<ListCell>> kept;
  for (auto& [item, cell] : realized_) {
    std::optional<int64_t> target;
    if (item < start) {
      target = item;
    } else if (item >= oldEnd) {
      target = item - oldEnd + newEnd;
    }
    if (target && cells_.cellStillShows(*target, *cell)) {
      cell->setItem(*target);
      kept.emplace(*target, std::move(cell));
    } else if (!target && item < newEnd && cells_.retargetCell(item, *cell)) {
      // A unit of the replaced run whose index is still in it (a slice cut in two, or two
      // joined) shows the unit now there, keeping the rows both show.
      kept.emplace(item, std::move(cell));
    }
  }
  // The cells that stay are out of the map before the others go back to the source.
  std::erase_if(realized_, [](const auto& entry) { return !entry.second; });
  dropAllCells();
  realized_ = std::move(kept);
  layout_.needsRebuild = true;
  queue_allocate();
}

void RenderedListView::rowsShownAgain() {
  drawnReported_ = false;
  queue_draw();
}

void RenderedListView::whenRowsDrawn(std::function<void()> callback) {
  rowsDrawnWaiters_.push_back(std::move(callback));
}

void RenderedListView::reloadItems(const std::vector<int64_t>& items) {
  for (int64_t item : items) {
    if (ListCell* cell = cellAt(item); cell && cells_.retargetCell(item, *cell)) continue;
    dropCell(item);
  }
  queue_allocate();
}

bool RenderedListView::moveFocus(GtkDirectionType direction) {
  const bool readingOrder = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  // Every step makes the cells of half a viewport; a note's stops are seldom far apart, and the
  // steps end at the list's end anyway.
  constexpr int maxSteps = 200;
  for (int step = 0; step < maxSteps; ++step) {
    if (toolkitFocus(Gtk::Widget::gobj(), direction)) {
      scrollFocusIntoView();
      return true;
    }
    if (!readingOrder || !revealItemsBeyondCells(direction)) return false;
  }
  return false;
}

bool RenderedListView::revealItemsBeyondCells(GtkDirectionType direction) {
  if (realized_.empty() || height_ <= 0) return false;
  const bool forward = direction == GTK_DIR_TAB_FORWARD;
  const int64_t beyond = forward ? realized_.rbegin()->first + 1 : realized_.begin()->first - 1;
  if (beyond < 0 || !layout_.layoutAttributesForItem(0, beyond)) return false;
  const double before = scrollValue();
  const double step = height_ / 2.0;
  scrollTo(clampedValue(forward ? before + step : before - step, height_));
  if (scrollValue() == before) return false;
  layoutNow();
  return true;
}

void RenderedListView::scrollFocusIntoView() {
  auto* root = get_root();
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root->gobj()) : nullptr;
  if (focus == nullptr || !gtk_widget_is_ancestor(focus, Gtk::Widget::gobj())) return;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(focus, Gtk::Widget::gobj(), &bounds)) return;
  // Cells sit at their top less the offset: the list's coordinates are the viewport's.
  const double top = bounds.origin.y;
  const double bottom = top + bounds.size.height;
  double shift = 0;
  if (top < 0) {
    shift = top - focusScrollMargin;
  } else if (bottom > height_) {
    shift = std::min(top - focusScrollMargin, bottom - height_ + focusScrollMargin);
  }
  if (shift != 0) scrollTo(clampedValue(scrollValue() + shift, height_));
}

void RenderedListView::layoutNow() {
  if (width_ > 0 || height_ > 0) arrange(width_, height_);
}

ListHeightAnimation::FinalFrames RenderedListView::screenFrames(double value) const {
  return [this, value](int64_t item) -> std::optional<ListHeightAnimation::Frame> {
    const auto attributes = layout_.layoutAttributesForItem(0, item);
    if (!attributes) return std::nullopt;
    return ListHeightAnimation::Frame{.top = attributes->frame.y - value,
                                      .height = attributes->frame.height};
  };
}

void RenderedListView::stopHeightSlide() {
  if (!slide_.isRunning() || slideAwaitsChange_) return;
  slide_.stop();
  slideClips_.clear();
  queue_allocate();
  queue_draw();
}

void RenderedListView::slideNextHeightChange(std::optional<ReplacedRange> replaced) {
  if (!get_mapped() || band_.empty() || !themes::ui::desktopAnimationsEnabled(*this)) {
    slideAwaitsChange_ = false;
    stopHeightSlide();
    return;
  }
  // The slide starts where the last arrangement drew the rows: their frames, or where a running
  // slide had them.
  std::vector<ListHeightAnimation::Run> runs;
  std::optional<ListHeightAnimation::Run> merged;
  for (const auto& run : drawn_) {
    if (!replaced || run.firstItem < replaced->start) {
      runs.push_back(run);
      continue;
    }
    if (run.firstItem >= replaced->oldEnd) {
      const int64_t moved = run.firstItem - replaced->oldEnd + replaced->newEnd;
      if (merged && merged->lastItem < merged->firstItem) {
        // The replaced run closes to the top of the first item after it.
        merged->height = std::max(0.0, run.top - merged->top);
      }
      if (merged) runs.push_back(*std::exchange(merged, std::nullopt));
      runs.push_back({.firstItem = moved, .lastItem = moved, .top = run.top, .height = run.height});
      continue;
    }
    // The replaced items are drawn as one run that becomes the items that replace them.
    if (!merged) {
      merged = ListHeightAnimation::Run{.firstItem = replaced->start,
                                        .lastItem = replaced->newEnd - 1,
                                        .top = run.top,
                                        .height = run.height};
    } else {
      merged->height = std::max(merged->height, run.top + run.height - merged->top);
    }
  }
  if (merged) runs.push_back(*merged);
  slide_.begin(std::move(runs));
  slideAwaitsChange_ = true;
  runSlideClock();
  queue_allocate();
}

void RenderedListView::runSlideClock() {
  if (slideTick_ != 0) return;
  slideTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const bool running = slide_.advance(static_cast<double>(clock->get_frame_time()) / 1e6);
    if (kf::Signpost::isEnabled()) {
      static const kf::Logger log("RenderedListView");
      log.debug("signpost event HeightSlideFrame {}",
                running ? static_cast<int>(std::lround(slide_.progress() * 100)) : 100);
    }
    // Cells moved without a change of size draw nothing new of themselves: the list redraws.
    queue_allocate();
    queue_draw();
    if (running) return true;
    slideTick_ = 0;
    return false;
  });
}

double RenderedListView::slideReach(double value, int width, int height) const {
  if (!slide_.isRunning()) return 0;
  // The rows below the viewport follow the last row in it: drawn higher, they bring that much
  // of the column into view.
  const auto elements =
      layout_.layoutAttributesForElementsInRect(viewportRect(value, width, height));
  if (elements.items.empty()) return 0;
  const auto finals = screenFrames(value);
  const auto last = elements.items.back().item;
  const auto frame = finals(last);
  if (!frame) return 0;
  const double shownBottom = slide_.placement(last, finals).shownBottom;
  return std::max(0.0, std::ceil(frame->bottom() - shownBottom));
}

void RenderedListView::placeSliding(const ListElementsInRect& elements, double value) {
  slideClips_.clear();
  drawn_.clear();
  const auto finals = screenFrames(value);
  for (const auto& attributes : elements.items) {
    const auto it = realized_.find(attributes.item);
    if (it == realized_.end()) continue;
    const auto shown = slide_.placement(attributes.item, finals);
    place(*it->second, attributes.frame, value, shown.offset);
    const double shownTop = attributes.frame.y - value + shown.offset;
    drawn_.push_back({.firstItem = attributes.item,
                      .lastItem = attributes.item,
                      .top = shownTop,
                      .height = std::max(0.0, shown.shownBottom - shownTop)});
    // A cell the slide has not uncovered yet shows only its top.
    const double top = std::floor(attributes.frame.y - value + shown.offset);
    if (shown.shownBottom < top + attributes.frame.height) {
      slideClips_[attributes.item] = std::max(0.0, shown.shownBottom - top);
    }
  }
  for (auto& card : cards_) {
    const auto& ranges = layout_.sectionCardRanges();
    if (card.card < 0 || card.card >= static_cast<int64_t>(ranges.size())) continue;
    const auto& range = ranges[static_cast<size_t>(card.card)];
    const auto first = slide_.placement(range.firstItem, finals);
    const auto last = slide_.placement(range.lastItem, finals);
    const auto lastFrame = finals(range.lastItem);
    const double bottomShift = lastFrame ? last.shownBottom - lastFrame->bottom() : last.offset;
    card.frame.y += first.offset;
    card.frame.height = std::max(0.0, card.frame.height + bottomShift - first.offset);
  }
}

void RenderedListView::handleInvalidation(const ListInvalidation& invalidation) {
  if (invalidation.all) layout_.needsRebuild = true;
  if (invalidation.contentOffsetAdjustmentY != 0 && vadjustment_ && !arranging_) {
    configuring_ = true;
    vadjustment_->set_value(vadjustment_->get_value() + invalidation.contentOffsetAdjustmentY);
    configuring_ = false;
  }
  queue_allocate();
}

Gtk::SizeRequestMode RenderedListView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void RenderedListView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
  // Scrolled: the viewport decides the size, the content height goes to the adjustment.
  minimum = 0;
  natural = 0;
  minimumBaseline = -1;
  naturalBaseline = -1;
}

void RenderedListView::size_allocate_vfunc(int width, int height, int) { arrange(width, height); }

void RenderedListView::arrange(int width, int height) {
  if (arranging_) return;
  arranging_ = true;
  ++allocations_;
  width_ = width;
  height_ = height;
  layout_.rebuildLayout();

  const auto clampValue = [&](double value) { return clampedValue(value, height); };
  double value = clampValue(scrollValue());
  // While rows slide, the band reaches as far below the viewport as they are drawn above it.
  const int bandHeight = height + static_cast<int>(slideReach(value, width, height));
  ListElementsInRect elements;
  // Cells size themselves; each measured height patches the layout in place (and may move the
  // reading position when the pin is set), so the band is asked again until it holds.
  for (int pass = 0; pass < maxSelfSizingPasses; ++pass) {
    elements = layout_.layoutAttributesForElementsInRect(viewportRect(value, width, bandHeight));
    bool patched = false;
    for (const auto& attributes : elements.items) {
      auto found = realized_.find(attributes.item);
      if (found == realized_.end()) {
        // Cells measured taller above moved this item out of the viewport in this pass: made
        // now, it would be measured for a frame that does not show it (a jump's landing, whose
        // estimates fall short, would make and measure cells of the next screen in its own
        // turn). The next pass asks the layout for the band again and makes it if it is still
        // in it.
        if (patched && pass + 1 < maxSelfSizingPasses &&
            liesOutsideViewport(attributes.item, value, bandHeight)) {
          continue;
        }
        found = makeCellFor(attributes.item);
      }
      if (const auto moved = takeInPreferredHeight(*found->second, attributes, width)) {
        value += *moved;
        patched = true;
      }
    }
    if (!patched) break;
    layout_.rebuildLayout();
    value = clampValue(value);
    if (pass + 1 == maxSelfSizingPasses) {
      // Out of passes with the last heights taken in: the band and its frames must come from
      // the patched column, or the cells kept and where they sit would be the old band's.
      elements = layout_.layoutAttributesForElementsInRect(viewportRect(value, width, bandHeight));
    }
  }
  configureAdjustment(value, height);

  band_.clear();
  for (const auto& attributes : elements.items) band_.push_back(attributes.item);
  visible_.clear();
  drawn_.clear();
  for (const auto& attributes : elements.items) {
    const auto it = realized_.find(attributes.item);
    if (it == realized_.end()) continue;
    place(*it->second, attributes.frame, value);
    drawn_.push_back({.firstItem = attributes.item,
                      .lastItem = attributes.item,
                      .top = attributes.frame.y - value,
                      .height = attributes.frame.height});
    if (attributes.frame.maxY() > value && attributes.frame.y < value + height) {
      visible_.push_back(attributes.item);
    }
  }
  // Cells kept beyond the band follow the column too, so that they sit right when it comes back
  // to them; they are not drawn. Those far from it wait to be dropped, placed again if the band
  // comes back to them first.
  for (const auto& [item, cell] : realized_) {
    if (bandHolds(item) || liesFarFromBand(item, value, height)) continue;
    if (const auto attributes = layout_.layoutAttributesForItem(0, item)) {
      place(*cell, attributes->frame, value);
    }
  }
  dropFarCellsWhenIdle();
  cards_ = std::move(elements.cards);
  for (auto& card : cards_) card.frame.y -= value;
  if (slide_.isRunning()) {
    placeSliding(elements, value);
  } else {
    slideClips_.clear();
  }
  slideAwaitsChange_ = false;
  arranging_ = false;
  if (didLayout) didLayout();
}

bool RenderedListView::makeNextMissingCell() {
  return makeMissingCells(1, [] { return false; }).made == 1;
}

RenderedListView::MissingCellsMade RenderedListView::makeMissingCells(
    int limit, const std::function<bool()>& goOn) {
  MissingCellsMade result;
  if (limit <= 0 || arranging_ || (width_ <= 0 && height_ <= 0)) {
    result.done = true;
    return result;
  }
  arranging_ = true;
  layout_.rebuildLayout();
  // Each step ends by building the lists if a height asks for it and clamping the offset, and
  // the next step starts from that offset, as it would read it back from the adjustment. The
  // adjustment is set between steps only when the offset moved: the layout reads the visible top
  // from it (the pin's anchor above the viewport), and nothing else in a step reads it.
  double value = clampedValue(scrollValue(), height_);
  for (;;) {
    const bool made = makeFirstMissingCell(value);
    if (!made) {
      result.done = true;
      break;
    }
    ++result.made;
    if (!goOn()) break;
    if (result.made == limit) {
      result.done = true;
      break;
    }
    if (value != scrollValue()) configureAdjustment(value, height_);
  }
  configureAdjustment(value, height_);
  arranging_ = false;
  return result;
}

bool RenderedListView::makeFirstMissingCell(double& value) {
  // One pass of `arrange` that ends at the first cell it makes: the band is asked again at the
  // next step, as the next pass would, once that cell's height is in the column.
  const auto elements =
      layout_.layoutAttributesForElementsInRect(viewportRect(value, width_, height_));
  bool made = false;
  for (const auto& attributes : elements.items) {
    auto found = realized_.find(attributes.item);
    if (found == realized_.end()) {
      found = makeCellFor(attributes.item);
      made = true;
    }
    if (const auto moved = takeInPreferredHeight(*found->second, attributes, width_)) {
      value += *moved;
    }
    if (made) break;
  }
  layout_.rebuildLayout();
  value = clampedValue(value, height_);
  return made;
}

std::map<int64_t, std::unique_ptr<ListCell>>::iterator RenderedListView::makeCellFor(int64_t item) {
  const auto found = realized_.emplace(item, cells_.makeCell(item)).first;
  ++cellsMade_;
  found->second->setItem(item);
  // The cells stand among their siblings in item order: keyboard focus moves through them in
  // reading order, and where a slide draws one cell over the hidden part of the one above it,
  // the pointer finds the one drawn (GTK looks for the pointer's widget from the last child).
  if (const auto next = std::next(found); next != realized_.end()) {
    found->second->insert_before(*this, *next->second);
  } else {
    found->second->set_parent(*this);
  }
  return found;
}

std::optional<double> RenderedListView::takeInPreferredHeight(ListCell& cell,
                                                              const ListItemAttributes& attributes,
                                                              int width) {
  const double proposed = attributes.frame.height;
  const double preferred = cell.preferredHeight(width, proposed);
  if (!RenderedListLayout::shouldInvalidateLayoutForPreferredHeight(preferred, proposed)) {
    return std::nullopt;
  }
  return layout_.invalidationContextForPreferredHeight(attributes.item, preferred)
      .contentOffsetAdjustmentY;
}

double RenderedListView::clampedValue(double value, int height) const {
  const double maxValue = std::max(0.0, layout_.totalContentHeight() - height);
  return std::clamp(value, 0.0, maxValue);
}

LayoutRect RenderedListView::viewportRect(double value, int width, int height) {
  return {.x = 0, .y = value, .width = static_cast<double>(width), .height = double(height)};
}

void RenderedListView::configureAdjustment(double value, int height) {
  arrangedValue_ = value;
  if (!vadjustment_) return;
  configuring_ = true;
  const double upper = std::max(layout_.totalContentHeight(), static_cast<double>(height));
  vadjustment_->configure(value, 0, upper, height * 0.1, height * 0.9, height);
  configuring_ = false;
}

void RenderedListView::place(ListCell& cell, const LayoutRect& frame, double value, double offset) {
  // From the layout's own top: rounding each height and summing would drift.
  const int y = static_cast<int>(std::floor(frame.y - value + offset));
  const int h = std::max(1, static_cast<int>(std::ceil(frame.height)));
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = -1;
  int naturalBaseline = -1;
  cell.measure(Gtk::Orientation::VERTICAL, static_cast<int>(frame.width), minimum, natural,
               minimumBaseline, naturalBaseline);
  cell.size_allocate(
      Gtk::Allocation(static_cast<int>(frame.x), y, static_cast<int>(frame.width), h), -1);
}

bool RenderedListView::bandHolds(int64_t item) const {
  // The band is a run of consecutive items.
  return !band_.empty() && item >= band_.front() && item <= band_.back();
}

bool RenderedListView::liesOutsideViewport(int64_t item, double value, int height) const {
  const auto attributes = layout_.layoutAttributesForItem(0, item);
  return attributes && (attributes->frame.maxY() <= value || attributes->frame.y >= value + height);
}

bool RenderedListView::liesFarFromBand(int64_t item, double value, int height) const {
  // A cell leaves only once its item lies more than a viewport's height beyond the visible
  // area. Taking in a measured height moves the items below it, and a reading position kept
  // or a glide turning moves the band: dropping every cell the band lost would make, measure
  // and drop the same cells again frame after frame as the band goes back and forth.
  if (bandHolds(item)) return false;
  const double margin = std::max(height, 1);
  const auto attributes = layout_.layoutAttributesForItem(0, item);
  return !attributes || attributes->frame.maxY() <= value - margin ||
         attributes->frame.y >= value + height + margin;
}

void RenderedListView::dropFarCellsWhenIdle() {
  if (farCellsDrop_.connected()) return;
  const double value = scrollValue();
  const bool anyFar = std::any_of(realized_.begin(), realized_.end(), [&](const auto& entry) {
    return liesFarFromBand(entry.first, value, height_);
  });
  if (!anyFar) return;
  farCellsDrop_ = Glib::signal_idle().connect(
      [this] {
        dropFarCells();
        return false;
      },
      farCellsDropPriority);
}

void RenderedListView::dropFarCells() {
  // Judged again against the band of now: the list may have moved back to them meanwhile.
  const double value = scrollValue();
  std::vector<int64_t> gone;
  for (const auto& [item, cell] : realized_) {
    if (liesFarFromBand(item, value, height_)) gone.push_back(item);
  }
  for (int64_t item : gone) dropCell(item);
}

void RenderedListView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The first frame with rows after a reload: the moment a note's text is up in the pane.
  if (!drawnReported_ && !visible_.empty()) {
    drawnReported_ = true;
    static const kf::Logger log("RenderedListView");
    kf::Signpost::event(log, "RenderedRowsDrawn");
    // Waiters may ask again from their callbacks: they wait for the next reload's rows.
    for (auto& waiter : std::exchange(rowsDrawnWaiters_, {})) waiter();
    // The estimates left unmeasured below are measured once the main loop is idle.
    if (layout_.declinedFarEstimate() && !layout_.farEstimatesAllowed) {
      farEstimates_ = Glib::signal_idle().connect([this] {
        layout_.farEstimatesAllowed = true;
        layout_.needsRebuild = true;
        queue_allocate();
        return false;
      });
    }
  }
  // Section cards sit behind the rows.
  for (const auto& card : cards_) {
    if (!card.configuration) continue;
    const auto& config = *card.configuration;
    const auto& frame = card.frame;
    const double radius =
        config.kind == RenderedSectionDecorationKind::spine ? 0 : config.metrics.cornerRadius;
    const double pad = config.shadowRadius + std::abs(config.shadowOffset.height) + 2;
    auto cr = snapshot->append_cairo(Gdk::Rectangle(
        static_cast<int>(frame.x - pad), static_cast<int>(frame.y - pad),
        static_cast<int>(frame.width + 2 * pad), static_cast<int>(frame.height + 2 * pad)));
    if (config.shadowOpacity > 0) {
      const auto shadow = resolved(config.shadowColor);
      cr->set_source_rgba(shadow.red, shadow.green, shadow.blue,
                          shadow.alpha * config.shadowOpacity);
      themes::ui::addRoundedRectangle(cr, frame.x + config.shadowOffset.width,
                                      frame.y + config.shadowOffset.height, frame.width,
                                      frame.height, radius);
      cr->fill();
    }
    const auto fill = resolved(config.fillColor);
    cr->set_source_rgba(fill.red, fill.green, fill.blue, fill.alpha);
    themes::ui::addRoundedRectangle(cr, frame.x, frame.y, frame.width, frame.height, radius);
    cr->fill_preserve();
    if (config.borderWidth > 0) {
      const auto border = resolved(config.borderColor);
      cr->set_source_rgba(border.red, border.green, border.blue, border.alpha);
      cr->set_line_width(config.borderWidth);
      cr->stroke();
    } else {
      cr->begin_new_path();
    }
  }
  // Only the band's cells are drawn: those kept beyond it lie outside the visible area.
  for (int64_t item : band_) {
    const auto it = realized_.find(item);
    if (it == realized_.end()) continue;
    const auto clip = slideClips_.find(item);
    if (clip == slideClips_.end()) {
      snapshot_child(*it->second, snapshot);
      continue;
    }
    const Gtk::Allocation allocation = it->second->get_allocation();
    const graphene_rect_t shown = GRAPHENE_RECT_INIT(
        static_cast<float>(allocation.get_x()), static_cast<float>(allocation.get_y()),
        static_cast<float>(allocation.get_width()), static_cast<float>(clip->second));
    gtk_snapshot_push_clip(snapshot->gobj(), &shown);
    snapshot_child(*it->second, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
  }
}

}  // namespace kestrow::rendered
