/*
 * Turns the sheet's sample descriptions into GTK widgets that look like rendered notes.
 * `sampleRow` is the central switch: it picks a builder by the row's kind, and that builder reads
 * the row's general fields in its own way, so the meaning of `text`, `label`, `detail` and
 * `number` depends on the kind. Text with mixed styles goes through `spansLabel`, which lays Pango
 * attributes over a label made by `makeLabel`. Callouts and math use the rendered pane's card
 * frames, and metadata its chip and pill widgets. Results are managed widgets without a parent,
 * which the caller must add to a container.
 */
#include "app/cheatsheet/ui/SampleViews.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

#include "app/cheatsheet/EscapeAndMetadataSections.h"
#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/TimerCodeMathSections.h"
#include "app/cheatsheet/ui/ExamplePanels.h"
#include "app/cheatsheet/ui/SectionBlocksView.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/MetadataChipView.h"
#include "app/rendered/richblock/CardStyles.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/section/ui/SectionMetadataChip.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/CurrentLocale.h"

namespace kestrow::cheatsheet::ui {

namespace {

// Font weights on Pango's numeric scale, where 400 is normal, 500 medium and 600 semibold.
constexpr double semiboldWeight = 600;
constexpr double mediumSampleWeight = 500;
constexpr double placeholderOpacity = 0.6;
constexpr double placeholderOutlineOpacity = 0.2;
constexpr double placeholderWidth = 100;
constexpr double placeholderHeight = 60;
constexpr double title3Size = 20;
constexpr double phaseDotSize = 6;
constexpr double phaseDotSpacing = 3;
constexpr double embedSpacing = 4;
constexpr double phasesSpacing = 4;
constexpr double clockRowSpacing = 6;
constexpr double mathRowSpacing = 6;
// The scales multiply the sheet's font size, so these parts grow with the text: at 15 points a
// math label is 0.8 × 15 = 12 and an annotation 0.78 × 15 = 11.7.
constexpr double mathLabelScale = 0.8;
constexpr double mathLabelTracking = 0.5;
constexpr double annotationScale = 0.78;
constexpr double totalRuleOpacity = 0.2;
constexpr double totalRuleTopPadding = 4;
constexpr double codeHorizontalPadding = 8;
constexpr double codeVerticalPadding = 6;
constexpr double namedBlockSpacing = 2;
constexpr double namedBlockIndent = 16;
constexpr double bulletIndentPerLevel = 20;
constexpr double footerScale = 0.88;
constexpr double pillScale = 0.78;
constexpr double scopedHeadingTitleScale = 1.2;
constexpr double scopedHeadingTitleTracking = 0.3;
constexpr double scopedHeadingRuleOpacity = 0.25;
constexpr double scopedHeadingSpacing = 6;
constexpr double scopedTaskSpacing = 8;

guint16 spanChannel(double value) {
  // Maps 0 to 1 onto Pango's 16-bit channels: 1 gives 65535 and 0.5 gives 32768. Clamping comes
  // first because a value outside the range would wrap in the cast, turning a slightly too bright
  // channel into a dark one.
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// Sets `attribute` on the bytes from `start` up to but not including `end`, counted in the label's
// UTF-8 text. The list takes ownership of the attribute, so a caller must neither free it nor
// insert it twice.
void insertSpan(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

void insertColor(PangoAttrList* list, kf::Rgba color, size_t start, size_t end) {
  // Pango's foreground attribute has no alpha, so a translucent colour needs a second attribute
  // over the same range.
  insertSpan(list,
             pango_attr_foreground_new(spanChannel(color.red), spanChannel(color.green),
                                       spanChannel(color.blue)),
             start, end);
  insertSpan(list, pango_attr_foreground_alpha_new(spanChannel(color.alpha)), start, end);
}

// A label of the spans joined, in `look`, each span set as its style says.
Gtk::Label* spansLabel(const CheatSheetView& view, const InlineSpans& spans, const TextLook& look) {
  using Style = InlineSpan::Style;
  // The pieces are joined first because one label holds one text; the loop further down walks the
  // same pieces in the same order to find each one's range again.
  kf::Text text;
  for (const InlineSpan& piece : spans) text += piece.text;
  Gtk::Label* label = makeLabel(text, look);
  // Works on a copy so that what `makeLabel` set for the whole text stays in place under the
  // spans. The label must already carry a list, since copying null gives null and the inserts need
  // a real list.
  PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
  const bool isDark = view.theme.isDark;
  size_t offset = 0;
  for (const InlineSpan& piece : spans) {
    const size_t start = offset;
    // Pango counts bytes of UTF-8 while the pieces are UTF-16, so each is converted to get its
    // length. For "Aé" followed by "b" the ranges are 0 to 3 and 3 to 4, because "é" takes two
    // bytes; counting UTF-16 units would shift every style after it.
    offset += kf::toUtf8(piece.text).size();
    // An empty piece has no bytes to style.
    if (start == offset) continue;
    switch (piece.style) {
      case Style::plain:
        break;
      case Style::boldItalic:
        // Adds the bold half, then falls through for the italic half.
        insertSpan(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, offset);
        [[fallthrough]];
      case Style::italic:
        insertSpan(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC), start, offset);
        break;
      case Style::bold:
        insertSpan(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, offset);
        break;
      case Style::code:
        insertSpan(attributes, pango_attr_family_new("monospace"), start, offset);
        // Code keeps the sheet's body size whatever size `look` has. An absolute size is given in
        // Pango units and isn't scaled by the screen's resolution: 13 becomes 13 × 1024 = 13312.
        insertSpan(attributes,
                   pango_attr_size_new_absolute(
                       static_cast<int>(std::lround(pointSize(TextStyle::body) * PANGO_SCALE))),
                   start, offset);
        break;
      case Style::link:
        insertColor(attributes, drawn(themes::SystemColor{.name = u"systemBlue", .alpha = {}}),
                    start, offset);
        insertSpan(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, offset);
        break;
      case Style::mathResult:
        insertSpan(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD), start, offset);
        insertColor(attributes, drawn(view.theme.math), start, offset);
        break;
      case Style::keyword:
        insertColor(attributes, keywordColor(isDark), start, offset);
        break;
      case Style::number:
        insertColor(attributes, numberColor(isDark), start, offset);
        break;
      case Style::function:
        insertColor(attributes, functionColor(isDark), start, offset);
        break;
    }
  }
  // The label takes its own reference to the list, so the one held here has to be released
  // afterwards or the copy would leak.
  gtk_label_set_attributes(label->gobj(), attributes);
  pango_attr_list_unref(attributes);
  return label;
}

TextLook secondaryLook(const CheatSheetView& view) {
  TextLook look = contentLook(view);
  look.color = drawn(view.theme.secondary);
  return look;
}

// The clock face of the rendered timers at the rendered size.
TextLook clockLook(const CheatSheetView& view, kf::Rgba color, bool figures) {
  TextLook look{.font = {.kind = formatting::FontKind::named,
                         .family = "Share Tech",
                         .size = sheetFontSize(view.renderedFontSize)},
                .color = color};
  // Digits of equal width are asked for only where the text is a time or a count; words keep the
  // font's normal spacing.
  if (figures) look.font.features = "tnum";
  return look;
}

// Prepares a label for a `centredRow`: one line, natural width, centred vertically. Returns the
// same label so that the call can be nested in `append`.
Gtk::Label* unwrapped(Gtk::Label* label) {
  label->set_wrap(false);
  label->set_hexpand(false);
  label->set_halign(Gtk::Align::START);
  label->set_valign(Gtk::Align::CENTER);
  return label;
}

// The row doesn't centre its children; each must do so itself, through `centred`, `unwrapped` or
// its own alignment. A child added without that would fill the row's height.
Gtk::Box* centredRow(double spacing) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(spacing));
  row->set_halign(Gtk::Align::START);
  return row;
}

