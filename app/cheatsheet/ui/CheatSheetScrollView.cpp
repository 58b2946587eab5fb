/*
 * Builds the sheet from one snapshot of its inputs and replaces the whole column when an input
 * changes. Changes pass through scheduleRebuild, which folds a burst into one idle call of
 * rebuild; that takes a new view, builds a column and refills the frame and row lists, which point
 * into the current column. scrollTo finds a frame there and hands an offset to glide, which moves
 * the vertical adjustment frame by frame. focusMoved sets the same adjustment in one step and ends
 * a running glide first.
 */
#include "app/cheatsheet/ui/CheatSheetScrollView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "app/cheatsheet/CheatSheetInputs.h"
#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/CheatSheetTappableRow.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "app/commands/ui/ReorderableRow.h"
#include "app/commands/ui/ScrollViewConfigurator.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/themes/SharedStyle.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet::ui {

namespace {

// The fonts and measurer the table of contents sizes its name column with: the ones the
// rendered rows measure with.
double measuredNameColumnWidth(const CheatSheetView& view) {
  // Created on the first call and kept until the program ends, so a rebuild does not construct
  // them again.
  static const platform::FontconfigFontCatalog fonts;
  static const platform::PangoTextMeasurer measurer;
  return view.nameColumnWidth(fonts, measurer);
}

// A titled frame of the sheet: the settings screens' section block, 16 points below what comes
// before it, holding a column for its content.
struct Frame {
  settings::ui::SettingsSection* section;
  Gtk::Box* column;
};

// Both returned pointers are to managed widgets. The column already belongs to the section, while
// the section has no parent until the caller appends it.
Frame makeFrame(const kf::Text& title, const themes::Theme& theme, double spacing) {
  auto* section = Gtk::make_managed<settings::ui::SettingsSection>(kf::toUtf8(title), std::nullopt,
                                                                   std::nullopt, theme);
  section->set_margin_top(pixels(sectionTopPadding));
  section->set_hexpand(true);
  const std::string name = kf::toUtf8(title);
  // The -1 ends the variable argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(section->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(spacing));
  column->set_hexpand(true);
  section->content().append(*column);
  return {.section = section, .column = column};
}

}  // namespace

CheatSheetScrollView::CheatSheetScrollView(CheatSheetInputs& inputs,
                                           std::function<markup::PrefixMapping()> liveMapping,
                                           themes::Theme theme, SectionContentBuilders sections)
    : Glib::ObjectBase("KestrowCheatSheet"),
      inputs_(inputs),
      liveMapping_(std::move(liveMapping)),
      theme_(std::move(theme)),
      sections_(std::move(sections)),
      viewport_(Glib::RefPtr<Gtk::Adjustment>(), Glib::RefPtr<Gtk::Adjustment>()) {
  set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  // The viewport's own scrolling to the focus waits for a focused window; the sheet follows the
  // window's focus widget itself (`focusMoved`).
  viewport_.set_scroll_to_focus(false);
  // A viewport is scrollable itself, so the scrolled window adds none of its own and shares its
  // adjustments with this one. That is why get_vadjustment can drive the scrolling everywhere
  // below.
  set_child(viewport_);
  const std::string name = kf::toUtf8(kf::tr("Cheat Sheet", "Cheat sheet title"));
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  scroller_ = std::make_unique<commands::ui::ScrollViewConfigurator>(GTK_WIDGET(viewport_.gobj()),
                                                                     drawn(theme_.scrollbarKnob));
  inputsChanged_ = inputs_.changed.connect([this] { scheduleRebuild(); });
  // The focus is followed through the window, which the sheet has only once it is placed in one,
  // so the watch starts on map and ends on unmap.
  signal_map().connect(sigc::mem_fun(*this, &CheatSheetScrollView::watchFocus));
  signal_unmap().connect([this] { focusWatch_.disconnect(); });
  // Called directly rather than queued, so the view, the title and the frames exist when the
  // constructor returns.
  rebuild();
}

// A queued idle callback may outlive the sheet. It holds its own share of alive_, reads false
// there and never touches the freed object. The two connections are cut by hand because a
// sigc::connection does not disconnect when it is destroyed.
CheatSheetScrollView::~CheatSheetScrollView() {
  *alive_ = false;
  inputsChanged_.disconnect();
  focusWatch_.disconnect();
  // Destroying the widget drops its tick callbacks; only a live one still holds ours.
  if (glideTick_ != 0 && gobj() != nullptr && GTK_IS_WIDGET(gobj())) {
    remove_tick_callback(glideTick_);
  }
  // The configurator was given the viewport's widget, so it goes while the viewport still exists.
  scroller_.reset();
}

// An equal theme costs no rebuild. Otherwise the knob changes colour now, while the column keeps
// its old colours until the queued build has run.
void CheatSheetScrollView::setTheme(themes::Theme theme) {
  if (theme == theme_) return;
  theme_ = std::move(theme);
  scroller_->setKnobColor(drawn(theme_.scrollbarKnob));
  scheduleRebuild();
}

