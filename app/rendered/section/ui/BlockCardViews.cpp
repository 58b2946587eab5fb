/*
 * Builds the GTK cards for callout and footnote blocks: a vertical box whose padded content holds
 * an optional header in the accent colour and the block's lines below it. appendRows chooses how
 * lines are drawn, though the footnote card first tries one widget per item. Fills and side bars
 * are not widgets; each snapshot_vfunc paints them around the children. The callout card also
 * keeps its rich-text block and a copy of its model without rows, so that showRows can replace the
 * text in place when nothing else has changed.
 */
#include "app/rendered/section/ui/BlockCardViews.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/richblock/CardStyles.h"
#include "app/rendered/richblock/ui/RichTextBlockWidget.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/RichBlockPlacement.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered::ui {

namespace {

// A rich-text block when the block allows one, else one rich row per callout line, else (no
// services) plain labels. Returns the rich-text block when it made one.
RichTextBlockWidget* appendRows(Gtk::Box& box, const std::vector<RichTextBlockRow>& rows,
                                BlockLines lines,
                                const std::optional<markup::CalloutDefinition>& definition,
                                const std::vector<document::ItemPtr>& items,
                                const SectionEnvironment& environment) {
  // When no block can be made, control leaves the whole if chain and goes on to the labels; the
  // callout lines are not tried in that case.
  if (lines == BlockLines::richTextBlock) {
    if (RichTextBlockWidget* block = makeRichTextBlockView(rows, environment)) {
      box.append(*block);
      return block;
    }
  } else if (definition && environment.richBlocks && items.size() == rows.size()) {
    // Reached only when there is one item for each row: 3 items against 2 rows end as labels
    // instead.
    for (const auto& item : items) {
      if (Gtk::Widget* line = makeCalloutLine(*item, *definition, environment)) box.append(*line);
    }
    return nullptr;
  }
  const themes::Theme& theme = environment.theme();
  for (const auto& row : rows) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    styleLabel(*label, row.text,
               {.size = row.fontSize,
                .medium = row.fontWeight == RichTextBlockRow::Weight::medium,
                .italic = row.isItalic,
                .color = drawn(row.foregroundColor.value_or(theme.renderedText))});
    label->set_name("blockLine");
    box.append(*label);
  }
  return nullptr;
}

// The callout's symbol in its accent: the symbolic icon takes the colour of its own node. The
// title beside it names the card, so screen readers skip the symbol.
Gtk::Image* calloutIcon(const kf::Text& symbolName, double size, kf::Rgba accent) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(symbolIconName(kf::toUtf8(symbolName)));
  // Rounds to the nearest pixel, so 13.6 gives 14, while the margins in this code are cut down to
  // whole numbers.
  icon->set_pixel_size(static_cast<int>(std::lround(size)));
  icon->set_name("calloutIcon");
  // Gdk::RGBA takes channels from 0 to 1, so a channel of 1.2 is held at 1.
  const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "* { color: " +
      Gdk::RGBA(unit(accent.red), unit(accent.green), unit(accent.blue), unit(accent.alpha))
          .to_string()
          .raw() +
      "; }");
  // Added to this icon's own style context, not to the display, so the "*" selector does not
  // recolour other widgets.
  icon->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  return icon;
}

void setPadding(Gtk::Widget& widget, double horizontal, double vertical) {
  widget.set_margin_start(static_cast<int>(horizontal));
  widget.set_margin_end(static_cast<int>(horizontal));
  widget.set_margin_top(static_cast<int>(vertical));
  widget.set_margin_bottom(static_cast<int>(vertical));
}

// Names a styled card for assistive technologies as a callout item is named: its title, a colon
// and its lines, one a line (its lines alone when it has no title).
void nameCard(Gtk::Widget& card, const CalloutCardModel& model) {
  if (!model.styled) return;
  kf::Text lines;
  for (const RichTextBlockRow& row : model.rows) {
    // Tests the text gathered so far, not the row index: rows "a" and "b" give two lines, but an
    // empty first row adds no line break.
    if (!lines.empty()) lines += u"\n";
    lines += row.text;
  }
  // Kept in a local so that the pointer from c_str() stays valid during the C call.
  const std::string label = kf::toUtf8(
      model.spokenTitle.empty() ? lines : calloutAccessibilityLabel(model.spokenTitle, lines));
  gtk_accessible_update_property(GTK_ACCESSIBLE(card.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

}  // namespace

CalloutCardView::CalloutCardView(const CalloutCardModel& model,
                                 const SectionEnvironment& environment,
                                 const std::vector<document::ItemPtr>& items)
    : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(cardRowSpacing)),
      drawsCard_(model.styled && !model.isCompact),
      isDark_(environment.theme().isDark),
      accent_(drawn(model.accent)),
      shownApartFromRows_(model) {
  // The rows are left out so that showRows can compare everything else in one step.
  shownApartFromRows_.rows.clear();
  set_name(model.styled ? "calloutCard" : "calloutLines");
  // The padding is set as margins on this inner box. Margins lie outside a widget, so on the card
  // itself they would shrink the area that snapshot_vfunc paints.
  auto* content =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(cardRowSpacing));
  content->set_hexpand(true);
  append(*content);
  // Tested before drawsCard_, which is false for a compact model: a compact callout gets vertical
  // padding but no header, fill or bar, even when styled.
  if (model.isCompact) {
    setPadding(*content, 0, calloutCompactPadding);
  } else if (drawsCard_) {
    content->set_margin_start(static_cast<int>(CalloutCardGeometry::horizontalPadding));
    content->set_margin_end(static_cast<int>(CalloutCardGeometry::horizontalPadding));
    content->set_margin_top(static_cast<int>(CalloutCardGeometry::verticalPadding));
    content->set_margin_bottom(static_cast<int>(CalloutCardGeometry::verticalPadding));
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    header->set_margin_bottom(static_cast<int>(cardHeaderBottomPadding));
    header->append(*calloutIcon(model.iconName, model.iconSize, accent_));
    auto* title = Gtk::make_managed<Gtk::Label>();
    styleLabel(*title, model.title,
               {.size = model.titleSize, .medium = true, .color = accent_, .tracking = 0.5});
    title->set_wrap(false);
    title->set_name("calloutTitle");
    header->append(*title);
    content->append(*header);
  }
  // An unstyled model passes no definition, which keeps appendRows from making callout lines.
  // rows_ stays null unless a rich-text block was made.
  rows_ = appendRows(*content, model.rows, model.lines,
                     model.styled ? model.definition : std::nullopt, items, environment);
  nameCard(*this, model);
}

