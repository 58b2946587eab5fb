/*
 * Shows a row's text as one Pango layout and answers pointer, tool tip, size and draw requests for
 * it. The model owns the text and its version; `layout()` builds the Pango layout on demand for
 * the current version and width, and hit testing and drawing share it, so they agree on where a
 * glyph lies. Row offsets count UTF-16 units while Pango counts bytes, and the converted text
 * translates between the two. New text comes through `update` or the model's change signal;
 * `textChanged` drops what belonged to the old text, then `stringChanged` chooses between a redraw
 * and a resize.
 */
#include "app/rendered/rows/ui/RichTextRowWidget.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/tooltip.h>
#include <pango/pango.h>

#include "app/rendered/rows/ui/GrapheneRect.h"
#include "app/rendered/rows/ui/MediaCaptionDrawing.h"
#include "app/rendered/rows/ui/RowMarksDrawing.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"

namespace kestrow::rendered::ui {

namespace {

constexpr double fadeSeconds = findReplaceFadeSeconds;

// A negative `alpha` keeps the colour's own; zero or more replaces it.
GdkRGBA rgba(kf::Rgba color, double alpha = -1) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(alpha < 0 ? color.alpha : alpha)};
}

// The smallest rectangle around all the given ones, or an empty one for none. Boxes at x 10 with
// width 20 and at x 50 with width 5 give left 10 and width 45.
Rect unite(const std::vector<Rect>& rects) {
  if (rects.empty()) return {};
  double left = rects.front().x;
  double top = rects.front().y;
  double right = left + rects.front().width;
  double bottom = top + rects.front().height;
  for (const Rect& rect : rects) {
    left = std::min(left, rect.x);
    top = std::min(top, rect.y);
    right = std::max(right, rect.x + rect.width);
    bottom = std::max(bottom, rect.y + rect.height);
  }
  return {left, top, right - left, bottom - top};
}

// Pango measures in 1/1024 of a point, so 2048 becomes 2.
double units(int pango) { return pango / static_cast<double>(PANGO_SCALE); }

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, LayoutDeleter>;

}  // namespace

// The converted text stays beside its layout because byte indices from one only make sense with
// the other. Width and version say what the pair was built for.
struct RichTextRowWidget::Layout {
  platform::PangoRowText converted;
  LayoutPointer layout;
  int width = 0;
  int64_t version = -1;
};

RichTextRowWidget::RichTextRowWidget(RowLiveServices services,
                                     const platform::PangoTextMeasurer& pango)
    : Glib::ObjectBase("KestrowRichTextRow"), model_(std::move(services)), pango_(pango) {
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The gesture is captured as a raw pointer: a counted reference inside its own handler would
  // form a cycle and keep it alive.
  click->signal_pressed().connect([this, gesture = click.get()](int, double x, double y) {
    // Claimed only over a live element: every other click belongs to the enclosing item.
    const bool taken = handleClick(x, y, gesture->get_current_event_state());
    gesture->set_state(taken ? Gtk::EventSequenceState::CLAIMED : Gtk::EventSequenceState::DENIED);
  });
  add_controller(click);
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([this](double x, double y) { handleMotion(x, y); });
  motion->signal_motion().connect([this](double x, double y) { handleMotion(x, y); });
  motion->signal_leave().connect([this] { handleLeave(); });
  add_controller(motion);
  set_has_tooltip(true);
  signal_query_tooltip().connect(
      [this](int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        const std::optional<ShownToolTip> tip = toolTipAt(x, y);
        if (!tip) return false;
        tooltip->set_text(tip->text);
        tooltip->set_tip_area(Gdk::Rectangle(static_cast<int>(std::floor(tip->area.x)),
                                             static_cast<int>(std::floor(tip->area.y)),
                                             static_cast<int>(std::ceil(tip->area.width)),
                                             static_cast<int>(std::ceil(tip->area.height))));
        return true;
      },
      false);
  // A tick or a loaded picture built the string again: its height may differ too.
  modelConnection_ = model_.changed().connect([this] {
    // The order counts: the old layout, caption and flashes go first, then the size is settled,
    // and listeners hear of it last, when the row is consistent again.
    textChanged();
    stringChanged();
    textRebuilt_.emit();
  });
  flashConnection_ = flashes_.changed().connect([this] { queue_draw(); });
}

