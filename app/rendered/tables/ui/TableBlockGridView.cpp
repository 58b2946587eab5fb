/*
 * Shows a table as one GTK widget that paints its cells itself and answers the pointer over them.
 * Updates go to the host, which measures for a width; GTK then asks for a height, allocates, and
 * an idle callback reports the new width back. Painting records the table into a render node of
 * its own, kept so that a later change can fade from it, and lays copy flashes and the picture
 * caption on top. Invisible labels mirror the cells for assistive technologies. Cached layouts
 * belong to one build of the table and are dropped when the build changes.
 */
#include "app/rendered/tables/ui/TableBlockGridView.h"

#include <algorithm>
#include <cmath>

#include <gdkmm/frameclock.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/root.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <pango/pango.h>

#include "app/media/linux/TexturePicture.h"
#include "app/rendered/rows/ui/GrapheneRect.h"
#include "app/rendered/rows/ui/MediaCaptionDrawing.h"
#include "app/rendered/rows/ui/RowMarksDrawing.h"
#include "app/themes/ui/DesktopMotion.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables::ui {

namespace {

GdkRGBA gdkOf(const kf::Rgba& color) {
  return GdkRGBA{.red = static_cast<float>(color.red),
                 .green = static_cast<float>(color.green),
                 .blue = static_cast<float>(color.blue),
                 .alpha = static_cast<float>(color.alpha)};
}

// The comparisons are strict, so rectangles that only share an edge don't intersect: one ending at
// x = 100 misses one starting there.
bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{.x = left, .y = top, .width = right - left, .height = bottom - top};
}

// Takes over the reference the caller holds and adds none, so the layout is released once, when
// the last copy of the pointer goes.
std::shared_ptr<PangoLayout> shareLayout(PangoLayout* layout) {
  return std::shared_ptr<PangoLayout>(layout, [](PangoLayout* held) { g_object_unref(held); });
}

// Pango counts 1024 units to a point, so 2560 units are 2.5 points.
double pangoToPoints(int units) { return units / static_cast<double>(PANGO_SCALE); }

// What a cell reads as: its text without attachment characters.
std::string spokenText(const RowText& text) {
  kf::Text plain;
  for (const char16_t unit : text.text()) {
    if (unit != u'\uFFFC') plain.push_back(unit);
  }
  return kf::toUtf8(plain);
}

// A label read by assistive technologies at a place in the grid; the grid draws the text itself.
Gtk::Label& hiddenLabel(Gtk::Widget& grid, const std::string& text) {
  // Zero opacity hides the label from sight yet leaves it in the accessibility tree, which an
  // invisible widget would drop out of. It takes no pointer events, so they reach the grid.
  // Parented by hand, it has to be placed and unparented by the grid.
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_opacity(0);
  label->set_can_target(false);
  label->set_ellipsize(Pango::EllipsizeMode::END);
  label->set_parent(grid);
  return *label;
}

// Puts a hidden label over `rect`, at least as wide as its shortest form; without a rect of a
// whole point each way it is left out.
void placeHiddenLabel(Gtk::Label& label, const std::optional<Rect>& rect) {
  if (!rect || rect->width < 1 || rect->height < 1) {
    label.set_child_visible(false);
    return;
  }
  label.set_child_visible(true);
  // GTK wants a child measured before it is allocated and warns when it gets less than its minimum
  // width, so a narrow cell's label may reach beyond the cell.
  int minimum = 0;
  int natural = 0;
  int ignored = 0;
  label.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
  const Gtk::Allocation at(static_cast<int>(rect->x), static_cast<int>(rect->y),
                           std::max(minimum, static_cast<int>(rect->width)),
                           static_cast<int>(rect->height));
  label.size_allocate(at, -1);
}

// The grid takes the pointer only over its cells: elsewhere it reaches what lies behind.
gboolean gridContains(GtkWidget* widget, double x, double y) {
  // The toolkit may ask about a widget whose C++ object is not, or no longer, a grid; the cast
  // then gives null and the point counts as outside.
  auto* grid = dynamic_cast<TableBlockGridView*>(
      Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
  return grid != nullptr && grid->takesPointerAt(x, y) ? TRUE : FALSE;
}

void installContains(GtkWidget* widget) {
  // The class is this widget's own registered type: only grids answer this way.
  GTK_WIDGET_GET_CLASS(widget)->contains = gridContains;
}

// A widget that is in no window has no root, which counts as inactive.
bool windowIsActive(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_root());
  return window != nullptr && window->is_active();
}

}  // namespace

