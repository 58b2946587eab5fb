/*
 * Builds the GTK widgets for text-like items: tasks, bullets, numbers, plain text, footnotes and
 * rules. A row places an optional marker beside a RichOrSimpleText, which shows a node either in a
 * rich row widget or in the lighter SimpleTextView and swaps between them as the node changes.
 * SimpleTextView measures and draws Pango layouts, through a shared memo when it has one, and
 * remembers the sizes it answered so that an edit which keeps them skips the resize. Rows take
 * their accessible label from the words their text shows, so they name themselves again after
 * those words change. A task row also follows its node's completion and cross-fades from the old
 * drawing to the new.
 */
#include "app/rendered/itemviews/ui/TextItemViews.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/themes/ui/DesktopMotion.h"
#include "core/document/ItemNode.h"
#include "platform/base/Easing.h"
#include "platform/base/Log.h"

namespace kestrow::rendered::ui {

namespace {

// GdkRGBA stores floats, so the components are narrowed; alpha is carried along.
GdkRGBA gdk(kf::Rgba color) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(color.alpha)};
}

void setAccessible(Gtk::Widget& widget, GtkAccessibleProperty property, const kf::Text& text) {
  const std::string utf8 = kf::toUtf8(text);
  // The property list is variadic and ends with -1. The UTF-8 string is a named local so that its
  // characters stay valid during the call.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, utf8.c_str(), -1);
}

void pad(Gtk::Widget& widget, double vertical, double leading) {
  // GTK margins are whole pixels, so each value is rounded on its own: a vertical padding of 2.5
  // gives 3 above and 3 below.
  widget.set_margin_top(static_cast<int>(std::lround(vertical)));
  widget.set_margin_bottom(static_cast<int>(std::lround(vertical)));
  widget.set_margin_start(static_cast<int>(std::lround(leading)));
}

// The row's text style with the theme's colours drawn and the size scaled.
ItemTextStyle textStyle(const ItemRowTextStyle& row, const ItemViewEnvironment& environment) {
  // Colour and size stay unset unless the row asks for them, which leaves them to the code that
  // reads the style. At a font size of 15, a scale of 0.8 sets an override of 12, while a scale of
  // 1 sets none.
  ItemTextStyle style{.isStrikethrough = row.strikethrough, .itemType = row.itemType};
  if (row.color) style.foregroundColor = environment.color(*row.color);
  if (row.fontScale != 1) style.fontSizeOverride = environment.fontSize() * row.fontScale;
  return style;
}

void describe(Gtk::Widget& widget, const std::optional<ItemRowAccessibility>& accessibility) {
  // Without accessibility values the widget's label and description are left as they are, not
  // cleared.
  if (!accessibility) return;
  setAccessible(widget, GTK_ACCESSIBLE_PROPERTY_LABEL, accessibility->label);
  if (accessibility->value) {
    setAccessible(widget, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, *accessibility->value);
  }
}

// A rectangle of one colour that fills its width (the rule's lines).
class RuleLine : public Gtk::Widget {
 public:
  explicit RuleLine(kf::Rgba color) : color_(color) {
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);
    // Asks for no width and one pixel of height; the horizontal expansion set above gives the line
    // its length.
    set_size_request(0, 1);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    const GdkRGBA rgba = gdk(color_);
    // Drawn at the allocated width but at a fixed height of 1, so extra height would not thicken
    // the line.
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), 1);
    gtk_snapshot_append_color(snapshot->gobj(), &rgba, &rect);
  }

 private:
  kf::Rgba color_;
};

}  // namespace

// ---- SimpleTextView ----

SimpleTextView::SimpleTextView(SimpleItemText text, const platform::PangoTextMeasurer& pango,
                               SimpleTextLayouts* layouts)
    : Glib::ObjectBase("KestrowSimpleTextView"),
      text_(std::move(text)),
      pango_(pango),
      layouts_(layouts != nullptr && &layouts->measurer() == &pango ? layouts : nullptr) {
  // The memo is taken only when it shapes with this very measurer; with another one the view
  // shapes for itself, because layouts belong to their measurer's context.
  set_hexpand(true);
  set_name("simpleText");
  nameByText();
}

SimpleTextView::~SimpleTextView() = default;

void SimpleTextView::nameByText() {
  if (text_.string) {
    // The label is the plain text of the string. Without a string the property is reset, so that
    // no earlier words remain as the label.
    setAccessible(*this, GTK_ACCESSIBLE_PROPERTY_LABEL, text_.string->text());
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
  }
}

