/*
 * Builds the form for one callout's look and the style sheet behind the callout rows. Control
 * handlers only report the new value through the actions; the owner stores it and calls `show`,
 * which repaints the controls and the preview from the given state. Widgets carry a palette class
 * rather than a colour, and the display-wide sheet has the rules that colour it. Swatches and icon
 * cells are built in the order of the palette entries and the icon choices, and `show` finds them
 * again by index, so both lists must stay the same while an editor lives.
 */
#include "app/settings/markup/ui/CalloutInlineEditor.h"

#include <string>
#include <utility>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/markup/ui/MarkupRowCss.h"
#include "app/settings/ui/SettingsCss.h"
#include "core/themes/CalloutColorPalette.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::ui {

namespace {

using themes::CalloutColorPalette;

// Links a palette entry to its CSS class; the sheet and the widgets both go through here, so the
// two names cannot drift apart. An id "blue" would become "kestrow-palette-blue".
std::string paletteClass(kf::TextView id) { return "kestrow-palette-" + kf::toUtf8(id); }

// Sets the name that assistive technology reads, needed for controls such as swatches that show no
// text. The final -1 ends GTK's variadic property list.
void setLabel(Gtk::Widget& widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
  if (on) {
    widget.add_css_class(name);
  } else {
    widget.remove_css_class(name);
  }
}

// Focus on click is off so that pressing a swatch, cell or chip leaves the keyboard focus where it
// was, for instance in the name field.
Gtk::Button& plainButton(Gtk::Button& button, const char* cssClass) {
  button.set_has_frame(false);
  button.set_focus_on_click(false);
  button.set_cursor("pointer");
  button.set_valign(Gtk::Align::CENTER);
  button.add_css_class(cssClass);
  return button;
}

}  // namespace

// Builds the whole sheet as text: first the rules that depend on the theme alone, then a group per
// palette entry. The result depends only on the theme and the palette, so equal input gives equal
// text.
std::string calloutRowStyleSheet(const themes::Theme& theme) {
  const std::string secondary = cssColour(theme.secondary, 1.0);
  const std::string tertiary = cssColour(theme.tertiary, 1.0);
  const std::string text = cssColour(theme.renderedText, 1.0);
  std::string sheet =
      ".kestrow-callout-caption { font-size: smaller; color: " + secondary +
      "; }\n"
      ".kestrow-callout-name { min-height: 0; padding: 2px 4px; border: none; box-shadow: none; "
      "outline: none; border-radius: 4px; background-color: " +
      cssColour(theme.secondary, 0.08) + "; color: " + text +
      "; }\n"
      ".kestrow-callout-name > text > placeholder { color: " +
      tertiary +
      "; opacity: 1; }\n"
      ".kestrow-prefix-field.kestrow-callout-prefix { color: inherit; }\n"
      ".kestrow-callout-swatch, .kestrow-callout-swatch:hover { min-width: 18px; min-height: "
      "18px; padding: 0; margin: 1.5px; border-radius: 50%; border: none; box-shadow: none; }\n"
      ".kestrow-callout-swatch.kestrow-selected { box-shadow: 0 0 0 1.5px " +
      text +
      "; }\n"
      ".kestrow-callout-cell, .kestrow-callout-cell:hover, .kestrow-callout-chip, "
      ".kestrow-callout-chip:hover, .kestrow-callout-plain, .kestrow-callout-plain:hover { "
      "padding: 0; margin: 0; min-height: 0; border: none; box-shadow: none; border-radius: "
      "4px; background: none; }\n"
      ".kestrow-callout-cell { min-width: 22px; min-height: 22px; color: " +
      tertiary +
      "; }\n"
      ".kestrow-callout-chip { min-width: 24px; min-height: 24px; font-size: 12px; color: " +
      tertiary +
      "; }\n"
      ".kestrow-callout-chip.kestrow-on { font-weight: bold; color: " +
      text + "; background-color: " + cssColour(theme.renderedText, 0.08) +
      "; }\n"
      ".kestrow-callout-italic { font-style: italic; }\n"
      ".kestrow-callout-preview { padding: 8px 12px; border-radius: 4px; }\n"
      ".kestrow-callout-preview-name { font-weight: 500; }\n"
      ".kestrow-callout-body { font-weight: normal; font-style: normal; }\n"
      ".kestrow-callout-body.kestrow-on { font-weight: 500; }\n"
      ".kestrow-callout-body.kestrow-italic { font-style: italic; }\n"
      ".kestrow-callout-line-symbol { color: " +
      tertiary + "; }\n";
  // Each entry gets a swatch fill, a selected-cell colour, a tint for text and symbols, and a
  // preview card background that depends on light or dark. A palette class does not colour an
  // unselected icon cell, since that rule also asks for kestrow-selected.
  for (const auto& entry : CalloutColorPalette::entries()) {
    const std::string cls = "." + paletteClass(entry.id);
    const std::string base = cssColour(entry.baseNSColor, 1.0);
    sheet += ".kestrow-callout-swatch" + cls + " { background-color: " + base + "; }\n";
    sheet += ".kestrow-callout-cell.kestrow-selected" + cls + " { color: " + base +
             "; background-color: " + cssColour(entry.baseNSColor, 0.12) + "; }\n";
    sheet += ".kestrow-callout-tint" + cls + " { color: " + base + "; }\n";
    sheet += ".kestrow-callout-preview" + cls + " { background-color: " +
             cssColour(entry.backgroundColor(theme.isDark), 1.0) + "; }\n";
  }
  return sheet;
}

