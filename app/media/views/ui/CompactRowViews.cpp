/*
 * Builds the GTK rows for small previews out of the values computed in CompactRows. The media,
 * heading and directive rows are a few labels and symbols put together in their constructors; the
 * metadata row keeps its parsed values and makes one chipView per chip, with pill and moreCount as
 * the smaller pieces. Colours are read from the environment as each widget is built. The inner
 * widgets are managed, so the box they are appended to owns them.
 */
#include "app/media/views/ui/CompactRowViews.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>

#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/settings/ExternalURL.h"
#include "core/document/ItemNode.h"

namespace kestrow::media::views::ui {

namespace {

constexpr double captionSize = 12;
constexpr double caption2Size = 11;
constexpr double chipTextSize = 13;

// CompactRows picks an item's text for directive rows by the same rule; the two have to agree, or
// rows would differ in what they show of an item.
kf::Text compactItemText(const document::ItemNode& node) {
  return node.displayContent().value_or(node.contentRawText());
}

// A pill: the value in the caption size on a capsule of secondary at 0.08, in secondary.
Gtk::Widget* pill(const kf::Text& value, const rendered::ui::ItemViewEnvironment& environment) {
  const kf::Rgba secondary = environment.drawn(environment.theme.secondary);
  auto* label = mediaLabel(kf::toUtf8(value), {.size = captionSize, .color = secondary});
  label->set_name("pill");
  // The margins sit on the label inside the capsule, so the capsule's background reaches past the
  // text by 4 at the sides and 1 above and below.
  label->set_margin_start(4);
  label->set_margin_end(4);
  label->set_margin_top(1);
  label->set_margin_bottom(1);
  auto* capsule = Gtk::make_managed<Gtk::Box>();
  capsule->append(*label);
  capsule->set_valign(Gtk::Align::CENTER);
  auto provider = Gtk::CssProvider::create();
  // Turns a channel from 0 to 1 into a rounded byte for CSS: 0.5 becomes 128. The opacity is
  // written out as 0.08, so the alpha of secondary has no effect here.
  const auto channel = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
  provider->load_from_data("* { border-radius: 999px; background-color: rgba(" +
                           channel(secondary.red) + "," + channel(secondary.green) + "," +
                           channel(secondary.blue) + ",0.08); }");
  // A provider added to one widget's style context applies to that widget alone, which is why the
  // "*" rule does not colour the label inside or other capsules.
  capsule->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return capsule;
}

// Serves both hidden pills inside a chip and hidden pairs at the end of a metadata row, so one row
// can hold several of these labels.
Gtk::Widget* moreCount(int count, const rendered::ui::ItemViewEnvironment& environment) {
  auto* label =
      mediaLabel("+" + std::to_string(count),
                 {.size = caption2Size, .color = environment.drawn(environment.theme.tertiary)});
  label->set_name("moreCount");
  return label;
}

Gtk::Widget* chipView(const CompactChip& chip,
                      const rendered::ui::ItemViewEnvironment& environment) {
  // Tags and aliases carry their content in pills and leave text empty, so they take their own
  // path and return before the text labels.
  const bool pills =
      chip.kind == CompactChip::Kind::tags || chip.kind == CompactChip::Kind::aliases;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pills ? 4 : 6);
  box->set_name("chip:" + kf::toUtf8(chip.key));
  const kf::Rgba symbolColor = environment.color(chip.symbolColor);
  auto* icon = mediaSymbol(chip.symbol, chip.smallSymbol ? 9 : captionSize, symbolColor);
  icon->set_valign(Gtk::Align::CENTER);
  box->append(*icon);
  if (pills) {
    for (const kf::Text& value : chip.pills) box->append(*pill(value, environment));
    if (chip.hiddenPills > 0) box->append(*moreCount(chip.hiddenPills, environment));
    return box;
  }
  const kf::Rgba text = environment.text.renderedText;
  // Set for a source that is an http or https address; a source of any other text falls through to
  // the plain label below.
  if (chip.link) {
    auto* link =
        mediaLabel(kf::toUtf8(chip.text), {.size = chipTextSize,
                                           .color = environment.drawn(environment.theme.linkColor),
                                           .ellipsize = Pango::EllipsizeMode::MIDDLE,
                                           .underline = true});
    link->set_name("chipLink");
    gtk_widget_set_cursor_from_name(GTK_WIDGET(link->gobj()), "pointer");
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect(
        [url = *chip.link, gesture = click.get()](int, double, double) {
          // Claiming the click keeps gestures on the widgets around the link from acting on it as
          // well.
          gesture->set_state(Gtk::EventSequenceState::CLAIMED);
          rendered::openExternalURL(url);
        });
    link->add_controller(click);
    box->append(*link);
    return box;
  }
  auto* label =
      mediaLabel(kf::toUtf8(chip.text),
                 {.size = chipTextSize,
                  .color = text,
                  .ellipsize = chip.kind == CompactChip::Kind::source ? Pango::EllipsizeMode::MIDDLE
                                                                      : Pango::EllipsizeMode::END});
  label->set_name("chipText");
  box->append(*label);
  return box;
}

}  // namespace