void SimpleTextView::setText(SimpleItemText text) {
  // Pointer equality is tried first, then content, so a string built anew with equal content still
  // counts as unchanged and the view keeps its layout and sizes.
  const bool sameString =
      text.string == text_.string || (text.string && text_.string && *text.string == *text_.string);
  if (sameString && text.font == text_.font && text.lineHeight == text_.lineHeight &&
      text.singleLine == text_.singleLine && text.strikethrough == text_.strikethrough) {
    return;
  }
  text_ = std::move(text);
  // The cached shapes must go before answersHold runs below: it measures the new text through
  // these same caches and would otherwise compare the old text with itself.
  shown_ = {};
  shownWidth_ = -1;
  unwrapped_.reset();
  nameByText();
  // A word typed that keeps the row's height at the widths it was measured at needs drawing
  // only: the toolkit's cached answers, and every parent's built on them, still hold.
  if (!answersHold()) {
    // The recorded answers are dropped because the resize makes GTK measure again, and
    // measure_vfunc records the new ones.
    answeredHeights_.clear();
    answeredWidth_.reset();
    queue_resize();
  }
  queue_draw();
}

bool SimpleTextView::answersHold() const {
  // A width that was never asked for cannot be wrong, so an empty record passes. For wrapping text
  // the natural width is 0 before and after, so its heights decide.
  if (answeredWidth_ && *answeredWidth_ != naturalWidth()) return false;
  return answeredHeights_.holdUnder([this](int forWidth) {
    // A negative width stands for a height asked without a width, mapped to the unwrapped width
    // just as in measure_vfunc; both must agree for the comparison to mean anything.
    return heightForWidth(forWidth < 0 ? SimpleTextLayouts::unwrappedWidth : forWidth);
  });
}

ShapedText SimpleTextView::shape(int width) const {
  const SimpleTextShape shape{
      .string = text_.string, .lineHeight = text_.lineHeight, .singleLine = text_.singleLine};
  // With a memo, shaping is counted there; layoutsShaped_ counts the layouts this view makes for
  // itself.
  if (layouts_ != nullptr) return layouts_->shaped(shape, width);
  ++layoutsShaped_;
  ShapedText shaped{.layout = SimpleTextLayouts::newLayout(pango_, shape, width)};
  pango_layout_get_extents(shaped.layout.get(), nullptr, &shaped.logical);
  return shaped;
}

const ShapedText& SimpleTextView::shapedAt(int width) const {
  // Keeps one shape, the last width asked for. A shape without a layout is asked for again even at
  // the same width, since the memo may have returned extents alone. The reference returned changes
  // with the next call for another width or with setText.
  if (width != shownWidth_ || !shown_.layout) {
    shown_ = shape(width);
    shownWidth_ = width;
  }
  return shown_;
}

const PangoRectangle& SimpleTextView::unwrappedExtent() const {
  // Shaped once per text and kept as extents; setText clears it. Width and height questions both
  // start from this value.
  if (!unwrapped_) unwrapped_ = shape(SimpleTextLayouts::unwrappedWidth).logical;
  return *unwrapped_;
}

int SimpleTextView::lineWidth() const {
  // Rounded up so that the line still fits: 102401 Pango units are just over 100 pixels and give
  // 101.
  return static_cast<int>(std::ceil(unwrappedExtent().width / double(PANGO_SCALE)));
}

// A single line asks for its full width; a wrapping text asks for none and lives with what its row
// allots.
int SimpleTextView::naturalWidth() const { return text_.singleLine ? lineWidth() : 0; }

int SimpleTextView::heightForWidth(int width) const {
  // An absent or empty string takes no height, where a Pango layout of no text would still report
  // a line.
  if (!text_.string || text_.string->length() == 0) return 0;
  // At least as wide as its one line the text does not wrap: the unwrapped height holds, and
  // the search a box makes for a row's narrowest width shapes only the widths that wrap.
  const PangoRectangle& unwrapped = unwrappedExtent();
  // A line of 102400 Pango units is 100 pixels wide: at width 100 the products are equal and it
  // does not wrap, at 99 (101376) it does. The 64-bit product keeps very large widths from
  // overflowing.
  const bool wraps = static_cast<int64_t>(width) * PANGO_SCALE < unwrapped.width;
  const PangoRectangle& logical = wraps ? shapedAt(width).logical : unwrapped;
  return static_cast<int>(std::ceil(logical.height / double(PANGO_SCALE)));
}

