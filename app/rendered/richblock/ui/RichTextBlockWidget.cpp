/*
 * Draws a block of text rows with one Pango layout per row and answers the block's height for a
 * given width. `update` takes new values, fetches the cached string, puts the find highlights on a
 * copy and raises `shownVersion_` when that copy differs from the last one. `layouts()` then
 * rebuilds the layouts lazily, at the next draw or click, when the version or the allocated width
 * no longer matches. Heights take a separate path through `heightFor`, which works from the block
 * and its key and needs no allocation. A resize is queued when an answered height no longer holds;
 * otherwise a redraw is enough.
 */
#include "app/rendered/richblock/ui/RichTextBlockWidget.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"

namespace kestrow::rendered::ui {

namespace {

// PANGO_SCALE is 1024, so 20480 gives 20.0; the division is in double to keep fractions of a unit.
double units(int pango) { return pango / static_cast<double>(PANGO_SCALE); }

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, LayoutDeleter>;

// `color.alpha` is ignored: the caller passes the alpha it wants, as the flash does with its own.
GdkRGBA gdk(kf::Rgba color, double alpha) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(alpha)};
}

// The row of `kept` that may stand for row `index` of `count` new rows with `text`: the row at
// the same place, else the one as far from the end (rows added or taken away above it).
template <class Layouts>
auto keptRowFor(Layouts* kept, size_t index, size_t count, const RowText& text)
    -> decltype(kept->rows.data()) {
  if (kept == nullptr) return nullptr;
  // A row whose layout was already moved out has a null `layout` and no longer matches, so two new
  // rows with equal text cannot both take the same one.
  const auto holds = [&](size_t at) {
    return at < kept->rows.size() && kept->rows[at].layout && kept->rows[at].text == text;
  };
  if (holds(index)) return &kept->rows[index];
  // At least 1, since `index` is below `count`. With a row added on top of 4 kept rows, new row 3
  // of 5 is 2 from the end and maps to kept row 4 - 2 = 2.
  const size_t fromEnd = count - index;
  if (fromEnd <= kept->rows.size() && holds(kept->rows.size() - fromEnd)) {
    return &kept->rows[kept->rows.size() - fromEnd];
  }
  return nullptr;
}

}  // namespace

// Dereferences `pango`, which must therefore be set before this is called.
BlockBuildServices RichBlockServices::blockBuild() const {
  return {.renderCache = rows.build.renderCache,
          .fonts = rows.build.fonts,
          .measurer = *pango,
          .systemColors = rows.build.systemColors};
}

struct RichTextBlockWidget::Layouts {
  struct Row {
    // The row's text as laid out (empty for an empty row).
    RowText text;
    platform::PangoRowText converted;
    LayoutPointer layout;  // none for an empty row
    double top = 0;
    double height = 0;
    kf::Range range;
  };
  std::vector<Row> rows;
  int width = 0;
  // Matches no shown version, as those count up from 0; `layouts()` stamps the real one after
  // laying out.
  int64_t version = -1;
};

RichTextBlockWidget::RichTextBlockWidget(std::shared_ptr<const RichBlockServices> services)
    : Glib::ObjectBase("KestrowRichTextBlock"), services_(std::move(services)) {
  set_name("richTextBlock");
  if (services_->pango != nullptr) {
    keptHeights_ = std::make_unique<KeptRowHeights>(*services_->pango);
  }
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The gesture is captured as a raw pointer: a counted reference held by its own handler would
  // keep the gesture alive for good.
  click->signal_pressed().connect([this, gesture = click.get()](int, double x, double y) {
    const bool taken = handleClick(x, y, gesture->get_current_event_state());
    // Denying a click that no row took leaves it to the gestures of enclosing widgets.
    gesture->set_state(taken ? Gtk::EventSequenceState::CLAIMED : Gtk::EventSequenceState::DENIED);
  });
  add_controller(click);
  flashConnection_ = flashes_.changed().connect([this] { queue_draw(); });
}

RichTextBlockWidget::~RichTextBlockWidget() {
  flashConnection_.disconnect();
  // A widget the toolkit destroyed first has no object left, and its ticks went with it.
  if (fadeTick_ != 0 && gobj() != nullptr) remove_tick_callback(fadeTick_);
}