void useCalloutRowCss(const themes::Theme& theme) {
  useMarkupRowCss(theme);
  // One sheet is shared by all rows and editors, so the last theme loaded applies to every one of
  // them.
  static DisplayStyleSheet sheet;
  sheet.load(calloutRowStyleSheet(theme));
}

CalloutInlineEditor::CalloutInlineEditor(bool hasPrefixField, CalloutEditorActions actions,
                                         themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), actions_(std::move(actions)), theme_(std::move(theme)) {
  useCalloutRowCss(theme_);
  set_margin_start(4);
  set_halign(Gtk::Align::FILL);

  // Prefix and name.
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  append(*first);
  // Stacks a translated caption over the field and returns the box, so the caller can let the name
  // column take the spare width.
  const auto column = [first](const char* caption, Gtk::Widget& field) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* label = Gtk::make_managed<Gtk::Label>(kf::toUtf8(kf::tr(caption, "Callout editor")));
    label->set_xalign(0);
    label->add_css_class("kestrow-callout-caption");
    box->append(*label);
    box->append(field);
    first->append(*box);
    return box;
  };
  // Without the field prefix_ stays null, which `show` checks before touching it.
  if (hasPrefixField) {
    prefix_ = std::make_unique<Gtk::Entry>();
    prefix_->add_css_class("kestrow-prefix-field");
    prefix_->add_css_class("kestrow-callout-prefix");
    prefix_->set_alignment(0.5);
    prefix_->set_width_chars(1);
    prefix_->set_max_width_chars(1);
    prefix_->set_size_request(32, -1);
    prefix_->set_halign(Gtk::Align::START);
    prefix_->set_has_frame(false);
    setLabel(*prefix_, kf::toUtf8(kf::tr("Prefix", "Callout editor")));
    prefix_->signal_changed().connect([this] {
      // set_text in `show` emits this signal too; without the check, painting a state would be
      // reported as a user's edit and could loop through the owner back into `show`.
      if (updating_) return;
      if (actions_.onPrefix) actions_.onPrefix(kf::toUtf16(prefix_->get_text().raw()));
    });
    column("Prefix", *prefix_);
  }
  name_.add_css_class("kestrow-callout-name");
  name_.set_has_frame(false);
  name_.set_hexpand(true);
  setLabel(name_, kf::toUtf8(kf::tr("Name", "Callout editor")));
  name_.signal_changed().connect([this] {
    if (updating_) return;
    if (actions_.onName) actions_.onName(kf::toUtf16(name_.get_text().raw()));
  });
  column("Name", name_)->set_hexpand(true);

  // Colour.
  Gtk::Box& colours = block("Color");
  auto* swatchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  colours.append(*swatchRow);
  for (const auto& entry : CalloutColorPalette::entries()) {
    auto swatch = std::make_unique<Gtk::Button>();
    plainButton(*swatch, "kestrow-callout-swatch");
    swatch->add_css_class(paletteClass(entry.id));
    swatch->set_size_request(18, 18);
    setLabel(*swatch, kf::toUtf8(entry.name));
    // The handler keeps its own id and only reports it; the selection ring moves when the owner
    // calls `show`.
    swatch->signal_clicked().connect([this, id = entry.id] {
      if (actions_.onColor) actions_.onColor(id);
    });
    swatchRow->append(*swatch);
    swatches_.push_back(std::move(swatch));
  }

  // Icon.
  Gtk::Box& icons = block("Icon");
  auto* grid = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
  icons.append(*grid);
  Gtk::Box* iconRow = nullptr;
  const auto& choices = calloutIconChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Twelve cells to a row: indexes 0, 12 and 24 start new rows, so 30 choices would give rows of
    // 12, 12 and 6. Index 0 also makes the first row before iconRow is used.
    if (i % 12 == 0) {
      iconRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
      grid->append(*iconRow);
    }
    auto image = std::make_unique<Gtk::Image>();
    image->set_from_icon_name(rendered::ui::symbolIconName(choices[i]));
    image->set_pixel_size(11);
    auto cell = std::make_unique<Gtk::Button>();
    plainButton(*cell, "kestrow-callout-cell");
    cell->set_size_request(22, 22);
    cell->set_child(*image);
    setLabel(*cell, std::string(choices[i]));
    cell->signal_clicked().connect([this, name = choices[i]] {
      if (actions_.onIcon) actions_.onIcon(kf::toUtf16(name));
    });
    iconRow->append(*cell);
    // The cells and images are not managed widgets, so these vectors own them, and index i here is
    // index i of the icon choices.
    cells_.push_back(std::move(cell));
    cellImages_.push_back(std::move(image));
  }

  // Style: fixed letters, never translated.
  Gtk::Box& style = block("Style");
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  style.append(*chips);
  for (Gtk::Button* chip : {&bold_, &italic_}) {
    plainButton(*chip, "kestrow-callout-chip");
    chip->set_size_request(24, 24);
    chips->append(*chip);
  }
  bold_.set_label("B");
  italic_.set_label("I");
  italic_.add_css_class("kestrow-callout-italic");
  setLabel(bold_, kf::toUtf8(kf::tr("Bold", "Callout editor style chip")));
  setLabel(italic_, kf::toUtf8(kf::tr("Italic", "Callout editor style chip")));
  bold_.signal_clicked().connect([this] {
    // Reports the opposite of the last state shown. With shown_.bold false a click reports true,
    // and further clicks report true again until `show` brings the new state.
    if (actions_.onBold) actions_.onBold(!shown_.bold);
  });
  italic_.signal_clicked().connect([this] {
    if (actions_.onItalic) actions_.onItalic(!shown_.italic);
  });

  // Preview.
  Gtk::Box& previewBlock = block("Preview");
  preview_.add_css_class("kestrow-callout-preview");
  preview_.set_hexpand(true);
  previewBlock.append(preview_);
  previewIcon_.add_css_class("kestrow-callout-tint");
  previewIcon_.set_pixel_size(11);
  previewName_.add_css_class("kestrow-callout-tint");
  previewName_.add_css_class("kestrow-callout-preview-name");
  previewName_.set_xalign(0);
  previewHeader_.append(previewIcon_);
  previewHeader_.append(previewName_);
  preview_.append(previewHeader_);
  previewBody_.set_text(kf::toUtf8(
      kf::tr("This is how your callout will look with actual content. Formatting and color "
             "update live as you change settings above.",
             "Callout editor preview text")));
  previewBody_.set_wrap(true);
  previewBody_.set_xalign(0);
  previewBody_.add_css_class("kestrow-callout-body");
  preview_.append(previewBody_);
}

