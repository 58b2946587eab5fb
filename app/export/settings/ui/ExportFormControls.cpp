/*
 * Builds the small widgets that export setup forms are made of: captions, symbols, bound text
 * fields, the readiness pill, titled cards, note rows and the folder row. Both text fields follow
 * one path: lay out the caption and frame, show the bound text, then start writing edits back to
 * the binding. Their `refreshing_` flag keeps text that was put there by a refresh from being
 * written back as an edit. Colours and type sizes come from CSS classes, so a change of state is
 * mostly a swap of classes.
 */
#include "app/export/settings/ui/ExportFormControls.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "app/export/settings/ExportDestinationFields.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// There is no `default`, so a compiler can warn when a new state is added. `ready` leaves the
// switch and shares the final return, which gives green.
const char* toneClass(DestinationReadiness::Kind state) {
  switch (state) {
    case DestinationReadiness::Kind::needsSetup:
      return "kestrow-export-tone-amber";
    case DestinationReadiness::Kind::exportFailed:
      return "kestrow-export-tone-pill-red";
    case DestinationReadiness::Kind::ready:
      break;
  }
  return "kestrow-export-tone-green";
}

void styleLabel(Gtk::Label& label, std::initializer_list<const char*> classes) {
  for (const char* name : classes) label.add_css_class(name);
}

// Edits of the field write through to the binding, except while `refreshing` (the field is
// being shown the bound text).
void writeThrough(Gtk::Editable& field, const ExportTextBinding& binding, const bool& refreshing) {
  // The handler keeps references, not copies, so field, binding and flag must live as long as the
  // connection. The callers pass members of one widget, which must therefore stay at its address.
  field.signal_changed().connect([&field, &binding, &refreshing] {
    if (!refreshing && binding.set) binding.set(kf::toUtf16(std::string(field.get_text())));
  });
}

// Shows the bound text in the field when it differs.
void showBound(Gtk::Editable& field, const ExportTextBinding& binding, bool& refreshing) {
  if (!binding.get) return;
  const std::string shown = kf::toUtf8(binding.get());
  // Setting equal text again would move the cursor, which would disturb typing when a refresh
  // follows the user's own edit.
  if (shown == std::string(field.get_text())) return;
  // `set_text` emits `changed` before it returns, so the flag has to be up around exactly this
  // call.
  refreshing = true;
  field.set_text(shown);
  refreshing = false;
}

// Takes the entry as a plain widget so that both kinds of field can share the layout. The caption
// is a separate label, so the same title is also set as the entry's accessible name.
void makeFieldFrame(Gtk::Box& column, Gtk::Label& label, Gtk::Box& frame, Gtk::Widget& entry,
                    const kf::Text& title) {
  label.set_text(kf::toUtf8(title));
  label.set_xalign(0);
  styleLabel(label, {"kestrow-export-caption", "kestrow-export-secondary"});
  column.append(label);
  frame.add_css_class("kestrow-export-field");
  frame.set_cursor("text");
  entry.set_hexpand(true);
  entry.set_cursor("text");
  setAccessibleLabel(entry, title);
  frame.append(entry);
  column.append(frame);
}

}  // namespace

// Changes ASCII letters only and leaves the length as it was: "d" (100) becomes 100 - 97 + 65 =
// 68, "D", while "é" stays, so "Média" gives "MéDIA".
kf::Text upperCasedTitle(kf::Text text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The label is managed: the container it is appended to owns it, so callers must place it and
// never delete it.
Gtk::Label* makeExportLabel(const kf::Text& text, std::initializer_list<const char*> classes) {
  auto* label = Gtk::make_managed<Gtk::Label>(kf::toUtf8(text));
  label->set_xalign(0);
  styleLabel(*label, classes);
  return label;
}

Gtk::Label* makeWrappingLabel(const kf::Text& text, std::initializer_list<const char*> classes) {
  Gtk::Label* label = makeExportLabel(text, classes);
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
  // A natural width of about one character keeps a long text from widening the window; `hexpand`
  // then gives the label the row's spare width to wrap in.
  label->set_max_width_chars(1);
  label->set_hexpand(true);
  return label;
}

Gtk::Image* makeSymbol(std::string_view symbol, int pixelSize) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(rendered::ui::symbolIconName(symbol));
  image->set_pixel_size(pixelSize);
  return image;
}

void setAccessibleLabel(Gtk::Widget& widget, const kf::Text& label) {
  const std::string text = kf::toUtf8(label);
  // The -1 ends the variadic list of properties and must stay last.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 text.c_str(), -1);
}

void setAccessibleDescription(Gtk::Widget& widget, const kf::Text& description) {
  const std::string text = kf::toUtf8(description);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 text.c_str(), -1);
}

// Can be run again on the same button to change its look, which is why the other branch removes
// the subtle class. With focus on click off, a click leaves the focus where it was, and the
// keyboard can still reach the button.
void applyExportGhostButtonStyle(Gtk::Button& button, GhostButtonLook look) {
  button.add_css_class("kestrow-export-ghost");
  if (look == GhostButtonLook::subtle) {
    button.add_css_class("kestrow-export-subtle");
  } else {
    button.remove_css_class("kestrow-export-subtle");
  }
  button.set_cursor("pointer");
  button.set_focus_on_click(false);
}