RichTextRowWidget::~RichTextRowWidget() {
  modelConnection_.disconnect();
  flashConnection_.disconnect();
  // A widget the toolkit destroyed first has no object left, and its ticks went with it.
  if (fadeTick_ != 0 && gobj() != nullptr) remove_tick_callback(fadeTick_);
}

void RichTextRowWidget::update(const RowItemValues& item, const RowEnvironment& environment) {
  // Both are read before the model changes. A new version drops what was built from the shown
  // text; a new string raises the question of whether the heights still hold.
  const int64_t before = model_.shownVersion();
  const auto stringBefore = model_.string();
  model_.update(item, environment);
  if (model_.takeFadeRequest()) startFade();
  if (model_.shownVersion() != before) textChanged();
  if (model_.string() != stringBefore) stringChanged();
}

// Tests the heights recorded by `measure_vfunc` against the new text. A timer going from 0:09 to
// 0:10 on its one line keeps its height and is only redrawn; text that wraps onto a further line
// asks for a resize.
void RichTextRowWidget::stringChanged() {
  // Every height the toolkit keeps for the row still right: nothing above it measures anything
  // else of it, so the new text only needs drawing (the shown text's layout is made again).
  if (!parentReadsText_ && answered_.holdUnder([this](int width) { return heightFor(width); })) {
    queue_draw();
    return;
  }
  // The resize will have the row measured anew, so answers given for the old string must not be
  // tested again later.
  answered_.clear();
  queue_resize();
}

void RichTextRowWidget::setBlockMode(bool isBlock) { isBlock_ = isBlock; }

// The caption and the flashes hold ranges into the old text, which may point elsewhere or past the
// end in the new one, so they cannot outlive it.
void RichTextRowWidget::textChanged() {
  caption_.reset();
  flashes_.clear();
  invalidateLayout();
  nameByText();
  queue_draw();
}

void RichTextRowWidget::nameByText() {
  nameByShownWords(*this, model_.shownText().spokenWords(), spokenName_);
}

void RichTextRowWidget::invalidateLayout() { layout_.reset(); }

// The returned reference lasts only until the layout is built again or dropped, so callers use it
// within one call and do not store it.
RichTextRowWidget::Layout& RichTextRowWidget::layout() {
  // Before the first allocation the width is 0; the layout still gets at least one point.
  const int width = std::max(allocatedWidth_, 1);
  if (!layout_ || layout_->width != width || layout_->version != model_.shownVersion()) {
    auto fresh = std::make_unique<Layout>();
    fresh->converted = pango_.convert(model_.shownText(), width);
    // `appendRowMarks` draws the underlines itself, so Pango's would show up as a second line.
    // They have to go before the layout is made from these attributes.
    dropUnderlines(fresh->converted.attributes.get());
    fresh->layout.reset(pango_.newLayout(fresh->converted, width, model_.singleLine()));
    fresh->width = width;
    fresh->version = model_.shownVersion();
    layout_ = std::move(fresh);
  }
  return *layout_;
}