Gtk::SizeRequestMode SimpleTextView::get_request_mode_vfunc() const {
  // The height follows from the width, so GTK settles the width first and then asks for the height
  // at it.
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void SimpleTextView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                   int& natural, int& minimumBaseline, int& naturalBaseline) const {
  // -1 tells GTK that the widget has no baseline.
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // Wraps (or ellipsizes) to any width. A wrapping text takes the width its row gives it, so
    // a word typed in asks nothing of the row's width.
    minimum = 0;
    natural = naturalWidth();
    // Remembered for answersHold, which later checks whether a new text would still give this
    // answer.
    answeredWidth_ = natural;
    return;
  }
  minimum = natural = heightForWidth(forSize < 0 ? SimpleTextLayouts::unwrappedWidth : forSize);
  // Recorded under the size as GTK passed it, -1 included, so that the same question can be put to
  // a changed text.
  answeredHeights_.record(forSize, natural);
}

void SimpleTextView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!text_.string || text_.string->length() == 0) return;
  // Drawing reuses the shape from measuring when the allocated width is the one last shaped. A
  // line that fitted was measured from its unwrapped extent and gets its layout here.
  const ShapedText& shaped = shapedAt(get_width());
  if (!shaped.layout) return;
  const GdkRGBA black{0, 0, 0, 1};  // every character carries its own colour
  gtk_snapshot_append_layout(snapshot->gobj(), shaped.layout.get(), &black);
}

// ---- RichOrSimpleText ----

RichOrSimpleText::RichOrSimpleText(const document::ItemNode& node, ItemTextStyle style,
                                   std::shared_ptr<const ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL), environment_(std::move(environment)) {
  // The layout manager is set before the text is added, so the first measurement already goes
  // through the bin.
  holdOneChild();
  set_hexpand(true);
  update(node, style);
}

RichOrSimpleText::RichOrSimpleText(RowItemValues values,
                                   std::shared_ptr<const ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL), environment_(std::move(environment)) {
  // This form has no node: node_ stays empty, and the rich row's line source answers nothing.
  holdOneChild();
  set_hexpand(true);
  showRich(values);
}

void RichOrSimpleText::holdOneChild() {
  // The view holds one text at a time, which answers its width whatever height it is given.
  // A box asked for its width at a height tries its child at many widths first, and a text
  // laid out a few points wide breaks after every letter: each new row was shaped a dozen
  // times. The bin measures the child alone; the child keeps the top of the view at its own
  // height, where the box put it.
  set_layout_manager(Gtk::BinLayout::create());
}

void RichOrSimpleText::update(const document::ItemNode& node, const ItemTextStyle& style) {
  // Every item is made held (`ItemNode::make`): one more hold of it is safe to take and drop.
  node_ = document::ConstItemPtr::share(&node);
  // The choice is made on each update, so an edit that adds or removes whatever needs the rich row
  // swaps the child widget.
  if (needsRichTextRow(node, environment_->text)) {
    showRich(richRowValues(node, style));
  } else {
    showSimple(itemText(node), style);
  }
}

kf::Text RichOrSimpleText::shownWords() const {
  // At most one of the two pointers is set. The rich row answers with its spoken words, the simple
  // one with its characters; before either has a text the answer is empty.
  if (rich_ != nullptr) return rich_->model().shownText().spokenWords();
  if (simple_ != nullptr && simple_->text().string) return simple_->text().string->text();
  return {};
}

void RichOrSimpleText::showRich(const RowItemValues& values) {
  if (simple_ != nullptr) {
    // The box owns its managed child, so removing it can destroy it; the pointer is cleared at
    // once because shownWords and the next update test it.
    remove(*simple_);
    simple_ = nullptr;
  }
  if (rich_ == nullptr) {
    // The widget is made and its signal connected once, then reused by later updates. Connecting
    // on each update would emit wordsRebuilt_ several times for one change.
    rich_ = Gtk::make_managed<RichTextRowWidget>(environment_->live(), *environment_->pango);
    rich_->set_hexpand(true);
    rich_->set_valign(Gtk::Align::START);
    rich_->textRebuilt().connect([this] { wordsRebuilt_.emit(); });
    rich_->setLineSource([this]() -> std::optional<int64_t> {
      // The line number is read when asked for, so it follows edits that move the node. The node
      // is held weakly: once it is gone there is no number, and the view does not keep it alive.
      const document::ConstItemPtr node = node_.lock();
      return node ? std::optional(node->lineNumber()) : std::nullopt;
    });
    append(*rich_);
  }
  // Runs for a new row and a reused one alike; a new row gets its first content here, after its
  // handlers are in place.
  rich_->update(values, environment_->row);
}