Gtk::Widget* centred(Gtk::Widget* widget) {
  widget->set_valign(Gtk::Align::CENTER);
  return widget;
}

// A tile filled with `fill` on a rounded rectangle, outlined inside its edge.
class PlaceholderTileView : public Gtk::Box {
 public:
  PlaceholderTileView(kf::Rgba fill, kf::Rgba outline)
      : Gtk::Box(Gtk::Orientation::VERTICAL, pixels(4)), fill_(fill), outline_(outline) {}

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    GtkSnapshot* raw = snapshot->gobj();
    const GskRoundedRect shape = roundedRect(0, 0, get_width(), get_height(), boxCornerRadius);
    // The clip is only for the fill and ends before the outline. The border follows the same shape
    // and is painted inward from it, 1 point wide, so it covers the fill's edge; the symbol and
    // caption come last, on top of both.
    gtk_snapshot_push_rounded_clip(raw, &shape);
    fillRect(raw, 0, 0, get_width(), get_height(), fill_);
    gtk_snapshot_pop(raw);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA color = gdkColor(outline_);
    const GdkRGBA colors[4] = {color, color, color, color};
    gtk_snapshot_append_border(raw, &shape, widths, colors);
    Gtk::Box::snapshot_vfunc(snapshot);
  }

 private:
  kf::Rgba fill_;
  kf::Rgba outline_;
};