// Answers in two grades: `nearestIndex` is the character Pango finds closest, even for a point
// beside the text, while `glyphIndex` is set only when the point lies in that character's own box.
RowPointer RichTextRowWidget::pointerAt(double x, double y) {
  if (model_.shownText().length() == 0) return {};
  Layout& current = layout();
  int index = 0;
  int trailing = 0;
  const bool inside =
      pango_layout_xy_to_index(current.layout.get(), static_cast<int>(x * PANGO_SCALE),
                               static_cast<int>(y * PANGO_SCALE), &index, &trailing);
  const int64_t offset = current.converted.utf16Offset(static_cast<unsigned>(index));
  RowPointer pointer;
  // Pango may answer with the end of the text, where there is no character: with length 5, offset
  // 5 leaves the pointer empty.
  if (offset < model_.shownText().length()) pointer.nearestIndex = offset;
  if (!inside || !pointer.nearestIndex) return pointer;
  PangoRectangle box{};
  pango_layout_index_to_pos(current.layout.get(), index, &box);
  // Pango gives right-to-left glyphs a negative width: x 30 with width -8 is the box from 22 to
  // 30.
  const double left = units(std::min(box.x, box.x + box.width));
  const double right = units(std::max(box.x, box.x + box.width));
  const double top = units(box.y);
  const double bottom = units(box.y + box.height);
  // The right and bottom edges are left out, so a point on the border of two neighbours belongs to
  // one glyph only.
  if (x >= left && x < right && y >= top && y < bottom) pointer.glyphIndex = offset;
  return pointer;
}

std::optional<Rect> RichTextRowWidget::characterBox(int64_t offset) {
  // An offset equal to the length is refused too, as no character stands there.
  if (offset < 0 || offset >= model_.shownText().length()) return std::nullopt;
  Layout& current = layout();
  PangoRectangle box{};
  pango_layout_index_to_pos(current.layout.get(),
                            static_cast<int>(current.converted.byteOffset(offset)), &box);
  return Rect{units(std::min(box.x, box.x + box.width)), units(box.y), units(std::abs(box.width)),
              units(box.height)};
}

// A range that wraps can give several rectangles. Its end must lie within the shown text;
// `snapshot_vfunc` checks this for flashes before it calls.
std::vector<Rect> RichTextRowWidget::rangeRects(kf::Range range) {
  if (range.length <= 0) return {};
  Layout& current = layout();
  return platform::layoutRangeRects(
      current.layout.get(), static_cast<int>(current.converted.byteOffset(range.location)),
      static_cast<int>(current.converted.byteOffset(range.location + range.length)));
}

// Resolves the point to a live element, turns that into an action and performs it. The result
// decides whether the gesture is claimed, so false must mean that nothing was done.
bool RichTextRowWidget::handleClick(double x, double y, Gdk::ModifierType modifiers) {
  const std::optional<RowHit> hit = rowHitAt(model_.shownText(), pointerAt(x, y), isBlock_);
  if (!hit) return false;
  // Tests the Ctrl bit alone, so Ctrl held together with Shift or a locked key still counts.
  const bool command =
      (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
  const RowAction action = rowClickAction(*hit, command, model_.shownText(),
                                          model_.mediaCopyFormat(), model_.mediaImageCopyFormat());
  // The action reaches back into the row in two ways: a timer reset goes to the model, and a copy
  // flash goes into `flashes_`, whose signal asks for the redraw.
  performRowAction(action, {.onResetTimer =
                                [this](const editor::NoteSessionState::TimerKey& key) {
                                  model_.resetTimer(key);
                                },
                            .openingScope = model_.openingScope(),
                            .flashes = &flashes_});
  return true;
}

void RichTextRowWidget::handleMotion(double x, double y) {
  const RowPointer pointer = pointerAt(x, y);
  const std::optional<RowHit> hit = rowHitAt(model_.shownText(), pointer, isBlock_);
  if (showsPointingHand(hit)) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");
  } else {
    // A null cursor makes the widget take its parent's again.
    gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
  }
  std::optional<MediaCaption> caption = mediaCaptionAt(model_.shownText(), pointer.glyphIndex);
  // Motion events come in quick succession; comparing first limits redraws to moves that really
  // change the caption.
  if (caption != caption_) {
    caption_ = std::move(caption);
    queue_draw();
  }
}