ReadinessPill::ReadinessPill(DestinationReadiness::Kind state)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5), state_(state) {
  add_css_class("kestrow-export-pill");
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::START);
  dot_.add_css_class("kestrow-export-dot");
  dot_.set_valign(Gtk::Align::CENTER);
  append(dot_);
  styleLabel(text_, {"kestrow-export-caption", "kestrow-export-semibold"});
  append(text_);
  // Read out once, as "Status: …", by the pill itself.
  gtk_accessible_update_state(GTK_ACCESSIBLE(text_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_accessible_update_state(GTK_ACCESSIBLE(dot_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  // `state_` already equals `state` here; the first call gets past the early return only because
  // the text is still empty.
  setState(state);
}

void ReadinessPill::setState(DestinationReadiness::Kind state) {
  if (state == state_ && !text_.get_text().empty()) return;
  // The old tone is looked up from `state_`, so it must go before `state_` is overwritten. From
  // `needsSetup` to `ready`, amber is removed and green added; in the other order amber would stay
  // on.
  remove_css_class(toneClass(state_));
  state_ = state;
  add_css_class(toneClass(state_));
  text_.set_text(kf::toUtf8(readinessPillText(state_)));
  setAccessibleLabel(*this, readinessAccessibleLabel(state_));
}

// Without a title the caption is not added at all, so no blank line or spacing is left above the
// content.
ExportCardSection::ExportCardSection(std::optional<kf::Text> title)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4) {
  if (title) {
    title_.set_text(kf::toUtf8(upperCasedTitle(*title)));
    title_.set_xalign(0);
    styleLabel(title_,
               {"kestrow-export-caption2", "kestrow-export-medium", "kestrow-export-tertiary"});
    append(title_);
  }
  append(content_);
}

ExportStyledTextField::ExportStyledTextField(const kf::Text& label, const kf::Text& placeholder,
                                             ExportTextBinding text)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), binding_(std::move(text)) {
  makeFieldFrame(*this, label_, frame_, entry_, label);
  entry_.set_placeholder_text(kf::toUtf8(placeholder));
  entry_.set_has_frame(false);
  // The first text is shown before the handler is connected, so building the field never writes to
  // the binding. From here on `binding_` must be used, since `text` has been moved from.
  refresh();
  writeThrough(entry_, binding_, refreshing_);
}

void ExportStyledTextField::refresh() { showBound(entry_, binding_, refreshing_); }

ExportStyledSecureField::ExportStyledSecureField(const kf::Text& label, const kf::Text& placeholder,
                                                 ExportTextBinding text)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), binding_(std::move(text)) {
  makeFieldFrame(*this, label_, frame_, entry_, label);
  // The property is set by name, so a misspelling would show only at run time. The `Glib::ustring`
  // makes the value a string one.
  entry_.set_property("placeholder-text", Glib::ustring(kf::toUtf8(placeholder)));
  refresh();
  writeThrough(entry_, binding_, refreshing_);
}

void ExportStyledSecureField::refresh() { showBound(entry_, binding_, refreshing_); }

// Returns the slot, not the image, so the icon's class has to be passed in. The top alignment and
// 2 pixel margin keep the symbol beside the first line when the text wraps.
Gtk::Widget* makeFirstLineSymbol(std::string_view symbol, const char* iconClass) {
  Gtk::Image* icon = makeSymbol(symbol, 11);
  icon->add_css_class(iconClass);
  // The symbol sits in a slot of its own: an image reports a baseline, and a row measured for
  // a width stacks its children's baselines (the symbol's lower part under the caption's),
  // which would make the row a pixel taller than its width-free height, and GTK warns of
  // overlapping widgets at map. A box passes no baseline on.
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  slot->set_valign(Gtk::Align::START);
  slot->set_margin_top(2);
  slot->append(*icon);
  return slot;
}

namespace {

void buildNoteRow(Gtk::Box& row, const kf::Text& text, std::string_view symbol,
                  const char* iconClass) {
  row.append(*makeFirstLineSymbol(symbol, iconClass));
  row.append(*makeWrappingLabel(text, {"kestrow-export-caption", "kestrow-export-secondary"}));
}

}  // namespace

ExportInfoRow::ExportInfoRow(const kf::Text& text) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  buildNoteRow(*this, text, "info.circle.fill", "kestrow-export-info-icon");
}

ExportWarningRow::ExportWarningRow(const kf::Text& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  buildNoteRow(*this, text, "exclamationmark.triangle.fill", "kestrow-export-warning-icon");
}

// The row picks nothing itself: a click only runs `onPick`, if there is one, and the shown path
// stays until `setResolvedPath` is called.
ExportFolderPickerRow::ExportFolderPickerRow(std::optional<kf::Text> resolvedPath,
                                             std::function<void()> onPick)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), onPick_(std::move(onPick)) {
  path_.set_xalign(0);
  path_.set_hexpand(true);
  path_.set_single_line_mode(true);
  // Cutting in the middle keeps both the start of a long path and the folder's own name readable.
  path_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  path_.add_css_class("kestrow-export-caption");
  append(path_);
  choose_.set_label("Choose…");
  choose_.set_cursor("pointer");
  choose_.signal_clicked().connect([this] {
    if (onPick_) onPick_();
  });
  append(choose_);
  setResolvedPath(std::move(resolvedPath));
}

// Both tones are removed first, so repeated calls never leave the two on together. Only an absent
// value counts as no folder; an empty text is shown as it is.
void ExportFolderPickerRow::setResolvedPath(std::optional<kf::Text> resolvedPath) {
  path_.remove_css_class("kestrow-export-secondary");
  path_.remove_css_class("kestrow-export-tertiary");
  if (resolvedPath) {
    path_.set_text(kf::toUtf8(*resolvedPath));
    path_.add_css_class("kestrow-export-secondary");
  } else {
    path_.set_text(kf::toUtf8(kf::tr("No folder selected", "A destination has no folder yet")));
    path_.add_css_class("kestrow-export-tertiary");
  }
}

}  // namespace kestrow::exporting::ui