void RichOrSimpleText::showSimple(const kf::Text& text, const ItemTextStyle& style) {
  // Mirrors showRich: the other kind of child leaves before this one is added, which keeps the
  // view at one child. No wordsRebuilt_ is emitted here, so rows name themselves after calling
  // update.
  if (rich_ != nullptr) {
    remove(*rich_);
    rich_ = nullptr;
  }
  const ItemViewEnvironment& environment = *environment_;
  SimpleItemText shown = simpleItemText(text, style, environment.text, *environment.cache,
                                        *environment.fonts, *environment.pango);
  // A row typed in keeps its view: a new widget per letter would be unparented, made, named
  // and allocated afresh.
  if (simple_ != nullptr) {
    simple_->setText(std::move(shown));
    return;
  }
  simple_ =
      Gtk::make_managed<SimpleTextView>(std::move(shown), *environment.pango, environment.layouts);
  simple_->set_valign(Gtk::Align::START);
  append(*simple_);
}

// ---- ItemMarker ----

ItemMarker::ItemMarker(Shape shape, double lineHeight)
    : Glib::ObjectBase("KestrowItemMarker"), shape_(shape), lineHeight_(lineHeight) {
  // Stays at the top of the row beside the first line of text, however many lines the text has.
  set_valign(Gtk::Align::START);
  set_name(shape == Shape::bullet ? "bullet" : "checkbox");
  // A drawn mark: the row's label and value say what it shows.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void ItemMarker::setBullet(BulletMarker marker, kf::Rgba color) {
  bullet_ = marker;
  color_ = color;
  // Asks for a redraw without a new measurement; the bullet row sets its marker before adding it,
  // so the first measurement sees the right side length.
  queue_draw();
}

void ItemMarker::setCheckbox(bool checked, double size, kf::Rgba color) {
  // Compared before size_ is overwritten. Completion changes usually alter just the check and
  // colour, and then a redraw is enough.
  const bool resized = size != size_;
  checked_ = checked;
  size_ = size;
  color_ = color;
  if (resized) queue_resize();
  queue_draw();
}

void ItemMarker::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::VERTICAL) {
    // The height is the line height whatever the mark's size, so a mark drawn at the centre lines
    // up with a line of that height. The width is the mark's own, rounded up: 7.2 gives 8.
    minimum = natural = static_cast<int>(std::ceil(lineHeight_));
  } else {
    const double width = shape_ == Shape::bullet ? bullet_.side : size_;
    minimum = natural = static_cast<int>(std::ceil(width));
  }
}

void ItemMarker::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double width = get_width();
  const double height = get_height();
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  // The returned context must be destroyed at the end for the drawing to enter the snapshot. Its
  // bounds are the whole allocation.
  cairo_t* cairo = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
  cairo_set_source_rgba(cairo, color_.red, color_.green, color_.blue, color_.alpha);
  const double cx = width / 2;
  const double cy = height / 2;
  if (shape_ == Shape::bullet) {
    const double side = bullet_.side;
    switch (bullet_.glyph) {
      case BulletGlyph::filledCircle:
        cairo_arc(cairo, cx, cy, side / 2, 0, 2 * std::numbers::pi);
        cairo_fill(cairo);
        break;
      case BulletGlyph::strokedCircle:
        cairo_set_line_width(cairo, 1);
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cairo, 10);
        // The stroke straddles its path, so the radius is cut by half the line width: a side of 6
        // gives radius 2.5, and the outer edge lies at 3.
        cairo_arc(cairo, cx, cy, (side - 1) / 2, 0, 2 * std::numbers::pi);
        cairo_stroke(cairo);
        break;
      case BulletGlyph::filledSquare:
        cairo_rectangle(cairo, cx - side / 2, cy - side / 2, side, side);
        cairo_fill(cairo);
        break;
    }
  } else {
    // "circle" and "checkmark.circle.fill": a ring, or a filled disc with the check cut out.
    const double radius = size_ / 2 - 0.75;
    // For a size of 18 the radius is 8.25. The open ring's stroke is 1.5 wide and ends at 9,
    // exactly the edge of the mark; the check is cut with a stroke of 2. Both strokes stay at
    // least 1 wide at small sizes.
    if (checked_) {
      cairo_arc(cairo, cx, cy, radius, 0, 2 * std::numbers::pi);
      cairo_fill(cairo);
      // CLEAR erases within this cairo node alone, so whatever lies behind the row shows through
      // the check instead of a painted colour.
      cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
      cairo_set_line_width(cairo, std::max(1.0, size_ / 9));
      cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
      // The filling above emptied the path, so the check starts fresh. Its points scale with the
      // radius; y grows downwards, so the middle point is the lowest.
      cairo_move_to(cairo, cx - radius * 0.45, cy + radius * 0.02);
      cairo_line_to(cairo, cx - radius * 0.1, cy + radius * 0.38);
      cairo_line_to(cairo, cx + radius * 0.48, cy - radius * 0.36);
      cairo_stroke(cairo);
    } else {
      cairo_set_line_width(cairo, std::max(1.0, size_ / 12));
      cairo_arc(cairo, cx, cy, radius, 0, 2 * std::numbers::pi);
      cairo_stroke(cairo);
    }
  }
  cairo_destroy(cairo);
}