std::optional<RichTextRowWidget::ShownToolTip> RichTextRowWidget::toolTipAt(double x, double y) {
  const RowPointer pointer = pointerAt(x, y);
  const std::optional<RowToolTip> tip = rowToolTipAt(model_.shownText(), pointer.glyphIndex);
  if (!tip) return std::nullopt;
  // The area is the glyph alone: moving to another glyph asks again, and the tip goes off the span.
  const std::optional<Rect> box = characterBox(*pointer.glyphIndex);
  if (!box) return std::nullopt;
  return ShownToolTip{.text = kf::toUtf8(tip->text), .area = *box};
}

void RichTextRowWidget::handleLeave() {
  gtk_widget_set_cursor(GTK_WIDGET(gobj()), nullptr);
  if (caption_) {
    caption_.reset();
    queue_draw();
  }
}

// A request during a running fade starts the clock again but keeps the one tick callback, so
// callbacks never pile up.
void RichTextRowWidget::startFade() {
  fadeStart_ = g_get_monotonic_time();
  if (fadeTick_ != 0) return;
  fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    queue_draw();
    // The redraw is queued before this test, so the last frame is drawn at full opacity. Returning
    // false removes the callback, and the id is zeroed with it, or the destructor would try to
    // remove it a second time.
    if (fadeOpacity() < 1) return true;
    fadeStart_.reset();
    fadeTick_ = 0;
    return false;
  });
  queue_draw();
}

double RichTextRowWidget::unwrappedWidth() const {
  // Nothing sets this back: after the first read by a parent, each new string asks for a resize
  // even when the height stays the same.
  parentReadsText_ = true;
  return lineWidth();
}

double RichTextRowWidget::lineWidth() const {
  const int64_t version = model_.shownVersion();
  // Measuring the widest line means laying out the text, so the result is kept until the version
  // changes.
  if (!unwrapped_ || unwrapped_->first != version) {
    unwrapped_.emplace(version, pango_.widestLineWidth(model_.shownText()));
  }
  return unwrapped_->second;
}

bool RichTextRowWidget::isRightToLeft() {
  parentReadsText_ = true;
  return runsRightToLeft();
}

bool RichTextRowWidget::runsRightToLeft() {
  if (model_.shownText().length() == 0) return false;
  // Asks at byte 0, so the first line decides for a text of mixed directions.
  return pango_layout_get_direction(layout().layout.get(), 0) == PANGO_DIRECTION_RTL;
}

double RichTextRowWidget::fadeOpacity() const {
  if (!fadeStart_) return 1;
  // The clock counts microseconds, hence the division. For a fade of 0.2 seconds, 50,000
  // microseconds give 0.05 / 0.2 = 0.25; the clamp holds the value at 1 once the time is over.
  const double elapsed = static_cast<double>(g_get_monotonic_time() - *fadeStart_) / 1e6;
  return std::clamp(elapsed / fadeSeconds, 0.0, 1.0);
}

Gtk::SizeRequestMode RichTextRowWidget::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void RichTextRowWidget::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                      int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
  // -1 tells GTK that the row has no baseline to align by.
  minimumBaseline = -1;
  naturalBaseline = -1;
  minimum = 0;
  natural = 0;
  if (orientation == Gtk::Orientation::HORIZONTAL) return;  // the row takes the width it gets
  minimum = natural = heightFor(forSize);
  // Remembers what GTK was told for this width, which `stringChanged` later compares with the
  // height of a new string.
  answered_.record(forSize, natural);
}

int RichTextRowWidget::heightFor(int forSize) const {
  // No width (or none yet) gives no height of its own.
  const std::optional<double> height =
      model_.height(forSize > 0 ? std::optional<double>(forSize) : std::nullopt);
  // Rounded up so that the last line is not cut: 17.2 points ask for 18.
  return height ? static_cast<int>(std::ceil(*height)) : 0;
}

void RichTextRowWidget::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Widget::size_allocate_vfunc(width, height, baseline);
  // The caption was found for the old line breaks, and its picture may now lie elsewhere. The
  // layout needs no reset here, since `layout()` compares the width itself.
  if (std::abs(width - allocatedWidth_) > 0.5 && caption_) {
    caption_.reset();
  }
  allocatedWidth_ = width;
}