// The type name given to ObjectBase registers a GTK type for this class alone. installContains
// depends on that: it writes into the class structure, which all widgets of one type share.
TableBlockGridView::TableBlockGridView(TableBuildServices services,
                                       const platform::PangoTextMeasurer& pango)
    : Glib::ObjectBase("KestrowTableBlockGrid"), pango_(pango) {
  set_name("tableGrid");
  set_hexpand(true);
  set_overflow(Gtk::Overflow::HIDDEN);
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(kf::tr("Table", "Accessible name of a table's grid")).c_str(), -1);
  host_ = std::make_unique<TableGridHost>(*this, std::move(services));

  installContains(GTK_WIDGET(gobj()));
  installPointerControllers();
  // Managed, the grid's destructor runs only once the toolkit has finalized it, and finalizing
  // must find no children left: they go when the grid is disposed.
  disposed_ = signal_destroy().connect([this] {
    // A width report still waiting would otherwise run on a grid that has already given up its
    // children.
    widthIdle_.disconnect();
    releaseChildren();
  });
}

void TableBlockGridView::installPointerControllers() {
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The handler holds a plain pointer to its gesture: a counted one would make the gesture own
  // itself and never be freed. The widget owns the controller, so the pointer is valid whenever
  // the handler runs.
  click->signal_pressed().connect([this, gesture = click.get()](int, double x, double y) {
    // A press over a cell is the grid's alone: the enclosing item never copies it too.
    const bool command = (gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                         Gdk::ModifierType::CONTROL_MASK;
    const bool taken = mouseDown(x, y, command);
    gesture->set_state(taken ? Gtk::EventSequenceState::CLAIMED : Gtk::EventSequenceState::DENIED);
  });
  add_controller(click);

  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  // A secondary press that opens no menu is denied, which leaves it to the widgets around the
  // grid.
  secondary->signal_pressed().connect([this, gesture = secondary.get()](int, double x, double y) {
    const bool taken = openContextMenu(x, y);
    gesture->set_state(taken ? Gtk::EventSequenceState::CLAIMED : Gtk::EventSequenceState::DENIED);
  });
  add_controller(secondary);

  auto motion = Gtk::EventControllerMotion::create();
  // Entering is handled like moving, so the cursor and caption are right even if the pointer comes
  // in and stops at once.
  motion->signal_enter().connect([this](double x, double y) { handleMotion(x, y); });
  motion->signal_motion().connect([this](double x, double y) { handleMotion(x, y); });
  motion->signal_leave().connect([this] {
    gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
    clearMediaHover();
  });
  add_controller(motion);

  // GTK emits the tooltip query only for widgets with this flag set.
  set_has_tooltip(true);
  signal_query_tooltip().connect(
      [this](int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        return queryToolTip(x, y, tooltip);
      },
      false);

  // The group's name "table" and the action names together make the "table.copy-…" names that the
  // context menu's items call.
  auto actions = Gio::SimpleActionGroup::create();
  // Always enabled: "Copy Table" without table text does nothing.
  actions->add_action("copy-cell", [this] { copyCellMenuAction(); });
  actions->add_action("copy-row", [this] { copyRowMenuAction(); });
  actions->add_action("copy-table", [this] { copyTableMenuAction(); });
  insert_action_group("table", actions);
}

// Builds the menu on first need and returns the same one afterwards. It is parented by hand, so
// size_allocate_vfunc has to present it and releaseChildren has to unparent it.
Gtk::PopoverMenu& TableBlockGridView::contextMenu() {
  if (menu_ != nullptr) return *menu_;
  auto items = Gio::Menu::create();
  items->append(kf::toUtf8(kf::tr("Copy Cell", "Table cell menu: copies the cell's text")),
                "table.copy-cell");
  items->append(kf::toUtf8(kf::tr("Copy Row", "Table cell menu: copies the row's cells")),
                "table.copy-row");
  items->append(kf::toUtf8(kf::tr("Copy Table", "Table cell menu: copies the whole table")),
                "table.copy-table");
  menu_ = Gtk::make_managed<Gtk::PopoverMenu>(items);
  menu_->set_has_arrow(false);
  menu_->set_parent(*this);
  // The allocation presents the menu from now on.
  queue_allocate();
  return *menu_;
}

// Once the children are released no menu may be made, since nothing would unparent it again. The
// point is asked about before contextMenu(), so a press that gets no menu doesn't build one
// either.
bool TableBlockGridView::openContextMenu(double x, double y) {
  if (childrenReleased_ || !contextMenuAt(x, y)) return false;
  Gtk::PopoverMenu& menu = contextMenu();
  const Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
  menu.set_pointing_to(at);
  menu.popup();
  return true;
}

// Runs on each pointer move, so it asks for a redraw only when the caption under the pointer
// differs from the one shown; moving about within one picture draws nothing new.
void TableBlockGridView::handleMotion(double x, double y) {
  // Hover follows the pointer only in the active window.
  if (!windowIsActive(*this)) {
    gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
    clearMediaHover();
    return;
  }
  if (interactiveSpan(x, y)) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");
  } else {
    gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
  }
  std::optional<TableMediaCaption> caption = mediaCaptionAt(x, y);
  if (caption != caption_) {
    caption_ = std::move(caption);
    queue_draw();
  }
}