bool CalloutCardView::showRows(CalloutCardModel model, const SectionEnvironment& environment) {
  // False tells the caller that nothing was updated here: without a rich-text block there is no
  // widget whose rows can be replaced.
  if (rows_ == nullptr) return false;
  std::vector<RichTextBlockRow> rows = std::move(model.rows);
  // A moved-from vector has no specified content, so it is emptied before the comparison with the
  // copy that has no rows.
  model.rows.clear();
  if (!(model == shownApartFromRows_)) return false;
  showRichTextBlockRows(*rows_, rows, environment);
  // nameCard reads the rows from the model, so they go back first; otherwise the spoken label
  // would lose its lines.
  model.rows = std::move(rows);
  nameCard(*this, model);
  return true;
}

void CalloutCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!drawsCard_) {
    Gtk::Box::snapshot_vfunc(snapshot);
    return;
  }
  using G = CalloutCardGeometry;
  const double height = get_height();
  fillRounded(snapshot, 0, 0, get_width(), height, {0, G::trailingRadius, G::trailingRadius, 0},
              accent_.withAlpha(calloutCardFillOpacity(isDark_)));
  // The order sets the layers: the fill lies under the children, and the accent bar is painted
  // after them, on top.
  Gtk::Box::snapshot_vfunc(snapshot);
  fillRounded(snapshot, 0, 0, G::barWidth, height, {G::barRadius, 0, 0, G::barRadius}, accent_);
}

FootnoteCardView::FootnoteCardView(const FootnoteCardModel& model,
                                   const SectionEnvironment& environment,
                                   const std::vector<document::ItemPtr>& items,
                                   std::shared_ptr<const ItemViewEnvironment> itemEnvironment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(cardRowSpacing)),
      accent_(drawn(model.accent)) {
  set_name("footnoteCard");
  set_hexpand(true);
  auto* content =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(cardRowSpacing));
  setPadding(*content, footnoteHorizontalPadding, footnoteVerticalPadding);
  append(*content);
  if (model.headerName) {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    header->set_margin_bottom(static_cast<int>(cardHeaderBottomPadding));
    if (model.marker) {
      auto* marker = Gtk::make_managed<Gtk::Label>();
      styleLabel(*marker, *model.marker,
                 {.size = model.headerSize, .medium = true, .color = accent_});
      marker->set_wrap(false);
      marker->set_name("footnoteMarker");
      header->append(*marker);
    }
    auto* name = Gtk::make_managed<Gtk::Label>();
    styleLabel(*name, *model.headerName,
               {.size = model.headerSize, .medium = true, .color = accent_, .tracking = 0.5});
    name->set_wrap(false);
    name->set_name("footnoteName");
    header->append(*name);
    content->append(*header);
  }
  // Needs an item environment and one item per row. The equal counts also mean that rows is not
  // empty when the loop calls front().
  if (model.lines == BlockLines::lineViews && itemEnvironment &&
      items.size() == model.rows.size()) {
    // Line by line, each a footnote line of its item, so links, embeds and formatting work;
    // the first drops the marker the header shows.
    for (size_t i = 0; i < items.size(); ++i) {
      std::optional<kf::Text> textOverride;
      if (i == 0 && model.marker) textOverride = model.rows.front().text;
      content->append(*Gtk::make_managed<FootnoteBlockLine>(*items[i], std::move(textOverride),
                                                            itemEnvironment));
    }
    // Leaves before appendRows, which would add the same lines a second time.
    return;
  }
  // With no definition and no items, appendRows can make only a rich-text block or labels. Its
  // result is dropped because this card does not update rows in place.
  appendRows(*content, model.rows, model.lines, std::nullopt, {}, environment);
}

void FootnoteCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double width = get_width();
  const double height = get_height();
  fillRounded(snapshot, 0, 0, width, height, {0, footnoteCornerRadius, footnoteCornerRadius, 0},
              accent_.withAlpha(footnoteFillOpacity));
  // Unlike the callout card, the bar is painted before the children, so they lie over it.
  fillRounded(snapshot, 0, 0, footnoteBarWidth, height, {1.5, 0, 0, 1.5},
              accent_.withAlpha(footnoteBarOpacity));
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::rendered::ui