// Paints from back to front: background flashes, text, marks, pictures, overlay flashes, caption.
// An overlay flash has to come after the pictures to be seen on them.
void RichTextRowWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
  GtkSnapshot* snapshot = snapshotRef->gobj();
  const RowText& text = model_.shownText();
  if (text.length() == 0) return;
  const RowEnvironment& environment = model_.environment();
  Layout& current = layout();
  // Read once for the whole frame: the clock runs on while drawing, and a second reading could
  // reach 1 and skip the pop that matches the push.
  const double opacity = fadeOpacity();
  if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);

  const std::vector<RowFlashes::Flash> flashes = flashes_.active();
  const GdkRGBA flashColor = rgba(environment.copyFlash, RowFlashes::alpha);
  for (const RowFlashes::Flash& flash : flashes) {
    // A range reaching past the current text is left out, because its offsets could not be turned
    // into bytes of this layout.
    if (flash.shape != FlashShape::background ||
        flash.range.location + flash.range.length > text.length()) {
      continue;
    }
    for (const Rect& rect : rangeRects(flash.range)) {
      const graphene_rect_t bounds = grapheneRect(rect);
      gtk_snapshot_append_color(snapshot, &flashColor, &bounds);
    }
  }

  const GdkRGBA ink = rgba(environment.renderedText);
  gtk_snapshot_append_layout(snapshot, current.layout.get(), &ink);

  // Underlines, symbols and chips; then the pictures, each on its line's baseline at its
  // character's place.
  appendRowMarks(snapshot, GTK_WIDGET(gobj()), pango_, current.layout.get(), current.converted,
                 rowMarks(text, environment.linkColor));
  for (const auto& [range, at] : text.spansOf<RowSpan::AttachmentAt>()) {
    const auto* image = std::get_if<ImageAttachment>(&at.attachment);
    const auto* picture =
        image != nullptr ? dynamic_cast<const TexturePicture*>(image->picture.get()) : nullptr;
    // An image without a decoded texture leaves its place in the line empty.
    if (picture == nullptr) continue;
    const graphene_point_t baseline =
        attachmentBaseline(current.layout.get(), current.converted, range.location);
    const Rect bounds =
        inlineImageBounds(picture->naturalSize(), pango_.metrics(image->baseFont).capHeight,
                          image->mediaMaxHeight, current.width, current.width);
    // The bounds count upwards from the baseline, the box downwards from the top. With the
    // baseline at 40, y -4 and height 20, the box starts at 40 + 4 - 20 = 24 and ends at 44, four
    // points below the baseline.
    const Rect box{baseline.x + bounds.x, baseline.y - bounds.y - bounds.height, bounds.width,
                   bounds.height};
    const graphene_rect_t frame = grapheneRect(box);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &frame, mediaCornerRadius);
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    gtk_snapshot_append_texture(snapshot, picture->gdkTexture(), &frame);
    gtk_snapshot_pop(snapshot);
  }

  for (const RowFlashes::Flash& flash : flashes) {
    if (flash.shape != FlashShape::overlay ||
        flash.range.location + flash.range.length > text.length()) {
      continue;
    }
    // The pieces are joined first, so the flash is one rounded shape and not one for each piece.
    fillRounded(snapshot, unite(rangeRects(flash.range)), mediaCornerRadius, flashColor);
  }

  if (caption_) {
    // The font size is held at 1 or more, so a zero from the model still gives a usable font.
    appendMediaCaption(snapshot, pango_, unite(rangeRects(caption_->range)), mediaCornerRadius,
                       caption_->text, {.size = std::max(model_.mediaCaptionFontSize(), 1.0)});
  }

  if (opacity < 1) gtk_snapshot_pop(snapshot);
}

}  // namespace kestrow::rendered::ui