void TableBlockGridView::clearMediaHover() {
  if (!caption_) return;
  caption_.reset();
  queue_draw();
}

// Returning false shows no tooltip. The tip area tells GTK which part of the grid the text applies
// to, so the tip can change from one span to the next within the same widget.
bool TableBlockGridView::queryToolTip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  const std::optional<TableCellToolTip> tip = toolTipAt(x, y);
  if (!tip) return false;
  tooltip->set_text(tip->text);
  const Gdk::Rectangle area(static_cast<int>(std::floor(tip->area.x)),
                            static_cast<int>(std::floor(tip->area.y)),
                            static_cast<int>(std::ceil(tip->area.width)),
                            static_cast<int>(std::ceil(tip->area.height)));
  tooltip->set_tip_area(area);
  return true;
}

// Stops each callback that captured this grid before anything it uses goes away. The host was
// built on a reference to the grid, so it is destroyed while the grid's members still exist; the
// two kept render nodes each hold one reference, dropped last.
TableBlockGridView::~TableBlockGridView() {
  disposed_.disconnect();
  widthIdle_.disconnect();
  for (Flash& flash : flashes_) flash.timeout.disconnect();
  // If the toolkit's object is already gone, its tick callbacks went with it and there is nothing
  // to remove.
  if (fadeTick_ != 0 && gobj() != nullptr) remove_tick_callback(fadeTick_);
  host_.reset();
  releaseChildren();
  if (lastDrawing_ != nullptr) gsk_render_node_unref(lastDrawing_);
  if (fadeFrom_ != nullptr) gsk_render_node_unref(fadeFrom_);
}

void TableBlockGridView::update(TableBlockRepresentable table) { host_->update(std::move(table)); }

double TableBlockGridView::currentWidth() const { return allocatedWidth_; }

// Makes GTK pass a width when it asks for the height; measure_vfunc needs one, as wrapped cells
// grow taller when the table gets narrower.
Gtk::SizeRequestMode TableBlockGridView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Sideways the grid asks for nothing and takes the width it is given. A baseline of −1 means it
// has none.
void TableBlockGridView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                       int& natural, int& minimumBaseline,
                                       int& naturalBaseline) const {
  minimum = natural = 0;
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) return;
  // No width (or none yet) asks for no height.
  if (forSize <= 0) return;
  const std::optional<TableGridHost::Size> size =
      host_->sizeThatFits(static_cast<double>(forSize));
  // Rounded up so the last row isn't cut: a table 120.2 high asks for 121. When the host has no
  // size the request stays 0.
  if (size) minimum = natural = static_cast<int>(std::ceil(size->height));
}

// The width is recorded first, since the idle callback below reads it. The labels are placed here
// because GTK doesn't lay out children that were parented by hand.
void TableBlockGridView::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Widget::size_allocate_vfunc(width, height, baseline);
  allocatedWidth_ = width;
  placeCellLabels();
  // GTK leaves it to a popover's parent to present it on each allocation; without this an open
  // menu would not follow the grid.
  if (menu_ != nullptr) menu_->present();
  // The rebuild changes what is measured: it runs after this allocation, never inside it.
  if (!widthIdle_.connected()) {
    // Several allocations before the idle runs share one callback, which reads the width as it is
    // then, so only the latest is reported. Returning false removes the callback, and the next
    // allocation can schedule another.
    widthIdle_ = Glib::signal_idle().connect([this] {
      widthChanged(allocatedWidth_);
      return false;
    });
  }
}

// GTK redraws a widget as a whole, so the rectangle isn't used.
void TableBlockGridView::setNeedsDisplay(Rect) { queue_draw(); }

// The call for changed contents: cached layouts go, the labels are made anew and the grid is
// redrawn. A different height needs a new size request, which leads to an allocation; with the
// same height an allocation is still requested, because the new labels have no place yet.
void TableBlockGridView::setNeedsDisplayAll() {
  layouts_.clear();
  converted_.clear();
  rebuildCellLabels();
  queue_draw();
  const double height = geometry() ? geometry()->totalHeight : 0;
  if (height != shownHeight_) {
    shownHeight_ = height;
    queue_resize();
  } else {
    queue_allocate();
  }
}