void RichTextBlockWidget::update(RichTextBlock block, BlockEnvironment environment,
                                 BlockDrawing drawing) {
  // `hasValues_` lets the first update through even when its values equal the default-constructed
  // members.
  if (hasValues_ && block == block_ && environment == environment_ && drawing == drawing_) return;
  // Compares the old directives with the new ones, so it has to run before `environment_` is
  // replaced below.
  const bool fades =
      hasValues_ && findChangeFades(environment_.findDirectives, environment.findDirectives);
  // The outgoing text is laid out afresh while `shown_` still holds it. The current layouts are
  // not used for this because their rows may be moved into the next ones.
  if (fades && allocatedWidth_ > 0) fadingFrom_ = layOut(shown_, allocatedWidth_);
  block_ = std::move(block);
  environment_ = std::move(environment);
  drawing_ = std::move(drawing);
  hasValues_ = true;
  key_ = blockRenderKey(block_.rows, block_.rowSpacing, environment_);

  auto string =
      blockString(block_, key_, environment_, services_->blockBuild(), *services_->blockCache);
  // The string of the cache is never edited: highlights go on a copy.
  RichTextBlockString shown = *string;
  // Highlights colour the background without changing the text, so the ranges stay valid through
  // the loop. A range past the end is skipped: with 10 units of text, location 8 and length 3
  // would reach 11.
  for (const kf::Range& range : blockFindHighlights(shown, environment_.findDirectives)) {
    if (range.length > 0 && range.location + range.length <= shown.text.length()) {
      shown.text.attributed.setBackgroundColor(range, environment_.findHighlight);
    }
  }
  // Compares the pointers, not the contents: the same cached string object means no height can
  // have changed because of it.
  const bool resized = string_ != string;
  string_ = std::move(string);
  if (!(shown == shown_)) {
    shown_ = std::move(shown);
    ++shownVersion_;
    // A screen reader reads the block's lines, one line feed between them.
    nameByShownWords(*this, shown_.text.spokenWords(), spokenName_);
    // Flash ranges are offsets into the string just replaced and would light up the wrong text in
    // the new one.
    flashes_.clear();
    // If no layouts were made since the last change, `keptLayouts_` keeps the older ones, whose
    // rows may still match.
    if (layouts_) keptLayouts_ = std::move(layouts_);
  }
  if (fades) {
    fadeStart_ = g_get_monotonic_time();
    // A fade that starts during another one restarts the clock and goes on with the tick already
    // running.
    if (fadeTick_ == 0) {
      fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        queue_draw();
        if (fadeProgress() < 1) return true;
        fadeStart_.reset();
        fadingFrom_.reset();
        // Returning false removes the callback, so the id is zeroed first; the destructor would
        // otherwise remove it a second time.
        fadeTick_ = 0;
        return false;
      });
    }
  }
  // A new string whose every height the toolkit keeps is still right only needs drawing. The
  // heights of the rows it did not change are those measured for the last one.
  if (resized && keptHeights_) keptHeights_->keepOnlyRecent();
  // `heightFor` reads `block_`, `key_` and `environment_`, which already hold the new values here.
  // With no answers recorded the check passes and no resize is queued, as the toolkit has no
  // height to forget.
  if (resized && !answered_.holdUnder([this](int width) { return heightFor(width); })) {
    answered_.clear();
    queue_resize();
  }
  queue_draw();
}

// The frame clock's ticks only ask for redraws; the progress comes from the monotonic time in
// microseconds. With a fade of 0.2 s, 50,000 µs after the start gives 0.05 / 0.2 = 0.25.
double RichTextBlockWidget::fadeProgress() const {
  if (!fadeStart_) return 1;
  const double elapsed = static_cast<double>(g_get_monotonic_time() - *fadeStart_) / 1e6;
  return std::clamp(elapsed / findReplaceFadeSeconds, 0.0, 1.0);
}