class PhaseDotsView : public Gtk::Widget {
 public:
  PhaseDotsView(kf::Rgba first, kf::Rgba second)
      : Glib::ObjectBase("KestrowPhaseDots"), first_(first), second_(second) {
    set_valign(Gtk::Align::CENTER);
    hideDecoration(*this);
  }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    // Two dots and the gap between them: 2 × 6 + 3 = 15 wide and 6 high.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL
                            ? pixels(2 * phaseDotSize + phaseDotSpacing)
                            : pixels(phaseDotSize);
    minimumBaseline = naturalBaseline = -1;
  }
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    GtkSnapshot* raw = snapshot->gobj();
    const double y = (get_height() - phaseDotSize) / 2;
    dot(raw, 0, y, first_);
    // The second dot starts after the first and the gap, at x = 9, and ends at 15, the measured
    // width.
    dot(raw, phaseDotSize + phaseDotSpacing, y, second_);
  }

 private:
  static void dot(GtkSnapshot* raw, double x, double y, kf::Rgba color) {
    // A radius of half the size turns the square into a circle; the clip cuts the fill to it.
    const GskRoundedRect circle = roundedRect(x, y, phaseDotSize, phaseDotSize, phaseDotSize / 2);
    gtk_snapshot_push_rounded_clip(raw, &circle);
    fillRect(raw, x, y, phaseDotSize, phaseDotSize, color);
    gtk_snapshot_pop(raw);
  }

  kf::Rgba first_;
  kf::Rgba second_;
};

// The code panel's rounded fill behind its lines.
class CodePanelView : public RoundedPanel {
 public:
  explicit CodePanelView(kf::Rgba fill)
      : RoundedPanel(Gtk::Orientation::VERTICAL, 0, fill, boxCornerRadius) {
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
  }
};