CalloutInlineEditor::~CalloutInlineEditor() = default;

// Appends a captioned section to the editor and returns its box, to which the caller adds the
// controls. The box is managed, so the editor owns it as a child and the reference holds while it
// stays there.
Gtk::Box& CalloutInlineEditor::block(const char* caption) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  auto* label = Gtk::make_managed<Gtk::Label>(kf::toUtf8(kf::tr(caption, "Callout editor")));
  label->set_xalign(0);
  label->add_css_class("kestrow-callout-caption");
  box->append(*label);
  append(*box);
  return *box;
}

std::vector<Gtk::Button*> CalloutInlineEditor::swatches() {
  std::vector<Gtk::Button*> all;
  for (auto& swatch : swatches_) all.push_back(swatch.get());
  return all;
}

std::vector<Gtk::Button*> CalloutInlineEditor::iconCells() {
  std::vector<Gtk::Button*> all;
  for (auto& cell : cells_) all.push_back(cell.get());
  return all;
}

// Removes every palette class before adding one: with two on a widget, the rule later in the sheet
// would win, whatever the callout's colour. The class comes from the resolved entry, not the raw
// id, for which the sheet may have no rules.
void useCalloutPalette(Gtk::Widget& widget, kf::TextView paletteId) {
  for (const auto& entry : CalloutColorPalette::entries()) {
    widget.remove_css_class(paletteClass(entry.id));
  }
  widget.add_css_class(paletteClass(CalloutColorPalette::entry(paletteId).id));
}