// Rows are moved out of `kept`, which is spent afterwards and must not be drawn again.
std::unique_ptr<RichTextBlockWidget::Layouts> RichTextBlockWidget::layOut(
    const RichTextBlockString& string, int width, Layouts* kept) const {
  auto made = std::make_unique<Layouts>();
  made->width = width;
  // Line breaks depend on the width, so layouts made at another width are of no use.
  if (kept != nullptr && kept->width != width) kept = nullptr;
  const platform::PangoTextMeasurer& pango = *services_->pango;
  const size_t count = string.paragraphs.size();
  double top = 0;
  for (size_t index = 0; index < count; ++index) {
    const BlockParagraph& paragraph = string.paragraphs[index];
    Layouts::Row row{.top = top, .range = paragraph.range};
    // Without text there is nothing to lay out, but the row still takes one line of its base font.
    if (paragraph.range.length == 0) {
      row.height = pango.metrics(paragraph.baseFont).lineHeight;
    } else if (RowText text = blockRowText(string, index);
               Layouts::Row* same = keptRowFor(kept, index, count, text)) {
      // The same text at the same width lays out as it did.
      row.text = std::move(same->text);
      row.converted = std::move(same->converted);
      row.layout = std::move(same->layout);
      row.height = same->height;
    } else {
      row.converted = pango.convert(text, width);
      row.layout.reset(pango.newLayout(row.converted, width, false));
      PangoRectangle logical{};
      pango_layout_get_extents(row.layout.get(), nullptr, &logical);
      row.height = units(logical.height);
      row.text = std::move(text);
    }
    // A row at 0 that is 20 high with 6 after it puts the next one at 26. The spacing belongs to
    // no row, which is why `rowAt` finds none there.
    top += row.height + paragraph.spacingAfter;
    made->rows.push_back(std::move(row));
  }
  return made;
}

// The returned reference holds until the next rebuild, so don't keep it across an update or a
// change of width.
RichTextBlockWidget::Layouts& RichTextBlockWidget::layouts() {
  const int width = std::max(allocatedWidth_, 1);
  if (!layouts_ || layouts_->width != width || layouts_->version != shownVersion_) {
    // Layouts set aside by `update` come first. Otherwise the current ones are passed on, and
    // `layOut` drops them if the width is what changed.
    std::unique_ptr<Layouts> kept = std::move(keptLayouts_);
    if (!kept) kept = std::move(layouts_);
    layouts_ = layOut(shown_, width, kept.get());
    layouts_->version = shownVersion_;
  }
  return *layouts_;
}

std::vector<double> RichTextBlockWidget::rowTops() {
  std::vector<double> tops;
  for (const auto& row : layouts().rows) tops.push_back(row.top);
  return tops;
}

std::optional<size_t> RichTextBlockWidget::rowAt(double y) {
  const Layouts& current = layouts();
  for (size_t index = 0; index < current.rows.size(); ++index) {
    const auto& row = current.rows[index];
    if (y >= row.top && y < row.top + row.height) return index;
  }
  return std::nullopt;
}

bool RichTextBlockWidget::handleClick(double x, double y, Gdk::ModifierType modifiers) {
  const std::optional<size_t> index = rowAt(y);
  if (!index) return false;
  Layouts& current = layouts();
  const Layouts::Row& row = current.rows[*index];
  if (!row.layout) return false;  // an empty row has nothing to copy
  const RowText text = blockRowText(shown_, *index);
  int byte = 0;
  int trailing = 0;
  const bool inside =
      pango_layout_xy_to_index(row.layout.get(), static_cast<int>(x * PANGO_SCALE),
                               static_cast<int>((y - row.top) * PANGO_SCALE), &byte, &trailing);
  RowPointer pointer;
  const int64_t offset = row.converted.utf16Offset(static_cast<unsigned>(byte));
  // Kept on the last unit at most: offset 12 in a text of 12 units becomes 11.
  pointer.nearestIndex = std::min<int64_t>(offset, std::max<int64_t>(text.length() - 1, 0));
  // Set only for a point inside the layout, so the hit test can tell text under the pointer from
  // text merely near it.
  if (inside) pointer.glyphIndex = pointer.nearestIndex;
  const std::optional<RowHit> hit = rowHitAt(text, pointer, true);
  if (!hit) return false;
  const bool command =
      (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
  RowAction action = rowClickAction(*hit, command, text, copyFormatOrFirst(drawing_.copyFormatRaw),
                                    imageCopyFormatOrFirst(drawing_.imageCopyFormatRaw));
  // Flashes are kept over the whole string.
  if (auto* copy = std::get_if<RowAction::Copy>(&action.value)) {
    // The action's range counts from the start of its row: 3 in a row that begins at 40 becomes
    // 43.
    copy->flashRange.location += row.range.location;
  } else if (auto* media = std::get_if<RowAction::CopyMedia>(&action.value)) {
    media->flashRange.location += row.range.location;
  }
  performRowAction(action, {.onResetTimer = {}, .openingScope = {}, .flashes = &flashes_});
  return true;
}

Gtk::SizeRequestMode RichTextBlockWidget::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void RichTextBlockWidget::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                        int& natural, int& minimumBaseline,
                                        int& naturalBaseline) const {
  minimumBaseline = -1;
  naturalBaseline = -1;
  minimum = 0;
  natural = 0;
  if (orientation == Gtk::Orientation::HORIZONTAL) return;  // the block takes the width it gets
  minimum = natural = heightFor(forSize);
  // Remembered so that `update` can check whether this answer still holds for new content.
  answered_.record(forSize, natural);
}