// Starts a cross-fade from the last drawn contents to whatever is drawn next. It returns false,
// and starts nothing, before the first drawing or when desktop animations are off. A call during a
// running fade restarts it from the latest drawing and keeps the same tick callback.
bool TableBlockGridView::addFindReplaceFade(double seconds) {
  if (lastDrawing_ == nullptr || !themes::ui::desktopAnimationsEnabled(*this)) return false;
  if (fadeFrom_ != nullptr) gsk_render_node_unref(fadeFrom_);
  fadeFrom_ = gsk_render_node_ref(lastDrawing_);
  fadeSeconds_ = seconds;
  // Zero means not started: the first tick sets the start from the frame clock, so time spent
  // before that frame doesn't shorten the fade.
  fadeStart_ = 0;
  if (fadeTick_ == 0) {
    fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      const int64_t now = clock->get_frame_time();
      if (fadeStart_ == 0) fadeStart_ = now;
      queue_draw();
      // Frame times are in microseconds: 150000 since the start is 0.15 s. The redraw was
      // requested above, so the final tick also gets a drawing, now without the old picture.
      if (static_cast<double>(now - fadeStart_) / 1e6 < fadeSeconds_) return true;
      if (fadeFrom_ != nullptr) gsk_render_node_unref(fadeFrom_);
      fadeFrom_ = nullptr;
      fadeTick_ = 0;
      return false;
    });
  }
  return true;
}

// The negated comparisons also turn away NaN sizes. The timeout finds its flash by id, not by
// position, because flashes that end earlier shift the ones behind them.
void TableBlockGridView::flashCopy(Rect rect, double cornerRadius, CopyFlashExtent extent) {
  if (!(rect.width > 0) || !(rect.height > 0)) return;
  // Every copy has its own overlay, gone 0.4 s after that copy.
  const uint64_t id = ++nextFlashId_;
  Flash flash{.id = id, .rect = rect, .cornerRadius = cornerRadius, .extent = extent};
  flash.timeout = Glib::signal_timeout().connect(
      [this, id] {
        std::erase_if(flashes_, [id](const Flash& shown) { return shown.id == id; });
        queue_draw();
        return false;
      },
      static_cast<unsigned>(copyFlashSeconds * 1000));
  flashes_.push_back(std::move(flash));
  queue_draw();
}

// Can run twice, on disposal and again from the destructor; the second time the menu is null and
// the lists are empty, so it does nothing.
void TableBlockGridView::releaseChildren() {
  // The children are managed: unparented, they are gone.
  childrenReleased_ = true;
  if (menu_ != nullptr) menu_->unparent();
  menu_ = nullptr;
  unparentCellLabels();
}

// Unparenting destroys a managed label, so the lists are cleared right after and keep no dangling
// pointers.
void TableBlockGridView::unparentCellLabels() {
  for (auto& row : cellLabels_) {
    for (Gtk::Label* label : row) label->unparent();
  }
  cellLabels_.clear();
  for (const ErrorLabel& error : errorLabels_) error.label->unparent();
  errorLabels_.clear();
}

// Makes one label for each cell string, in the same rows and columns as cells(), so
// placeCellLabels can use its indices as cell coordinates. The labels stay unplaced until the next
// allocation.
void TableBlockGridView::rebuildCellLabels() {
  unparentCellLabels();
  const TableCellStrings& strings = cells();
  for (const auto& row : strings) {
    std::vector<Gtk::Label*> labels;
    for (const RowText& text : row) {
      labels.push_back(&hiddenLabel(*this, spokenText(text)));
    }
    cellLabels_.push_back(std::move(labels));
  }
  // After the cells: a failing cell's own label reads its error marker, this one the sentence.
  for (const TableFormulaErrorElement& element : formulaErrorElements()) {
    errorLabels_.push_back({.label = &hiddenLabel(*this, element.label), .frame = element.frame});
  }
}

// Cell rectangles are looked up again at each allocation, while error labels use the frame stored
// when they were made.
void TableBlockGridView::placeCellLabels() {
  for (size_t row = 0; row < cellLabels_.size(); ++row) {
    for (size_t column = 0; column < cellLabels_[row].size(); ++column) {
      placeHiddenLabel(
          *cellLabels_[row][column],
          cellRect({.row = static_cast<int64_t>(row), .column = static_cast<int64_t>(column)}));
    }
  }
  for (const ErrorLabel& error : errorLabels_) placeHiddenLabel(*error.label, error.frame);
}