// ---- rows ----

ItemRowView::ItemRowView(ItemRowKind kind, int64_t indentLevel)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, static_cast<int>(itemRowSpacing)), kind_(kind) {
  // Rows keep their natural height at the top of the space they get. Padding and indent depend on
  // the kind and are fixed here, so another indent level needs a new view.
  set_valign(Gtk::Align::START);
  pad(*this, itemRowVerticalPadding(kind), itemRowIndent(kind, indentLevel));
}

TaskItemView::TaskItemView(document::ConstItemPtr node,
                           std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::task, 0),
      node_(std::move(node)),
      environment_(std::move(environment)),
      checkbox_(ItemMarker::Shape::checkbox, environment_->markerLineHeight()) {
  // Safe to repeat for each row: the style sheet is added once, and the call must come before the
  // classes below can have an effect.
  installItemViewStyles();
  set_name("taskItem");
  add_css_class("kestrow-task");
  append(checkbox_);
  text_ = Gtk::make_managed<RichOrSimpleText>(
      *node_, textStyle(itemRowTextStyle(kind_, node_->isCompleted()), *environment_),
      environment_);
  append(*text_);
  // The rich row can rebuild its words later by itself, and the row's accessible label must then
  // follow.
  text_->wordsRebuilt().connect(sigc::mem_fun(*this, &TaskItemView::name));
  // The first refresh finds no shown completion, so it sets the checkbox and classes without a
  // fade or bounce. It needs text_, because it ends in name.
  refresh();
  followCompletion();
}

void TaskItemView::followCompletion() {
  // The node outlives no view that holds it; the view follows its completion itself so the
  // change can fade and bounce.
  completion_.disconnect();
  // Dropping the former connection first matters after rebind: the old node would otherwise keep
  // refreshing this row. The const_cast serves to reach the signal; the node is not changed.
  completion_ =
      const_cast<document::ItemNode&>(*node_).isCompletedChanged().connect([this] { refresh(); });
}

TaskItemView::~TaskItemView() {
  // The handler captures this view, and the node may live on after it.
  completion_.disconnect();
  // Destroying the widget drops its tick callbacks; only a live one still holds ours.
  if (fadeTick_ != 0 && gobj() != nullptr && GTK_IS_WIDGET(gobj())) remove_tick_callback(fadeTick_);
}

void TaskItemView::startCompletionFade() {
  const int width = get_width();
  const int height = get_height();
  // Nothing visible can fade while the row is unmapped, has no size or animations are off. Any
  // running fade then ends, and the new state shows at once.
  if (!get_mapped() || width <= 0 || height <= 0 || !themes::ui::desktopAnimationsEnabled(*this)) {
    stopCompletionFade();
    return;
  }
  // The children as drawn now (with a running fade's mix), without the row's own opacity,
  // which fades by its stylesheet transition.
  const auto capture = Gtk::Snapshot::create();
  // Must run before the children change, which is why refresh calls this first. Drawing through
  // this class's own override is what includes the mix of a fade still running.
  snapshot_vfunc(capture);
  const graphene_size_t size =
      GRAPHENE_SIZE_INIT(static_cast<float>(width), static_cast<float>(height));
  GdkPaintable* drawn = gtk_snapshot_to_paintable(capture->gobj(), &size);
  if (drawn == nullptr) {
    stopCompletionFade();
    return;
  }
  // The wrapper takes over the reference that gtk_snapshot_to_paintable returned.
  fadingFrom_ = Glib::wrap(drawn);
  // Cleared so that the next frame sets the start time; time spent before that frame does not
  // shorten the fade.
  fadeStart_.reset();
  fadeFraction_ = 0;
  // A fade already running keeps its tick callback, which simply restarts from the new picture; a
  // second callback would be left without an id to remove it by.
  if (fadeTick_ != 0) return;
  fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!fadeStart_) fadeStart_ = now;
    // Frame times are microseconds, hence the factor 1e6; halfway through the fade the fraction is
    // 0.5. It may pass 1 on the last frame, but the old picture is dropped below before that frame
    // is drawn.
    fadeFraction_ = static_cast<double>(now - *fadeStart_) / (completionFadeSeconds * 1e6);
    if (kf::Signpost::isEnabled()) {
      static const kf::Logger log("TaskItemView");
      log.debug("signpost event CompletionFadeFrame {}",
                static_cast<int>(std::lround(std::min(fadeFraction_, 1.0) * 100)));
    }
    queue_draw();
    if (fadeFraction_ < 1) return true;
    fadingFrom_.reset();
    fadeStart_.reset();
    // Returning false removes the callback, so the id is zeroed for stopCompletionFade and the
    // destructor not to remove it again.
    fadeTick_ = 0;
    return false;
  });
}