// Builds one line of a math card. Operands and the total go through `operatorColumnLine`, so their
// values line up behind the operator column; results and labels start at the card's edge.
Gtk::Widget* mathRow(const CheatSheetView& view, const MathPanelRow& row) {
  const double fontSize = sheetFontSize(view.renderedFontSize);
  const kf::Rgba math = drawn(view.theme.math);
  const TextLook valueLook = systemLook(fontSize, semiboldWeight, math);
  switch (row.kind) {
    case MathPanelRow::Kind::result:
      return makeLabel(row.text, valueLook);
    case MathPanelRow::Kind::label: {
      TextLook look = systemLook(fontSize * mathLabelScale, mediumSampleWeight, math);
      look.tracking = mathLabelTracking;
      return makeLabel(row.text, look);
    }
    case MathPanelRow::Kind::operand:
      return operatorColumnLine(row.op, view, *makeLabel(row.text, valueLook));
    case MathPanelRow::Kind::total: {
      auto* total = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(mathRowSpacing));
      auto* rule = Gtk::make_managed<RuleLine>(drawn(view.theme.math, totalRuleOpacity));
      rule->set_margin_top(pixels(totalRuleTopPadding));
      total->append(*rule);
      const kf::Text text = row.text + u"  " + row.annotation;
      Gtk::Label* label = makeLabel(text, valueLook);
      PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
      // The annotation begins after the value and the two spaces, which are one byte each in
      // UTF-8. For "42" with the annotation "sum" the text is "42  sum", and the range runs from 2
      // + 2 = 4 to 7. If the separator in `text` changes, this 2 must change with it.
      const size_t start = kf::toUtf8(row.text).size() + 2;
      const size_t end = kf::toUtf8(text).size();
      // Within the value's label, the annotation alone goes back to normal weight, a smaller size
      // and the secondary colour. With an empty annotation the range is empty and nothing is
      // restyled.
      insertSpan(attributes, pango_attr_weight_new(PANGO_WEIGHT_NORMAL), start, end);
      insertSpan(attributes,
                 pango_attr_size_new_absolute(
                     static_cast<int>(std::lround(fontSize * annotationScale * PANGO_SCALE))),
                 start, end);
      insertColor(attributes, drawn(view.theme.secondary), start, end);
      gtk_label_set_attributes(label->gobj(), attributes);
      pango_attr_list_unref(attributes);
      total->append(*operatorColumnLine(row.op, view, *label));
      return total;
    }
  }
  // Each case above returns, so this is reached only with a value outside the enumerators; it is
  // shown like a result.
  return makeLabel(row.text, valueLook);
}

// What the sample note's metadata chips are drawn with: the sheet's theme and rendered font,
// no remote media.
std::shared_ptr<const rendered::ui::ItemViewEnvironment> chipEnvironment(
    const CheatSheetView& view) {
  rendered::ui::ItemViewServices& services = rendered::ui::ItemViewServices::shared();
  auto environment = std::make_shared<rendered::ui::ItemViewEnvironment>();
  environment->theme = view.theme;
  const double fontSize = sheetFontSize(view.renderedFontSize);
  const kf::Rgba text = drawn(view.theme.renderedText);
  environment->text = {
      .renderedText = text, .fontFamily = view.renderedFontFamily, .fontSize = fontSize};
  // `row.theme` points at the theme stored in this same environment. The object must therefore
  // stay where it was allocated: a copy of it would keep pointing into the original, and the
  // pointer is valid only as long as the environment lives.
  environment->row = {.renderedText = text,
                      .linkColor = drawn(view.theme.linkColor),
                      .secondary = drawn(view.theme.secondary),
                      .mathError = drawn(view.theme.mathError),
                      .copyFlash = drawn(view.theme.copyFlash),
                      .findHighlight = drawn(view.theme.findHighlight),
                      .findReplacement = drawn(view.theme.findReplacement),
                      .theme = &environment->theme,
                      .fontFamily = view.renderedFontFamily,
                      .fontSize = fontSize};
  environment->pango = services.pango;
  environment->media = services.media;
  environment->mediaCache = services.mediaCache;
  // A plain pointer that keeps nothing alive: the shared services own the cache and must outlive
  // any chip that uses this environment.
  environment->cache = services.cache.get();
  environment->fonts = services.fonts;
  environment->allowRemoteMedia = false;
  // Time and locale are read once, here. Relative dates in a chip are thus worked out from the
  // moment the sample was built, and a sheet left open doesn't move them on.
  environment->datesNow = kf::Date::now();
  environment->datesLocaleId = kf::currentLocaleId();
  return environment;
}

// The pill of a metadata pair as the rendered pane draws it.
Gtk::Widget* pairPill(const CheatSheetView& view, kf::TextView key, kf::TextView value) {
  // Key and value together decide the pill's wording and colour, so the pill shows the
  // presentation's text, not the raw pair.
  const themes::ChipPresentation chip =
      themes::ReservedKeyPresentation::presentation(key, value, view.theme);
  auto* pill = Gtk::make_managed<rendered::ui::MetadataPillLabel>(
      chip.text, drawn(chip.color), sheetFontSize(view.renderedFontSize) * pillScale);
  pill->set_valign(Gtk::Align::CENTER);
  return pill;
}