// With three changes in one turn of the main loop, the first sets the flag and queues the
// callback, and the other two return here. A direct call of rebuild clears the flag, so a callback
// still waiting then does nothing.
void CheatSheetScrollView::scheduleRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  Glib::signal_idle().connect_once([this, alive = alive_] {
    if (*alive && rebuildQueued_) rebuild();
  });
}

void CheatSheetScrollView::rebuild() {
  rebuildQueued_ = false;
  const markup::PrefixMapping live =
      liveMapping_ ? liveMapping_() : markup::PrefixMapping::defaultMapping();
  view_ = inputs_.snapshot(live, theme_);
  // Has to be in place before buildColumn, which takes the sections and the table of contents from
  // this view.
  view_.sectionsWithContent = kindsWithContent(sections_);
  // The new column takes the old one's place at the same offset; the viewport keeps the value
  // through the next layout, clamped to the new height.
  const double offset = get_vadjustment()->get_value();
  // A keyboard user on a row of the old column stays on the same row of the new one.
  const auto focused = std::find_if(rows_.begin(), rows_.end(),
                                    [](CheatSheetTappableRow* row) { return row->has_focus(); });
  const std::optional<size_t> focusedRow =
      focused == rows_.end() ? std::nullopt
                             : std::optional<size_t>(static_cast<size_t>(focused - rows_.begin()));
  // Swapping the column can take the focus from the old row, and grab_focus below gives it to a
  // new one. While the flag is set focusMoved ignores both, so the restored offset stands.
  isRebuilding_ = true;
  // Both hold plain pointers into the old column, which goes when the viewport gets its new child.
  // They must be empty before buildColumn runs: emplace keeps an existing entry, so a section
  // would otherwise stay tied to its old frame.
  frames_.clear();
  rows_.clear();
  viewport_.set_child(*buildColumn());
  get_vadjustment()->set_value(offset);
  // The new list may be shorter. If row index 5 had the focus and only 4 rows remain, no row takes
  // it.
  if (focusedRow && *focusedRow < rows_.size()) (void)rows_[*focusedRow]->grab_focus();
  isRebuilding_ = false;
  ++buildCount_;
  // The background is painted by this widget itself, so a new theme needs a redraw even where the
  // layout stays the same.
  queue_draw();
}

Gtk::Box* CheatSheetScrollView::buildColumn() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(sheetSpacing));
  column->set_margin_start(pixels(sheetSideInset));
  column->set_margin_end(pixels(sheetSideInset));
  column->set_margin_top(pixels(sheetTopInset));
  column->set_margin_bottom(pixels(sheetBottomInset));
  column->set_hexpand(true);

  const double fontSize = sheetFontSize(view_.renderedFontSize);
  title_ = makeLabel(view_.sheetTitle(), systemLook(sheetTitleSize(fontSize),
                                                    static_cast<double>(themes::FontWeight::bold),
                                                    drawn(theme_.renderedText)));
  title_->set_xalign(0.5);
  title_->set_halign(Gtk::Align::FILL);
  title_->set_justify(Gtk::Justification::CENTER);
  title_->set_hexpand(true);
  column->append(*title_);

  column->append(*buildTableOfContents(measuredNameColumnWidth(view_)));

  for (const SheetSection& section : view_.sections()) {
    if (!section.isShown) continue;
    const auto builder = sections_.find(section.anchor.kind());
    // A section with no builder, or with an empty function, gets no frame and no entry in frames_,
    // so scrollTo does nothing for it.
    if (builder == sections_.end() || !builder->second) continue;
    Frame frame = makeFrame(section.title, theme_, sectionSpacing);
    builder->second(*frame.column, view_, section.anchor);
    column->append(*frame.section);
    frames_.emplace(section.anchor, frame.section);
  }
  return column;
}

// Both groups of rows get the same name column width, so the names take equal room under either
// heading.
Gtk::Widget* CheatSheetScrollView::buildTableOfContents(double nameColumnWidth) {
  const TableOfContents contents = view_.tableOfContents();
  Frame frame = makeFrame(contents.title, theme_, tableOfContentsSpacing);
  TextLook secondary = contentLook(view_);
  secondary.color = drawn(theme_.secondary);

  Gtk::Label* introduction = makeLabel(contents.introduction, secondary);
  introduction->set_margin_bottom(pixels(introductionBottomPadding));
  frame.column->append(*introduction);
  for (const TableOfContentsRow& row : contents.rows) {
    frame.column->append(*buildRow(row, nameColumnWidth));
  }
  // The feature rows depend on the header: without one they are left out as well.
  if (contents.featuresHeader) {
    Gtk::Label* header = makeLabel(*contents.featuresHeader, secondary);
    header->set_margin_top(pixels(featuresHeaderTopPadding));
    header->set_margin_bottom(pixels(featuresHeaderBottomPadding));
    frame.column->append(*header);
    for (const TableOfContentsRow& row : contents.featureRows) {
      frame.column->append(*buildRow(row, nameColumnWidth));
    }
  }
  return frame.section;
}