CompactMediaRow::CompactMediaRow(
    const std::string& icon, const std::string& label,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  set_name("compactMediaRow");
  auto* symbol = mediaSymbol(icon, 14, environment->drawn(environment->theme.tertiary));
  // The symbol asks for at least 16 across, so names line up from row to row although symbols
  // differ in width.
  symbol->set_size_request(16, -1);
  symbol->set_valign(Gtk::Align::CENTER);
  append(*symbol);
  auto* name = mediaLabel(label, {.size = 15,
                                  .color = environment->text.renderedText,
                                  .ellipsize = Pango::EllipsizeMode::MIDDLE});
  name->set_name("mediaName");
  append(*name);
}

CompactMediaRow* CompactMediaRow::forReference(
    std::string_view reference,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment) {
  const CompactMediaRowValues values = compactMediaRowValues(reference);
  // The row is managed: the caller must put it into a parent, which then owns it.
  return Gtk::make_managed<CompactMediaRow>(values.icon, values.label, std::move(environment));
}

CompactHeadingRow::CompactHeadingRow(
    const document::ItemNode& node,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2) {
  set_name("compactHeadingRow");
  // Requests a minimum height for the row, and the START alignment keeps a taller parent from
  // stretching it.
  set_size_request(-1, height);
  set_valign(Gtk::Align::START);
  auto* title = mediaLabel(kf::toUtf8(compactItemText(node)),
                           {.size = 17,
                            .color = environment->drawn(environment->theme.heading),
                            .semibold = true,
                            .tracking = 0.3,
                            .ellipsize = Pango::EllipsizeMode::END});
  title->set_name("headingTitle");
  title->set_hexpand(true);
  title->set_halign(Gtk::Align::FILL);
  // The title takes all height the hairline leaves and sits at its lower end, so the text rests
  // just above the line, with the box spacing of 2 between them.
  title->set_vexpand(true);
  title->set_valign(Gtk::Align::END);
  append(*title);
  auto* hairline = Gtk::make_managed<Gtk::Box>();
  hairline->set_name("hairline");
  hairline->set_size_request(-1, 1);
  const kf::Rgba secondary = environment->drawn(environment->theme.secondary);
  auto provider = Gtk::CssProvider::create();
  const auto channel = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
  // The hairline is an empty box, so its background is all there is to see; min-height keeps it 1
  // pixel high. As with the pills, the opacity is fixed and the alpha of secondary is not used.
  provider->load_from_data("* { min-height: 1px; background-color: rgba(" + channel(secondary.red) +
                           "," + channel(secondary.green) + "," + channel(secondary.blue) +
                           ",0.25); }");
  hairline->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  append(*hairline);
}

CompactDirectiveRow::CompactDirectiveRow(
    const document::ItemNode& node, const markup::PrefixMapping& mapping,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL) {
  set_name("compactDirectiveRow");
  auto* label = mediaLabel(kf::toUtf8(compactDirectiveText(node, mapping)),
                           {.size = 15,
                            .color = environment->drawn(environment->theme.secondary),
                            .ellipsize = Pango::EllipsizeMode::END});
  label->set_name("directiveText");
  // Fades the label as a whole, on top of whatever alpha the secondary colour already has.
  label->set_opacity(0.7);
  label->set_hexpand(true);
  append(*label);
}

CompactMetadataRow::CompactMetadataRow(
    const document::ItemNode& node,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      values_(compactMetadataRowValues(compactItemText(node))) {
  set_name("compactMetadataRow");
  // Pills are built without an ellipsize mode, so a long row may not fit its width; what sticks
  // out is clipped at the row's edge.
  set_overflow(Gtk::Overflow::HIDDEN);
  // hiddenPairs is tested too because the first three pairs may all yield no chip, for instance
  // when they are empty. Four such pairs show just "+1".
  if (!values_.chips.empty() || values_.hiddenPairs > 0) {
    for (const CompactChip& chip : values_.chips) append(*chipView(chip, *environment));
    if (values_.hiddenPairs > 0) append(*moreCount(values_.hiddenPairs, *environment));
    return;
  }
  if (values_.freeform) {
    // Replaces the spacing of 8 meant for chips, since here the box holds one symbol and its text.
    set_spacing(6);
    const kf::Rgba tertiary = environment->drawn(environment->theme.tertiary);
    auto* quote = mediaSymbol("text.quote", captionSize, tertiary);
    quote->set_valign(Gtk::Align::CENTER);
    append(*quote);
    auto* text = mediaLabel(kf::toUtf8(*values_.freeform),
                            {.size = chipTextSize, .color = tertiary, .italic = true});
    text->set_name("freeform");
    append(*text);
  }
}

}  // namespace kestrow::media::views::ui