// A heading with the pill of its section's pair, over the heading's rule; or an open task with
// the pill of its own pair.
Gtk::Widget* scopedPairRow(const CheatSheetView& view, const RenderedRow& row) {
  const kf::Text value = row.detail.value_or(u"");
  // An empty `text` means there is no heading, which selects the task form; its title is the first
  // of `items`, or empty when there are none. In both forms `label` is the pair's key and `detail`
  // its value, empty when absent.
  if (row.text.empty()) {
    Gtk::Box* line = centredRow(scopedTaskSpacing);
    Gtk::Box* task = exampleTask(view, false, row.items.empty() ? kf::Text() : row.items.front());
    task->set_hexpand(false);
    // Takes the wish to expand off the task and its direct children, so the task stays as wide as
    // its content and the pill follows right after it instead of being pushed away.
    for (Gtk::Widget* child = task->get_first_child(); child; child = child->get_next_sibling()) {
      child->set_hexpand(false);
    }
    line->append(*centred(task));
    line->append(*pairPill(view, row.label, value));
    return line;
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(8));
  Gtk::Box* line = centredRow(scopedHeadingSpacing);
  TextLook look = systemLook(sheetFontSize(view.renderedFontSize) * scopedHeadingTitleScale,
                             mediumSampleWeight, drawn(view.theme.heading));
  look.tracking = scopedHeadingTitleTracking;
  line->append(*unwrapped(makeLabel(row.text, look)));
  line->append(*pairPill(view, row.label, value));
  column->append(*line);
  // The rule goes into the outer column, not the heading's row, so it isn't limited to the width
  // of the title and pill.
  column->append(
      *Gtk::make_managed<RuleLine>(drawn(view.theme.heading, scopedHeadingRuleOpacity)));
  return column;
}

}  // namespace

Gtk::Widget* calloutExample(const CheatSheetView& view, kf::TextView text,
                            const markup::CalloutDefinition& definition) {
  const rendered::CalloutLineStyle style = rendered::calloutLineStyle(definition);
  TextLook look = contentLook(view);
  // Only a medium style changes the weight; otherwise the weight of the sheet's content look
  // stays. Italic is set either way.
  if (style.medium) look.font.weight = mediumSampleWeight;
  look.font.isItalic = style.italic;
  Gtk::Label* line = makeLabel(text, look);
  return Gtk::make_managed<rendered::ui::CardFrame>(
      rendered::ui::CardFrame::Style::callout,
      drawn(rendered::calloutAccent(definition.paletteColorId)), view.theme.isDark, *line);
}

Gtk::Label* styledLine(const CheatSheetView& view, const InlineSpans& spans) {
  return spansLabel(view, spans, secondaryLook(view));
}

Gtk::Widget* mediaPlaceholderTile(const CheatSheetView& view, std::string_view symbolName,
                                  kf::TextView caption) {
  const kf::Rgba faded = drawn(view.theme.secondary, placeholderOpacity);
  auto* tile = Gtk::make_managed<PlaceholderTileView>(
      drawn(view.theme.codeBlockBackground),
      drawn(view.theme.secondary, placeholderOutlineOpacity));
  // A minimum, not a fixed size: a caption that is wider than 100 points widens the tile, as it
  // doesn't wrap.
  tile->set_size_request(pixels(placeholderWidth), pixels(placeholderHeight));
  tile->set_halign(Gtk::Align::START);
  tile->set_valign(Gtk::Align::CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(4));
  column->set_valign(Gtk::Align::CENTER);
  column->set_halign(Gtk::Align::CENTER);
  // Gives the column the tile's whole height, which its centre alignment needs; otherwise symbol
  // and caption would sit at the top.
  column->set_vexpand(true);
  column->append(*makeSymbol(symbolName, title3Size, faded));
  Gtk::Label* label =
      unwrapped(makeLabel(caption, systemLook(pointSize(TextStyle::caption), 400, faded)));
  // `unwrapped` has just aligned the label to the start, so centring must come after that call.
  label->set_halign(Gtk::Align::CENTER);
  label->set_xalign(0.5);
  column->append(*label);
  tile->append(*column);
  return tile;
}