// Only rows with a target enter rows_, so the index that rebuild uses to restore the focus counts
// clickable rows, not all rows.
Gtk::Widget* CheatSheetScrollView::buildRow(const TableOfContentsRow& row, double nameColumnWidth) {
  Gtk::Box* content = tableOfContentsRowContent(view_, row, nameColumnWidth);
  if (row.target) {
    auto* tappable = Gtk::make_managed<CheatSheetTappableRow>(
        *row.target, [this](const SectionAnchor& anchor) { scrollTo(anchor); }, *content, row.name);
    rows_.push_back(tappable);
    return tappable;
  }
  // A plain row takes no clicks: its content alone, without the padding of a clickable one.
  const std::string name = kf::toUtf8(row.name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(content->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  return content;
}

Gtk::Widget* CheatSheetScrollView::sectionFrame(const SectionAnchor& anchor) const {
  const auto found = frames_.find(anchor);
  return found == frames_.end() ? nullptr : found->second;
}

void CheatSheetScrollView::scrollTo(const SectionAnchor& anchor) {
  Gtk::Widget* frame = sectionFrame(anchor);
  Gtk::Widget* column = viewport_.get_child();
  if (frame == nullptr || column == nullptr) return;
  graphene_point_t top;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  // Without a transform between the two widgets there is no position to go to, and the sheet stays
  // where it is.
  if (!gtk_widget_compute_point(frame->gobj(), column->gobj(), &origin, &top)) return;
  // The frame's padding above it belongs to it.
  const double sectionTop = top.y - frame->get_margin_top();
  const Glib::RefPtr<Gtk::Adjustment> adjustment = get_vadjustment();
  glide(anchorScrollTarget(sectionTop, adjustment->get_upper(), adjustment->get_page_size()));
}

// The old connection is dropped first, so mapping the sheet in another window does not leave it
// following the previous one. A root that is not a Gtk::Window is not followed.
void CheatSheetScrollView::watchFocus() {
  focusWatch_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_root());
  if (window == nullptr) return;
  focusWatch_ = window->property_focus_widget().signal_changed().connect(
      sigc::mem_fun(*this, &CheatSheetScrollView::focusMoved));
}

// A control of the sheet that takes the keyboard focus (a table-of-contents row, the key
// reference's link far down) is scrolled into view, or the focus would sit where nobody sees it.
// Clicks give the rows no focus, so a click never scrolls the sheet by itself.
void CheatSheetScrollView::focusMoved() {
  if (isRebuilding_) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  Gtk::Widget* column = viewport_.get_child();
  // Focus that moves to a control outside the column leaves the scroll position alone.
  if (focus == nullptr || column == nullptr || !gtk_widget_is_ancestor(focus, column->gobj())) {
    return;
  }
  // Against the viewport, whose top is the scroll offset: the column's own origin lies inside
  // its margins.
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(focus, GTK_WIDGET(viewport_.gobj()), &bounds)) return;
  const Glib::RefPtr<Gtk::Adjustment> adjustment = get_vadjustment();
  // The bounds are relative to the visible top, so adding the offset gives a position in the
  // scrolled content. At offset 300, a control 40 above the visible top has y = -40 and lies at
  // 260.
  const double target =
      revealScrollTarget(adjustment->get_value() + bounds.origin.y, bounds.size.height,
                         adjustment->get_value(), adjustment->get_page_size());
  if (target == adjustment->get_value()) return;
  // A running glide would overwrite the new value on its next frame, so its callback is removed
  // and the id cleared, which lets a later glide add a new one.
  if (glideTick_ != 0) {
    remove_tick_callback(glideTick_);
    glideTick_ = 0;
  }
  adjustment->set_value(target);
}

// A call during a glide reuses the installed callback: it starts again from the offset reached so
// far and heads for the new target, with the clock reset. One callback at most is installed.
void CheatSheetScrollView::glide(double target) {
  glideFrom_ = get_vadjustment()->get_value();
  glideTo_ = target;
  glideStart_ = -1;
  if (glideTick_ != 0) return;
  glideTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const int64_t now = clock->get_frame_time();
    // The clock starts at the first frame drawn, not at the call, so a delay before that frame
    // does not shorten the movement.
    if (glideStart_ < 0) glideStart_ = now;
    // Frame time is in microseconds and the duration in seconds. With 0.25 seconds, 125,000
    // microseconds after the start gives 125000 / 250000 = 0.5.
    const double progress = static_cast<double>(now - glideStart_) / (anchorScrollDuration * 1e6);
    get_vadjustment()->set_value(
        commands::ui::ReorderableRow::easedOffset(glideFrom_, glideTo_, progress));
    if (progress < 1) return true;
    // Returning false removes the callback, so the id is cleared with it; a stale one would make
    // isGliding report a glide and keep glide from installing a new callback.
    glideTick_ = 0;
    return false;
  });
}

void CheatSheetScrollView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // Filled before the base class draws, so the column and the scroller lie over the background.
  fillRect(snapshot->gobj(), 0, 0, get_width(), get_height(), drawn(theme_.renderedBackground));
  Gtk::ScrolledWindow::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::cheatsheet::ui