// Lays out one cell for hit testing and link flashes, separately from the layouts cached for
// drawing. The result carries the text's origin, so callers can go between grid and layout
// coordinates. It is empty without geometry or style, for a cell outside the strings, or when the
// text has no width.
std::optional<TableBlockGridView::CellLayout> TableBlockGridView::cellLayout(int64_t row,
                                                                             int64_t column) const {
  if (!geometry() || !style() || row < 0 || column < 0) return std::nullopt;
  const TableCellStrings& strings = cells();
  if (static_cast<size_t>(row) >= strings.size() ||
      static_cast<size_t>(column) >= strings[row].size()) {
    return std::nullopt;
  }
  const std::optional<Rect> text = cellTextRect({.row = row, .column = column});
  if (!text || !(text->width > 0)) return std::nullopt;
  CellLayout layout{.converted = pango_.convert(strings[row][column], text->width),
                    .x = text->x,
                    .y = text->y};
  layout.layout = shareLayout(pango_.newLayout(layout.converted, text->width, false));
  return layout;
}

// Goes from a point to its cell, to a byte index in the cell's layout, to a character offset in
// its text, and finally to the interactive span at that offset. A miss at any step gives nothing.
std::optional<TableCellInteractiveSpan> TableBlockGridView::interactiveSpan(double x,
                                                                           double y) const {
  const std::optional<TableCellCoordinate> cell = cellCoordinate(x, y);
  if (!cell) return std::nullopt;
  const RowText& text = cells()[cell->row][cell->column];
  // Plain cells are never laid out for the pointer.
  if (!cellHasInteractiveAttributes(text)) return std::nullopt;
  const std::optional<CellLayout> layout = cellLayout(cell->row, cell->column);
  if (!layout) return std::nullopt;
  int index = 0;
  int trailing = 0;
  // Pango wants the point relative to the layout and in its own units. It answers with the nearest
  // character even for a point outside the text, which is why the box is checked below.
  pango_layout_xy_to_index(layout->layout.get(), static_cast<int>((x - layout->x) * PANGO_SCALE),
                           static_cast<int>((y - layout->y) * PANGO_SCALE), &index, &trailing);
  // Pango indexes UTF-8 bytes while row text counts UTF-16 units: in "éa" the "a" is byte 2 but
  // unit 1.
  const int64_t offset = layout->converted.utf16Offset(static_cast<unsigned>(index));
  if (offset < 0 || offset >= text.length()) return std::nullopt;
  // The nearest character counts only when its box holds the point (not past a line's end).
  PangoRectangle box{};
  pango_layout_index_to_pos(layout->layout.get(), index, &box);
  // Right-to-left characters have a negative width, with x at their right edge. A box with x =
  // 5000 and width −1000 spans 4000 to 5000 units, so the smaller end is the left.
  const double left = layout->x + pangoToPoints(std::min(box.x, box.x + box.width));
  const double right = layout->x + pangoToPoints(std::max(box.x, box.x + box.width));
  const double top = layout->y + pangoToPoints(box.y);
  const double bottom = layout->y + pangoToPoints(box.y + box.height);
  // The right and bottom edges are left out, so a point on the border of two characters belongs to
  // just one of them.
  if (!(x >= left && x < right && y >= top && y < bottom)) return std::nullopt;
  // A span that wraps has one rectangle or more on each line; its frame is the box around them
  // all. Pieces at x 50 to 90 and 0 to 30 give a frame from 0 to 90.
  return interactiveSpanAt(text, *cell, offset, [&](kf::Range range) -> std::optional<Rect> {
    const std::vector<Rect> rects = rangeRects(*layout, range);
    if (rects.empty()) return std::nullopt;
    Rect united = rects.front();
    for (const Rect& rect : rects) {
      // The far edges are worked out before x and y move: taken afterwards from the old width and
      // the new x, they would fall short.
      const double r = std::max(united.x + united.width, rect.x + rect.width);
      const double b = std::max(united.y + united.height, rect.y + rect.height);
      united.x = std::min(united.x, rect.x);
      united.y = std::min(united.y, rect.y);
      united.width = r - united.x;
      united.height = b - united.y;
    }
    return united;
  });
}