Gtk::Widget* phaseDots(const CheatSheetView& view) {
  return Gtk::make_managed<PhaseDotsView>(drawn(view.theme.timer), drawn(view.theme.tertiary));
}

Gtk::Widget* codePanel(const CheatSheetView& view, const std::vector<InlineSpans>& lines) {
  auto* panel = Gtk::make_managed<CodePanelView>(drawn(view.theme.codeBlockBackground));
  const TextLook look{
      .font = {.kind = formatting::FontKind::monospacedSystem, .size = pointSize(TextStyle::body)},
      .color = plainCodeColor(view.theme.isDark)};
  for (const InlineSpans& line : lines) {
    // One label per source line, so a line's spans count their bytes from 0 and can't run into the
    // next line.
    Gtk::Label* label = spansLabel(view, line, look);
    label->set_margin_start(pixels(codeHorizontalPadding));
    label->set_margin_end(pixels(codeHorizontalPadding));
    panel->append(*label);
  }
  // The vertical padding sits on the outer lines, leaving no extra space between lines. With a
  // single line, first and last are the same label and it gets both margins; with none, both
  // pointers are null and nothing is set.
  if (Gtk::Widget* first = panel->get_first_child())
    first->set_margin_top(pixels(codeVerticalPadding));
  if (Gtk::Widget* last = panel->get_last_child())
    last->set_margin_bottom(pixels(codeVerticalPadding));
  return panel;
}

Gtk::Widget* mathResultCard(const CheatSheetView& view, const std::vector<MathPanelRow>& rows) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(mathRowSpacing));
  for (const MathPanelRow& row : rows) column->append(*mathRow(view, row));
  return Gtk::make_managed<rendered::ui::CardFrame>(
      rendered::ui::CardFrame::Style::math, drawn(view.theme.math), view.theme.isDark, *column);
}