void TaskItemView::stopCompletionFade() {
  // Leaves the view as if no fade had run: without fadingFrom_, drawing shows the children alone.
  // Calling it with no fade under way costs a redraw.
  if (fadeTick_ != 0) remove_tick_callback(fadeTick_);
  fadeTick_ = 0;
  fadingFrom_.reset();
  fadeStart_.reset();
  queue_draw();
}

void TaskItemView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!fadingFrom_) {
    ItemRowView::snapshot_vfunc(snapshot);
    return;
  }
  // A cross-fade takes two drawings and two pops: what comes before the first pop is the old
  // picture, what comes before the second is the live row. Progress 0 shows the first, 1 the
  // second.
  gtk_snapshot_push_cross_fade(snapshot->gobj(), kf::easeInOut(fadeFraction_));
  fadingFrom_->snapshot(snapshot, fadingFrom_->get_intrinsic_width(),
                        fadingFrom_->get_intrinsic_height());
  gtk_snapshot_pop(snapshot->gobj());
  ItemRowView::snapshot_vfunc(snapshot);
  gtk_snapshot_pop(snapshot->gobj());
}

void TaskItemView::refresh() {
  const bool completed = node_->isCompleted();
  const TaskPresentation presentation = taskPresentation(completed);
  // Compared with what was last shown, not with the node's earlier state, so a signal that repeats
  // the same value starts no animation.
  const bool changed = shownCompletion_ && *shownCompletion_ != completed;
  if (changed) startCompletionFade();
  checkbox_.setCheckbox(completed, environment_->fontSize() * taskCheckboxScale,
                        environment_->color(presentation.symbolColor));
  if (changed) {
    // The text's style depends on completion, so it is rebuilt on a change; on the first refresh
    // the constructor has already made it with the right one.
    text_->update(*node_, textStyle(itemRowTextStyle(kind_, completed), *environment_));
    // Alternating names restart the bounce on every change.
    const bool first = checkbox_.has_css_class("kestrow-bounce-a");
    checkbox_.remove_css_class(first ? "kestrow-bounce-a" : "kestrow-bounce-b");
    checkbox_.add_css_class(first ? "kestrow-bounce-b" : "kestrow-bounce-a");
  }
  shownCompletion_ = completed;
  if (completed) {
    // Switching this class triggers the stylesheet's opacity transition, which runs beside the
    // cross-fade.
    add_css_class("completed");
  } else {
    remove_css_class("completed");
  }
  name();
}

void TaskItemView::name() {
  describe(*this, itemRowAccessibility(kind_, text_->shownWords(), node_->isCompleted(), 0));
}

void TaskItemView::showWords() {
  const bool completed = node_->isCompleted();
  // Updates the words in the style of the current completion and leaves the checkbox, fade and
  // bounce to refresh. The simple text emits no signal, so the row is named explicitly.
  text_->update(*node_, textStyle(itemRowTextStyle(kind_, completed), *environment_));
  name();
}

void TaskItemView::rebind(document::ConstItemPtr node) {
  // With the completion unchanged the checkbox and the row's fade stay as they are; a changed
  // one fades to the new node's.
  const bool changed = node->isCompleted() != node_->isCompleted();
  node_ = std::move(node);
  // Subscribes to the new node even when nothing changed, since later toggles will come from that
  // one.
  followCompletion();
  if (changed) refresh();
}

BulletItemView::BulletItemView(const document::ItemNode& node,
                               std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::bullet, node.indentLevel()),
      environment_(std::move(environment)),
      marker_(ItemMarker::Shape::bullet, environment_->markerLineHeight()) {
  set_name("bulletItem");
  // Glyph and indent both derive from the node's level at construction; showWords changes the text
  // alone.
  marker_.setBullet(bulletMarker(node.indentLevel()),
                    environment_->color(themes::ThemeColorField::tertiary));
  append(marker_);
  text_ = Gtk::make_managed<RichOrSimpleText>(
      node, textStyle(itemRowTextStyle(kind_, false), *environment_), environment_);
  append(*text_);
  text_->wordsRebuilt().connect(sigc::mem_fun(*this, &BulletItemView::name));
  // Signals sent while the text was being built came before the connection, so the first name is
  // set directly.
  name();
}

void BulletItemView::showWords(const document::ItemNode& node) {
  // The row keeps no node, so the caller passes the current one; the style is computed again from
  // the environment.
  text_->update(node, textStyle(itemRowTextStyle(kind_, false), *environment_));
  name();
}