// Turns a range of UTF-16 units into byte offsets for Pango, then shifts the rectangles from the
// layout's coordinates to the grid's. An empty range has none.
std::vector<Rect> TableBlockGridView::rangeRects(const CellLayout& layout, kf::Range range) const {
  if (range.length <= 0) return {};
  std::vector<Rect> rects = platform::layoutRangeRects(
      layout.layout.get(), static_cast<int>(layout.converted.byteOffset(range.location)),
      static_cast<int>(layout.converted.byteOffset(range.location + range.length)));
  for (Rect& rect : rects) {
    rect.x += layout.x;
    rect.y += layout.y;
  }
  return rects;
}

void TableBlockGridView::drawFlashes(GtkSnapshot* snapshot) {
  if (!geometry()) return;
  const GdkRGBA color = gdkOf(themeCopyFlashColor.withAlpha(copyFlashAlpha));
  // A copied link's tint over its run, drawn over the text so nothing under it is lost.
  for (const TableLinkFlash& flash : linkFlashes()) {
    const std::optional<CellLayout> layout = cellLayout(flash.cell.row, flash.cell.column);
    const std::optional<Rect> cell = cellRect(flash.cell);
    if (!layout || !cell) continue;
    // The clip keeps the tint inside its own cell when the run is laid out beyond the cell's edge.
    const graphene_rect_t clip = rendered::ui::grapheneRect(*cell);
    gtk_snapshot_push_clip(snapshot, &clip);
    for (const Rect& rect : rangeRects(*layout, flash.range)) {
      const graphene_rect_t bounds = rendered::ui::grapheneRect(rect);
      gtk_snapshot_append_color(snapshot, &color, &bounds);
    }
    gtk_snapshot_pop(snapshot);
  }
  for (const Flash& flash : flashes_) {
    // A whole-table flash takes its size from the geometry of the moment, so it still covers the
    // table after a rebuild; other flashes keep the rectangle they were given.
    const Rect rect = flash.extent == CopyFlashExtent::wholeTable
                          ? Rect{.x = 0, .y = 0, .width = geometry()->snappedWidth,
                                 .height = geometry()->totalHeight}
                          : flash.rect;
    const graphene_rect_t bounds = rendered::ui::grapheneRect(rect);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(flash.cornerRadius));
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    gtk_snapshot_append_color(snapshot, &color, &bounds);
    gtk_snapshot_pop(snapshot);
  }
}

void TableBlockGridView::drawCaption(GtkSnapshot* snapshot) {
  if (!caption_) return;
  rendered::ui::appendMediaCaption(snapshot, pango_, caption_->rect,
                                   TableCellMediaAttachmentCell::cornerRadius, caption_->text,
                                   {.size = caption_->fontSize});
}

// Records the contents in a separate snapshot, because only a finished node can be kept for a
// later fade. Flashes and the caption go straight to the target, so they never become part of the
// picture a fade starts from.
void TableBlockGridView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
  GtkSnapshot* target = snapshotRef->gobj();
  GtkSnapshot* content = gtk_snapshot_new();
  drawContent(content);
  GskRenderNode* drawing = gtk_snapshot_free_to_node(content);
  if (lastDrawing_ != nullptr) gsk_render_node_unref(lastDrawing_);
  // This reference is separate from the one in `drawing`, which is dropped below. The node is null
  // when nothing was drawn, and then there is nothing to fade from.
  lastDrawing_ = drawing != nullptr ? gsk_render_node_ref(drawing) : nullptr;

  if (fadeFrom_ != nullptr && fadeSeconds_ > 0 && fadeStart_ != 0) {
    const Glib::RefPtr<Gdk::FrameClock> clock = get_frame_clock();
    // Without a frame clock the fade counts as complete, which shows the new drawing.
    const double elapsed =
        clock ? static_cast<double>(clock->get_frame_time() - fadeStart_) / 1e6 : fadeSeconds_;
    // With 0.05 s gone of a 0.2 s fade the progress is 0.25. A cross-fade takes two pops: the
    // first ends the old picture and the second the new one, so both are needed even when the new
    // drawing is empty.
    gtk_snapshot_push_cross_fade(target, std::clamp(elapsed / fadeSeconds_, 0.0, 1.0));
    gtk_snapshot_append_node(target, fadeFrom_);
    gtk_snapshot_pop(target);
    if (drawing != nullptr) gtk_snapshot_append_node(target, drawing);
    gtk_snapshot_pop(target);
  } else if (drawing != nullptr) {
    gtk_snapshot_append_node(target, drawing);
  }
  if (drawing != nullptr) gsk_render_node_unref(drawing);

  drawFlashes(target);
  drawCaption(target);
  // The cell labels are never drawn: the grid draws the cells.
}