// Used for heights only; the drawn layouts are made by `pango` directly.
BlockBuildServices RichTextBlockWidget::measuringServices() const {
  const BlockBuildServices build = services_->blockBuild();
  if (!keptHeights_) return build;
  return {.renderCache = build.renderCache,
          .fonts = build.fonts,
          .measurer = *keptHeights_,
          .systemColors = build.systemColors};
}

int RichTextBlockWidget::heightFor(int forSize) const {
  if (!hasValues_) return 0;
  const std::optional<double> height =
      blockProposedHeight(block_, key_, forSize > 0 ? std::optional<double>(forSize) : std::nullopt,
                          environment_, measuringServices(), *services_->blockCache);
  // Rounded up so the last line is not cut: 40.2 gives 41.
  return height ? static_cast<int>(std::ceil(*height)) : 0;
}

void RichTextBlockWidget::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Widget::size_allocate_vfunc(width, height, baseline);
  // The layouts are not touched here; `layouts()` notices the new width when they are next needed.
  allocatedWidth_ = width;
}

void RichTextBlockWidget::draw(GtkSnapshot* snapshot, Layouts& current, bool withFlashes) {
  const GdkRGBA ink = gdk(environment_.renderedText, environment_.renderedText.alpha);
  const GdkRGBA flashColor = gdk(drawing_.copyFlash, RowFlashes::alpha);
  const std::vector<RowFlashes::Flash> flashes =
      withFlashes ? flashes_.active() : std::vector<RowFlashes::Flash>{};
  for (const auto& row : current.rows) {
    if (!row.layout) continue;
    gtk_snapshot_save(snapshot);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, static_cast<float>(row.top));
    gtk_snapshot_translate(snapshot, &origin);
    for (const RowFlashes::Flash& flash : flashes) {
      // Cuts the flash to this row and makes it row-relative: a flash over 43 to 50 in a row over
      // 40 to 60 covers 3 to 10, then converted to bytes for Pango. Rows it misses end up with
      // `end <= start`.
      const int64_t start = std::max(flash.range.location, row.range.location);
      const int64_t end = std::min(flash.range.location + flash.range.length,
                                   row.range.location + row.range.length);
      if (end <= start) continue;
      const int from = static_cast<int>(row.converted.byteOffset(start - row.range.location));
      const int to = static_cast<int>(row.converted.byteOffset(end - row.range.location));
      for (const rendered::Rect& rect : platform::layoutRangeRects(row.layout.get(), from, to)) {
        graphene_rect_t box;
        graphene_rect_init(&box, static_cast<float>(rect.x), static_cast<float>(rect.y),
                           static_cast<float>(rect.width), static_cast<float>(rect.height));
        gtk_snapshot_append_color(snapshot, &flashColor, &box);
      }
    }
    // Drawn after the flash boxes so the text lies on top of them. `ink` colours the text that has
    // no colour of its own.
    gtk_snapshot_append_layout(snapshot, row.layout.get(), &ink);
    gtk_snapshot_restore(snapshot);
  }
}

void RichTextBlockWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
  GtkSnapshot* snapshot = snapshotRef->gobj();
  Layouts& current = layouts();
  const double progress = fadeProgress();
  if (progress < 1 && fadingFrom_) {
    // A cross-fade takes two pops: the first ends the outgoing picture, the second the incoming
    // one. The outgoing text gets no flashes, since their ranges belong to the current string.
    gtk_snapshot_push_cross_fade(snapshot, progress);
    draw(snapshot, *fadingFrom_, false);
    gtk_snapshot_pop(snapshot);
    draw(snapshot, current, true);
    gtk_snapshot_pop(snapshot);
    return;
  }
  draw(snapshot, current, true);
}

}  // namespace kestrow::rendered::ui