// Builds the widget for one sample. Nearly every case returns its own widget; a new kind needs a
// case here, or it falls out of the switch and is shown as a note.
Gtk::Widget* sampleRow(const CheatSheetView& view, const RenderedRow& row) {
  using Kind = RenderedRow::Kind;
  switch (row.kind) {
    case Kind::callout:
      return calloutExample(view, row.text,
                            row.callout.value_or(markup::CalloutDefinition::highlight()));
    case Kind::bullet: {
      Gtk::Box* item = bulletListItem(view, row.number, row.text);
      // For a bullet, `number` is the nesting level, not a position: level 2 is indented by 2 × 20
      // = 40 points, and the same level picks the marker's shape.
      item->set_margin_start(pixels(bulletIndentPerLevel * static_cast<double>(row.number)));
      return item;
    }
    case Kind::numbered:
      return numberedListItem(row.number, view, row.text);
    case Kind::styledLine:
      // Only the first of `lines` is shown; with none, the label is empty.
      return styledLine(view, row.lines.empty() ? InlineSpans{} : row.lines.front());
    case Kind::mediaEmbed: {
      Gtk::Box* line = centredRow(embedSpacing);
      // The label in front is kept on one line, so the tile stays beside it.
      line->append(*unwrapped(makeLabel(row.label, secondaryLook(view))));
      line->append(*mediaPlaceholderTile(view, row.symbol, row.text));
      return line;
    }
    case Kind::timerEmbed: {
      Gtk::Box* line = centredRow(embedSpacing);
      line->append(*unwrapped(makeLabel(row.label, secondaryLook(view))));
      // No label is passed on, because `label` is already shown in front of the timer. The
      // `timerChip` case does the reverse and lets the timer line show it.
      line->append(*centred(timerPreviewLine(view, row.text, std::nullopt)));
      return line;
    }
    case Kind::timerChip:
      return timerPreviewLine(view, row.text, row.label);
    case Kind::timerPhases: {
      Gtk::Box* line = centredRow(phasesSpacing);
      line->append(
          *centred(makeSymbol(row.symbol, pointSize(TextStyle::callout), drawn(view.theme.timer))));
      TextLook clock = contentLook(view);
      clock.font.features = "tnum";
      line->append(*unwrapped(makeLabel(row.text, clock)));
      line->append(*unwrapped(makeLabel(row.label, secondaryLook(view))));
      // `detail` is an optional counter. Its digits have equal width, like the clock's, while the
      // label between them uses the normal look.
      if (row.detail) {
        TextLook counter = secondaryLook(view);
        counter.font.features = "tnum";
        line->append(*unwrapped(makeLabel(*row.detail, counter)));
      }
      line->append(*phaseDots(view));
      return line;
    }
    case Kind::alarm: {
      Gtk::Box* line = centredRow(clockRowSpacing);
      const kf::Rgba secondary = drawn(view.theme.secondary);
      line->append(*centred(makeSymbol(row.symbol, pointSize(TextStyle::callout), secondary)));
      // Without a time the label is left out altogether; an empty one would still add the row's
      // spacing between the symbol and the text.
      if (!row.text.empty()) {
        line->append(*unwrapped(makeLabel(row.text, clockLook(view, secondary, true))));
      }
      line->append(*unwrapped(makeLabel(row.label, clockLook(view, secondary, false))));
      return line;
    }
    case Kind::sinceDays: {
      Gtk::Box* line = centredRow(clockRowSpacing);
      const kf::Rgba timer = drawn(view.theme.timer);
      line->append(*centred(makeSymbol(row.symbol, pointSize(TextStyle::callout), timer)));
      line->append(*unwrapped(makeLabel(row.text, clockLook(view, timer, true))));
      return line;
    }
    case Kind::code:
      return codePanel(view, row.lines);
    case Kind::math:
      return mathResultCard(view, row.math);
    case Kind::namedBlock: {
      auto* block =
          Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(namedBlockSpacing));
      block->append(*makeLabel(row.label, systemLook(pointSize(TextStyle::subheadline),
                                                     semiboldWeight, drawn(view.theme.secondary))));
      auto* items =
          Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(namedBlockSpacing));
      // The indent is set once, on the inner box, so the items line up with each other while the
      // block's name stays at the edge.
      items->set_margin_start(pixels(namedBlockIndent));
      for (const kf::Text& item : row.items) items->append(*exampleTask(view, false, item));
      block->append(*items);
      return block;
    }
    case Kind::mediaTile:
      return mediaPlaceholderTile(view, row.symbol, row.text);
    case Kind::table:
      // For a table, `detail` is the title; without it the card starts with its header.
      return tableCard(row.detail, view, row.tableHeader, row.tableRows);
    case Kind::footnoted:
      return makeLabel(row.text, contentLook(view));
    case Kind::footer:
      return makeLabel(row.text, systemLook(sheetFontSize(view.renderedFontSize) * footerScale, 400,
                                            drawn(view.theme.secondary)));
    case Kind::plainLine:
      return makeLabel(row.text, contentLook(view));
    case Kind::divider:
      return labelledDivider(view, row.label);
    case Kind::noteMetadata:
      // The chip shows the shared sample metadata; nothing from `row` is used here.
      return Gtk::make_managed<rendered::ui::MetadataChipView>(std::nullopt, sampleNoteMetadata(),
                                                               chipEnvironment(view));
    case Kind::scopedPair:
      return scopedPairRow(view, row);
    case Kind::heading:
      return exampleHeading(view, row.text);
    case Kind::openTask:
    case Kind::doneTask:
      // Open and done tasks share this case, and the kind itself supplies the done flag.
      return exampleTask(view, row.kind == Kind::doneTask, row.text);
    case Kind::note:
      break;
  }
  // Reached by `note`, the one case that breaks out of the switch, and by a kind without a case:
  // its text in italics and the tertiary colour.
  TextLook look = contentLook(view);
  look.color = drawn(view.theme.tertiary);
  look.font.isItalic = true;
  return makeLabel(row.text, look);
}

}  // namespace kestrow::cheatsheet::ui