// Paints from back to front: header tint, header divider, row dividers, column separators, then
// the cells. Nothing is drawn until there are both geometry and style.
void TableBlockGridView::drawContent(GtkSnapshot* snapshot) {
  if (!geometry() || !style()) return;
  const TableGeometry& shown = *geometry();
  const TableChromeRects chrome = tables::chromeRects(shown, style()->cellPaddingH);
  const TableGridColors& palette = colors();

  if (chrome.headerTint) {
    // The separators are holes in the tint, so nothing is painted twice.
    std::vector<Rect> holes;
    for (const Rect& separator : chrome.columnSeparators) {
      if (auto hole = intersection(separator, *chrome.headerTint)) holes.push_back(*hole);
    }
    // The sweep below goes from left to right and needs the holes in that order.
    std::sort(holes.begin(), holes.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    const GdkRGBA tint = gdkOf(palette.headerTint);
    const Rect& band = *chrome.headerTint;
    // Marks where the next piece of tint begins. A band from 0 to 300 with holes at 99–100 and
    // 199–200 is painted as 0–99, 100–199 and 200–300.
    double left = band.x;
    for (const Rect& hole : holes) {
      if (hole.x > left) {
        const graphene_rect_t piece = rendered::ui::grapheneRect(
            {.x = left, .y = band.y, .width = hole.x - left, .height = band.height});
        gtk_snapshot_append_color(snapshot, &tint, &piece);
      }
      // Taking the larger edge keeps the sweep from stepping back when holes overlap.
      left = std::max(left, hole.x + hole.width);
    }
    if (band.x + band.width > left) {
      const graphene_rect_t piece = rendered::ui::grapheneRect(
          {.x = left, .y = band.y, .width = band.x + band.width - left, .height = band.height});
      gtk_snapshot_append_color(snapshot, &tint, &piece);
    }
  }
  if (chrome.headerDivider) {
    const GdkRGBA color = gdkOf(palette.headerDivider);
    const graphene_rect_t bounds = rendered::ui::grapheneRect(*chrome.headerDivider);
    gtk_snapshot_append_color(snapshot, &color, &bounds);
  }
  const GdkRGBA separator = gdkOf(palette.separator);
  for (const Rect& rect : chrome.dataRowDividers) {
    const graphene_rect_t bounds = rendered::ui::grapheneRect(rect);
    gtk_snapshot_append_color(snapshot, &separator, &bounds);
  }
  for (const Rect& rect : chrome.columnSeparators) {
    const graphene_rect_t bounds = rendered::ui::grapheneRect(rect);
    gtk_snapshot_append_color(snapshot, &separator, &bounds);
  }

  const TableCellStrings& strings = cells();
  // The cache is keyed by row and column alone, so layouts from an earlier build would show old
  // text or old widths; a new build count empties it.
  if (layoutsBuild_ != appliedBuildCount()) {
    layouts_.clear();
    converted_.clear();
    layoutsBuild_ = appliedBuildCount();
  }
  // The smallest of the three counts keeps each row index valid for the heights, the tops and the
  // strings alike.
  const size_t rows =
      std::min({shown.rowHeights.size(), shown.rowYOrigins.size(), strings.size()});
  const Rect visible{.x = 0, .y = 0, .width = static_cast<double>(get_width()),
                     .height = static_cast<double>(get_height())};
  for (size_t row = 0; row < rows; ++row) {
    const size_t columns = std::min(shown.columnWidths.size(), strings[row].size());
    for (size_t column = 0; column < columns; ++column) {
      const TableCellCoordinate at{.row = static_cast<int64_t>(row),
                                   .column = static_cast<int64_t>(column)};
      const std::optional<Rect> cell = cellRect(at);
      // A cell outside the grid's bounds is skipped before drawCell, so no layout is made for it
      // until it is in view.
      if (!cell || !intersects(*cell, visible)) continue;
      const std::optional<Rect> text = cellTextRect(at);
      if (!text || !(text->width > 0) || !(text->height > 0)) continue;
      if (strings[row][column].length() == 0) continue;
      drawCell(snapshot, row, column, *cell, *text);
    }
  }
}

void TableBlockGridView::drawCell(GtkSnapshot* snapshot, size_t row, size_t column,
                                  const Rect& cell, const Rect& text) {
  // Both caches grow together, so a cell that has a slot in one has it in the other. They grow
  // only as far as the cells drawn.
  if (layouts_.size() <= row) {
    layouts_.resize(row + 1);
    converted_.resize(row + 1);
  }
  if (layouts_[row].size() <= column) {
    layouts_[row].resize(column + 1);
    converted_[row].resize(column + 1);
  }
  const RowText& string = cells()[row][column];
  // The converted text is kept beside its layout because marks and pictures need it to find their
  // characters. Underlines are dropped before the layout is made; appendRowMarks draws them
  // afterwards in the link colour, and otherwise they would show twice.
  if (!layouts_[row][column]) {
    converted_[row][column] = pango_.convert(string, text.width);
    rendered::ui::dropUnderlines(converted_[row][column].attributes.get());
    layouts_[row][column] =
        shareLayout(pango_.newLayout(converted_[row][column], text.width, false));
  }
  PangoLayout* layout = layouts_[row][column].get();
  const platform::PangoRowText& converted = converted_[row][column];

  gtk_snapshot_save(snapshot);
  const graphene_rect_t clip = rendered::ui::grapheneRect(cell);
  // The clip is pushed before the translation because the cell's rectangle is in grid coordinates.
  // After the translation everything is relative to the text's origin, including the marks and
  // picture boxes below.
  gtk_snapshot_push_clip(snapshot, &clip);
  graphene_point_t origin;
  graphene_point_init(&origin, static_cast<float>(text.x), static_cast<float>(text.y));
  gtk_snapshot_translate(snapshot, &origin);
  // Black is only the fallback, for runs whose attributes set no colour.
  const GdkRGBA ink{.red = 0, .green = 0, .blue = 0, .alpha = 1};
  gtk_snapshot_append_layout(snapshot, layout, &ink);

  // Underlines in the theme's link colour over links, symbols and chips as the rows draw them;
  // then the pictures, each box on its line's baseline at its character's place.
  rendered::ui::appendRowMarks(snapshot, GTK_WIDGET(gobj()), pango_, layout, converted,
                               rowMarks(string, colors().link));
  for (const auto& [range, at] : string.spansOf<RowSpan::AttachmentAt>()) {
    const auto* attachment = std::get_if<TableCellMediaAttachment>(&at.attachment);
    // Attachments of other kinds are not drawn by this loop.
    if (attachment == nullptr) continue;
    const graphene_point_t baseline =
        rendered::ui::attachmentBaseline(layout, converted, range.location);
    const Rect& bounds = attachment->fixedBounds;
    // The bounds are measured upwards from the baseline, while the grid's y grows downwards. With
    // the baseline at 30, y = −4 and height 20, the box's top is 30 + 4 − 20 = 14 and its bottom
    // 34, so it hangs 4 below the line.
    const Rect box{.x = baseline.x + bounds.x,
                   .y = baseline.y - bounds.y - bounds.height,
                   .width = bounds.width,
                   .height = bounds.height};
    const graphene_rect_t frame = rendered::ui::grapheneRect(box);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &frame,
                                    static_cast<float>(TableCellMediaAttachmentCell::cornerRadius));
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    // The picture stays null while there is no image, or when the image isn't a texture; the
    // placeholder colour then fills the box.
    const auto* picture = attachment->reference && attachment->reference->image()
                              ? dynamic_cast<const platform::TexturePicture*>(
                                    attachment->reference->image().get())
                              : nullptr;
    const std::optional<Rect> source =
        picture != nullptr
            ? TableCellMediaAttachmentCell::aspectFillSource(
                  {.width = box.width, .height = box.height},
                  picture->naturalSize())
            : std::nullopt;
    if (picture != nullptr && source && source->width > 0 && source->height > 0) {
      // The source part of the image scaled over the box: the rest falls outside the clip.
      const double scaleX = box.width / source->width;
      const double scaleY = box.height / source->height;
      // A 400 × 400 image with a source of 400 × 200 at y = 100, in a 100 × 50 box, is scaled by
      // 0.25: the whole image is laid at 100 × 100, starting 25 above the box, and the clip leaves
      // the middle half.
      const graphene_rect_t whole = rendered::ui::grapheneRect(
          {.x = box.x - source->x * scaleX,
           .y = box.y - source->y * scaleY,
           .width = static_cast<double>(picture->naturalSize().width) * scaleX,
           .height = static_cast<double>(picture->naturalSize().height) * scaleY});
      gtk_snapshot_append_texture(snapshot, picture->gdkTexture(), &whole);
    } else {
      const GdkRGBA placeholder = gdkOf(
          attachment->placeholderColor.withAlpha(TableCellMediaAttachmentCell::placeholderAlpha));
      gtk_snapshot_append_color(snapshot, &placeholder, &frame);
    }
    gtk_snapshot_pop(snapshot);
  }
  // Undone in reverse order: the cell's clip first, then the saved state with its translation, so
  // the next cell starts in grid coordinates again.
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
}

}  // namespace kestrow::rendered::tables::ui