void BulletItemView::name() {
  describe(*this, itemRowAccessibility(kind_, text_->shownWords(), false, 0));
}

NumberedItemView::NumberedItemView(const document::ItemNode& node, int64_t displayNumber,
                                   std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::numbered, node.indentLevel()),
      environment_(std::move(environment)),
      displayNumber_(displayNumber) {
  set_name("numberedItem");
  const kf::Rgba color = environment_->color(themes::ThemeColorField::tertiary);
  number_.set_text(kf::toUtf8(numberMarker(displayNumber)));
  number_.set_valign(Gtk::Align::START);
  number_.set_yalign(0.5);
  // The label is as tall as a marker line and centred in it by yalign, which puts the number level
  // with the first line of text. The width of -1 leaves it to the label's content.
  number_.set_size_request(-1, static_cast<int>(std::ceil(environment_->markerLineHeight())));
  PangoAttrList* attributes = pango_attr_list_new();
  // An absolute size is in Pango units, so a font size of 15 becomes 15360.
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(
                                         std::lround(environment_->fontSize() * PANGO_SCALE))));
  // Tabular figures share one width, so numbers with equally many digits line up from row to row.
  pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum"));
  pango_attr_list_insert(attributes,
                         pango_attr_foreground_new(static_cast<guint16>(color.red * 65535),
                                                   static_cast<guint16>(color.green * 65535),
                                                   static_cast<guint16>(color.blue * 65535)));
  gtk_label_set_attributes(number_.gobj(), attributes);
  // The label holds its own reference to the list, so the one made here is given back.
  pango_attr_list_unref(attributes);
  append(number_);
  text_ = Gtk::make_managed<RichOrSimpleText>(
      node, textStyle(itemRowTextStyle(kind_, false), *environment_), environment_);
  append(*text_);
  text_->wordsRebuilt().connect(sigc::mem_fun(*this, &NumberedItemView::name));
  name();
}

void NumberedItemView::showWords(const document::ItemNode& node) {
  text_->update(node, textStyle(itemRowTextStyle(kind_, false), *environment_));
  name();
}

void NumberedItemView::name() {
  // The displayed number goes into the accessible values, where the other rows pass 0.
  describe(*this, itemRowAccessibility(kind_, text_->shownWords(), false, displayNumber_));
}

PlainTextItemView::PlainTextItemView(const document::ItemNode& node,
                                     std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::plainText, 0), environment_(std::move(environment)) {
  set_name("plainTextItem");
  showWords(node);
}

void PlainTextItemView::showWords(const document::ItemNode& node) {
  // An empty item drops its text widget and hides the row, so it takes no room. The pointer is
  // cleared so that later words build a new text.
  if (itemText(node).empty()) {
    if (text_ != nullptr) remove(*text_);
    text_ = nullptr;
    set_visible(false);
    return;
  }
  const ItemTextStyle style = textStyle(itemRowTextStyle(kind_, false), *environment_);
  if (text_ == nullptr) {
    text_ = Gtk::make_managed<RichOrSimpleText>(node, style, environment_);
    append(*text_);
  } else {
    text_->update(node, style);
  }
  // Undoes the hiding from an earlier empty state; the text is in place before the row shows.
  set_visible(true);
}

FootnoteDefinitionItemView::FootnoteDefinitionItemView(
    const document::ItemNode& node, std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::footnoteDefinition, 0) {
  set_name("footnoteDefinitionItem");
  // An empty definition stays a hidden row without a child. The text is not kept in a member, so
  // this view has no way to show new words later.
  if (itemText(node).empty()) {
    set_visible(false);
    return;
  }
  append(*Gtk::make_managed<RichOrSimpleText>(
      node, textStyle(itemRowTextStyle(kind_, false), *environment), environment));
}

FootnoteBlockLine::FootnoteBlockLine(const document::ItemNode& node,
                                     std::optional<kf::Text> textOverride,
                                     std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::footnoteBlockLine, 0) {
  set_name("footnoteBlockLine");
  const FootnoteLineText line = footnoteLineText(node, textOverride);
  if (line.text.empty()) {
    set_visible(false);
    return;
  }
  const ItemTextStyle style = textStyle(itemRowTextStyle(kind_, false), *environment);
  // Starts from the node's own values, then swaps in the line's text. Segments are cleared when
  // the line says they do not go with it, as they could describe other characters than those
  // shown.
  RowItemValues values = richRowValues(node, style);
  values.text = line.text;
  if (!line.withSegments) values.segments.clear();
  // Made from values, so it shows as a rich row without asking needsRichTextRow and without a node
  // behind it.
  append(*Gtk::make_managed<RichOrSimpleText>(std::move(values), environment));
}