// Reloading the sheet is enough, as the widgets hold class names and no colours.
void CalloutInlineEditor::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useCalloutRowCss(theme_);
}

void CalloutInlineEditor::show(const CalloutEditState& state, bool prefixError,
                               kf::TextView namePlaceholder) {
  shown_ = state;
  updating_ = true;
  if (prefix_) {
    const std::string text = kf::toUtf8(state.prefix);
    // Text that already matches is left alone, because set_text would move the cursor while the
    // user types. When the owner's text differs, it replaces the field's and the cursor goes to
    // the end.
    if (prefix_->get_text().raw() != text) {
      prefix_->set_text(text);
      prefix_->set_position(-1);
    }
    setClass(*prefix_, "kestrow-error", prefixError);
  }
  const std::string name = kf::toUtf8(state.name);
  if (name_.get_text().raw() != name) {
    name_.set_text(name);
    name_.set_position(-1);
  }
  const std::string placeholder = kf::toUtf8(namePlaceholder);
  name_.set_placeholder_text(placeholder);
  updating_ = false;

  // Every colour of the callout comes from the resolved palette entry; only an exact id marks
  // a swatch.
  const auto& entries = CalloutColorPalette::entries();
  // An id absent from the entries still gets a colour for the preview here, while the loop below
  // compares the raw id and so leaves selectedSwatch_ empty.
  const kf::Text& resolved = CalloutColorPalette::entry(state.color).id;
  selectedSwatch_.reset();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool selected = entries[i].id == state.color;
    if (selected) selectedSwatch_ = i;
    setClass(*swatches_[i], "kestrow-selected", selected);
  }
  const auto& choices = calloutIconChoices();
  selectedIcon_.reset();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // An icon outside the choices selects no cell, yet the preview still looks it up through
    // symbolIconName.
    const bool selected = kf::toUtf16(choices[i]) == state.icon;
    if (selected) selectedIcon_ = i;
    setClass(*cells_[i], "kestrow-selected", selected);
    useCalloutPalette(*cells_[i], resolved);
  }
  setClass(bold_, "kestrow-on", state.bold);
  setClass(italic_, "kestrow-on", state.italic);

  useCalloutPalette(preview_, resolved);
  useCalloutPalette(previewIcon_, resolved);
  useCalloutPalette(previewName_, resolved);
  previewIcon_.set_from_icon_name(rendered::ui::symbolIconName(kf::toUtf8(state.icon)));
  // User text goes in as plain text, as typed.
  previewName_.set_text(state.name.empty() ? placeholder : name);
  // Bold and italic change the preview's body only; the callout's name keeps its own weight.
  setClass(previewBody_, "kestrow-on", state.bold);
  setClass(previewBody_, "kestrow-italic", state.italic);
}

}  // namespace kestrow::settings::ui