HorizontalRuleView::HorizontalRuleView(const kf::Text& label,
                                       std::shared_ptr<const ItemViewEnvironment> environment)
    : ItemRowView(ItemRowKind::horizontalRule, 0) {
  set_name("horizontalRule");
  // The base class aligned the row to the top; a bare divider fills the height instead, so that it
  // can sit in the middle. The labelled form returns to the top below.
  set_valign(Gtk::Align::FILL);
  if (label.empty()) {
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_hexpand(true);
    divider->set_valign(Gtk::Align::CENTER);
    append(*divider);
    return;
  }
  kf::Rgba faint = environment->color(themes::ThemeColorField::tertiary);
  // Copied before the alpha is reduced: the label uses the plain colour, while the lines drop to
  // 0.3 of its alpha.
  const kf::Rgba labelColor = faint;
  faint.alpha *= 0.3;
  set_valign(Gtk::Align::START);
  // Two equal expanding lines, one on either side, share the leftover width and so centre the
  // label.
  append(*Gtk::make_managed<RuleLine>(faint));
  auto* text = Gtk::make_managed<Gtk::Label>(kf::toUtf8(label));
  text->set_name("ruleLabel");
  // The label keeps its width; the lines give way.
  text->set_hexpand(false);
  text->set_wrap(false);
  text->add_css_class("caption");
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_MEDIUM));
  pango_attr_list_insert(attributes,
                         pango_attr_foreground_new(static_cast<guint16>(labelColor.red * 65535),
                                                   static_cast<guint16>(labelColor.green * 65535),
                                                   static_cast<guint16>(labelColor.blue * 65535)));
  gtk_label_set_attributes(text->gobj(), attributes);
  pango_attr_list_unref(attributes);
  append(*text);
  append(*Gtk::make_managed<RuleLine>(faint));
}

void installItemViewStyles() {
  static bool installed = false;
  auto display = Gdk::Display::get_default();
  // Without a display nothing is marked as installed, so a later call tries again. After one
  // success further calls return here.
  if (installed || !display) return;
  installed = true;
  // GTK drops transitions and animations itself when gtk-enable-animations is off.
  const std::string opacity = std::to_string(completedTaskOpacity);
  // The two bounce animations are identical apart from their names: CSS restarts an animation when
  // its name changes, which is what the class swap in refresh relies on.
  const std::string css =
      ".kestrow-task { opacity: 1; transition: opacity 200ms ease-in-out; }\n"
      ".kestrow-task.completed { opacity: " +
      opacity +
      "; }\n"
      "@keyframes kestrow-bounce-a { 0% { transform: scale(1); } 40% { transform: scale(1.25); }"
      " 100% { transform: scale(1); } }\n"
      "@keyframes kestrow-bounce-b { 0% { transform: scale(1); } 40% { transform: scale(1.25); }"
      " 100% { transform: scale(1); } }\n"
      ".kestrow-bounce-a { animation: kestrow-bounce-a 300ms ease-out 1; }\n"
      ".kestrow-bounce-b { animation: kestrow-bounce-b 300ms ease-out 1; }\n";
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The factories return managed widgets: the container that takes one owns it, and the caller does
// not delete it.
Gtk::Widget* makeTaskItemView(document::ConstItemPtr node,
                              std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<TaskItemView>(std::move(node), std::move(environment));
}

Gtk::Widget* makeBulletItemView(const document::ItemNode& node,
                                std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<BulletItemView>(node, std::move(environment));
}

Gtk::Widget* makeNumberedItemView(const document::ItemNode& node, int64_t displayNumber,
                                  std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<NumberedItemView>(node, displayNumber, std::move(environment));
}

Gtk::Widget* makePlainTextItemView(const document::ItemNode& node,
                                   std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<PlainTextItemView>(node, std::move(environment));
}

Gtk::Widget* makeFootnoteDefinitionItemView(
    const document::ItemNode& node, std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<FootnoteDefinitionItemView>(node, std::move(environment));
}

Gtk::Widget* makeHorizontalRuleView(const kf::Text& label,
                                    std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<HorizontalRuleView>(label, std::move(environment));
}

std::optional<kf::Text> simpleTextShown(Gtk::Widget& widget) {
  // Other widget types and a view without a string give nothing, whereas an empty string gives an
  // empty text, so callers can tell the two apart.
  auto* view = dynamic_cast<SimpleTextView*>(&widget);
  if (view == nullptr || !view->text().string) return std::nullopt;
  return view->text().string->text();
}

}  // namespace kestrow::rendered::ui
