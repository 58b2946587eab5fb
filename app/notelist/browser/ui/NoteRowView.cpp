/*
 * Lays out one row of the note list and redraws it from a NoteRowContent. The constructor builds
 * the widget tree and wires the rename field's key, focus and text signals once; `show` then only
 * fills, colours, shows or hides those parts, so one row can be reused for many notes. `rename_`
 * links the two halves: `show` stores or clears it, and the signal handlers do nothing without it.
 * Label colours are set as Pango attributes, while the status dot and the tag chips get their
 * backgrounds from a CSS provider kept on each widget.
 */
#include "app/notelist/browser/ui/NoteRowView.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <pango/pango.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "app/themes/SystemColors.h"

namespace kestrow::notelist::browser::ui {

namespace {

// Used as an absolute Pango size: 15 * PANGO_SCALE (1024) = 15360, which Pango reads in device
// units and does not scale by the font resolution.
constexpr int hotkeyPointSize = 15;

// Turns a 0 to 1 colour part into Pango's 16-bit range. The clamp comes first, since a value
// outside the range would not fit guint16; 0.5 gives 32767.5, cut to 32767.
guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

kf::Rgba drawn(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

// Colours the bytes from `start` up to but not including `end`. Pango counts UTF-8 bytes, not
// characters, and an `end` of G_MAXUINT reaches to the end of the text whatever its length. The
// list takes ownership of the attribute, so it is not freed here.
void addColour(PangoAttrList* list, const kf::Rgba& colour, guint start, guint end) {
  PangoAttribute* foreground =
      pango_attr_foreground_new(channel(colour.red), channel(colour.green), channel(colour.blue));
  foreground->start_index = start;
  foreground->end_index = end;
  pango_attr_list_insert(list, foreground);
}

// Paints a label's text in one colour, as a Pango attribute (never markup: titles and tags are
// the user's text).
void setColouredText(Gtk::Label& label, const std::string& text, const kf::Rgba& colour) {
  label.set_text(text);
  PangoAttrList* list = pango_attr_list_new();
  addColour(list, colour, 0, G_MAXUINT);
  gtk_label_set_attributes(label.gobj(), list);
  // The label holds its own reference to the list, so the one from pango_attr_list_new is dropped
  // here.
  pango_attr_list_unref(list);
}

// The pin hot key: 15-point semibold monospaced text in one colour.
void setHotkeyText(Gtk::Label& label, const std::string& text, const kf::Rgba& colour) {
  label.set_text(text);
  PangoAttrList* list = pango_attr_list_new();
  addColour(list, colour, 0, G_MAXUINT);
  pango_attr_list_insert(list, pango_attr_size_new_absolute(hotkeyPointSize * PANGO_SCALE));
  pango_attr_list_insert(list, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  pango_attr_list_insert(list, pango_attr_family_new("monospace"));
  gtk_label_set_attributes(label.gobj(), list);
  pango_attr_list_unref(list);
}

// The desktop's accent colour, where the style names one.
kf::Rgba accentColour(Gtk::Widget& widget) {
  // The fallback blue. The lookup writes to `colour` only when the style defines the name, so its
  // result can be ignored.
  GdkRGBA colour{.red = 0.21F, .green = 0.52F, .blue = 0.89F, .alpha = 1};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS(void)
  gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), "accent_color",
                                 &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return {.red = colour.red, .green = colour.green, .blue = colour.blue, .alpha = colour.alpha};
}

// Gives the widget a CSS provider of its own, replacing the one from an earlier call. The provider
// is remembered as object data under `key`; without that, each redraw of a reused row would stack
// another provider on the same widget.
void paintBackground(Gtk::Widget& widget, const std::string& css) {
  static const char* const key = "kestrow-row-provider";
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  // The old provider must leave the style context before the data below is replaced, because
  // replacing the data drops the reference held under `key`.
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(widget.gobj()), key))) {
    gtk_style_context_remove_provider(context, old);
  }
  // This first reference passes to the object data at the end, which releases it when the data is
  // replaced or the widget is finalised. The style context takes a separate one.
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_set_data_full(G_OBJECT(widget.gobj()), key, provider, g_object_unref);
}

// Writes a colour as a CSS rgba() value. Adding 0.5 before the cast rounds to the nearest step:
// 0.5 * 255 + 0.5 = 128. `opacity` scales the colour's own alpha instead of replacing it, so alpha
// 0.5 with opacity 0.08 gives 0.04.
std::string cssRgba(const kf::Rgba& colour, double opacity) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)",
                static_cast<int>(colour.red * 255 + 0.5),
                static_cast<int>(colour.green * 255 + 0.5),
                static_cast<int>(colour.blue * 255 + 0.5), colour.alpha * opacity);
  return buffer;
}

}  // namespace

NoteRowView::NoteRowView() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
  add_css_class("kestrow-note-row");
  set_margin_top(2);
  set_margin_bottom(2);
  set_valign(Gtk::Align::CENTER);
  lines_.set_halign(Gtk::Align::START);
  titleLine_.set_valign(Gtk::Align::CENTER);

  statusDot_.set_size_request(6, 6);
  statusDot_.set_valign(Gtk::Align::CENTER);
  statusDot_.set_margin_end(4);
  statusDot_.add_css_class("kestrow-status-dot");
  priorityFlag_.set_text("\u2691");
  priorityFlag_.set_margin_end(4);
  priorityFlag_.add_css_class("caption");
  title_.set_single_line_mode(true);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  title_.set_xalign(0);
  renameField_.set_placeholder_text("Note title");
  renameField_.set_has_frame(false);
  renameField_.set_hexpand(true);
  auto* pin = Gtk::make_managed<Gtk::Image>();
  pin->set_from_icon_name("view-pin-symbolic");
  pin->set_pixel_size(12);
  pin->set_margin_start(4);
  pinGlyph_ = pin;
  tags_.set_margin_start(4);
  tags_.set_valign(Gtk::Align::CENTER);
  // The append order is the order on screen. The title and the rename field sit side by side, and
  // `show` makes just one of them visible, so the field appears where the title was.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&statusDot_, &priorityFlag_, &title_,
                                                               &renameField_, pinGlyph_, &tags_}) {
    titleLine_.append(*part);
  }

  snippet_.set_single_line_mode(true);
  snippet_.set_ellipsize(Pango::EllipsizeMode::END);
  snippet_.set_xalign(0);
  snippet_.add_css_class("caption");
  matchCount_.add_css_class("caption");
  snippetLine_.append(snippet_);
  snippetLine_.append(matchCount_);

  lines_.append(titleLine_);
  lines_.append(snippetLine_);
  // The spacer takes the spare width, which pushes the hot key to the trailing edge.
  spacer_.set_hexpand(true);
  append(lines_);
  append(spacer_);
  append(hotkey_);

  // Return and keypad Enter commit the rename; everything else edits the field.
  auto keys = Gtk::EventControllerKey::create();
  // Ahead of the field's own text, which would take Return as its activation.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // Connected ahead of the default handler. The returned bool tells GTK whether the press was
  // consumed; false lets it travel on to the field as ordinary typing.
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) { return renameKeyPressed(keyval); }, false);
  renameField_.add_controller(keys);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(renameField_.gobj()), "text");
  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_enter().connect([this] {
    if (rename_ && rename_->focusChanged) rename_->focusChanged(true);
  });
  // The field's leave is told on the next idle turn, and only if the focus is still away: the
  // toolkit sends it while it moves the focus along the widget tree, and ending the rename then
  // would hide the field (and let the list rebuild its rows) in the middle of that walk.
  focus->signal_leave().connect([this, controller = focus.get()] {
    // track_obj ties the pending call to the row: if the row is destroyed before the idle turn,
    // the call is dropped and neither `this` nor `controller` is touched.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this, controller] {
          // Asks whether the focus is anywhere inside the field, since a GTK entry hands the
          // keyboard focus to an inner text widget.
          if (controller->contains_focus()) return;
          // `rename_` is looked up now and not at the time of the leave, as `show` may have
          // cleared or replaced it in between.
          if (rename_ && rename_->focusChanged) rename_->focusChanged(false);
        },
        *this));
  });
  renameField_.add_controller(focus);
  renameField_.signal_changed().connect([this] {
    // The signal also fires for the set_text call in `show`; `filling_` keeps that from being
    // reported as typing.
    if (filling_ || !rename_ || !rename_->textChanged) return;
    rename_->textChanged(kf::toUtf16(renameField_.get_text().raw()));
  });
}

// Commit and cancel keys count as consumed even when the matching callback is empty, so they never
// reach the field during a rename. Outside a rename nothing is consumed.
bool NoteRowView::renameKeyPressed(unsigned keyval) {
  if (!rename_) return false;
  if (isRenameCommitKey(keyval)) {
    if (rename_->onCommit) rename_->onCommit();
    return true;
  }
  if (keyval == GDK_KEY_Escape) {
    if (rename_->onCancel) rename_->onCancel();
    return true;
  }
  return false;
}

// Sets the visibility of each optional part on every call, in both directions, because the row may
// still carry the state of the note it showed before.
void NoteRowView::show(const NoteRowContent& content, const themes::Theme& theme,
                       std::optional<InlineRenameBinding> rename) {
  const auto colour = [&theme](themes::ThemeColorField field) {
    return drawn(themes::themeColor(theme, field));
  };
  const kf::Rgba secondary = drawn(theme.secondary);
  const std::string accessibleTitle = kf::toUtf8(content.title);
  // The label for assistive technology is the plain title, and it stays set while the rename field
  // stands in for the title.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 accessibleTitle.c_str(), -1);

  const std::optional<StatusMarker> status = statusMarker(content.status);
  statusDot_.set_visible(status.has_value());
  if (status) {
    paintBackground(statusDot_,
                    "box { border-radius: 3px; min-width: 6px; min-height: 6px; "
                    "background-color: " +
                        cssRgba(colour(status->color), 1) + "; }");
    statusDot_.set_tooltip_text(status->tooltip);
  }
  priorityFlag_.set_visible(content.priority.has_value());
  if (content.priority) {
    const PriorityMarker marker = priorityMarker(*content.priority);
    setColouredText(priorityFlag_, "\u2691", colour(marker.color));
    priorityFlag_.set_tooltip_text(marker.tooltip);
  }

  // Stored before the field is filled. Passing no binding ends the rename here, and the handlers
  // wired in the constructor fall silent with it.
  rename_ = std::move(rename);
  title_.set_visible(!rename_);
  renameField_.set_visible(rename_.has_value());
  if (rename_) {
    // set_text emits the changed signal before it returns, so the flag has to enclose the call.
    filling_ = true;
    const std::string text = kf::toUtf8(rename_->text);
    // Skipped when the text already matches: a redraw in the middle of typing would otherwise
    // reset the cursor and selection.
    if (renameField_.get_text().raw() != text) renameField_.set_text(text);
    filling_ = false;
  } else {
    setColouredText(title_, kf::toUtf8(content.title), drawn(theme.editorText));
  }
  pinGlyph_->set_visible(content.hasDevicePin && !content.suppressPinGlyph);
  // Has to come before the colouring loop, since it replaces the labels the loop walks over.
  showTags(content.tags);
  for (Gtk::Widget* child = tags_.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
      // Reuses the label's own text to put the colour on it. The overflow label is coloured here
      // too, but only labels with the chip class get a background.
      setColouredText(*label, label->get_text().raw(), secondary);
      if (label->has_css_class("kestrow-tag-chip")) {
        paintBackground(*label, "label { padding: 1px 4px; border-radius: 8px; background-color: " +
                                    cssRgba(secondary, 0.08) + "; }");
      }
    }
  }

  showSnippet(content, secondary);
  if (const std::optional<std::string> count = matchCountText(content.searchMatchCount)) {
    setColouredText(matchCount_, *count, secondary);
    matchCount_.set_visible(true);
  } else {
    matchCount_.set_visible(false);
  }
  hotkey_.set_visible(content.pinHotkeyDisplay.has_value());
  if (content.pinHotkeyDisplay) {
    setHotkeyText(hotkey_, kf::toUtf8(*content.pinHotkeyDisplay), secondary);
  }
}

// Rebuilds the chips from nothing. The labels are managed, so the box owns them and removing one
// releases it. tagChips decides which tags are shown and whether an overflow text follows them;
// with no tag shown the whole box is hidden.
void NoteRowView::showTags(const std::vector<kf::Text>& tags) {
  while (Gtk::Widget* child = tags_.get_first_child()) tags_.remove(*child);
  const TagChips chips = tagChips(tags);
  tags_.set_visible(!chips.shown.empty());
  for (const kf::Text& tag : chips.shown) {
    auto* chip = Gtk::make_managed<Gtk::Label>(kf::toUtf8(tag));
    chip->set_single_line_mode(true);
    chip->add_css_class("caption");
    chip->add_css_class("kestrow-tag-chip");
    tags_.append(*chip);
  }
  if (chips.overflowText) {
    auto* overflow = Gtk::make_managed<Gtk::Label>(*chips.overflowText);
    overflow->add_css_class("caption");
    overflow->add_css_class("kestrow-tag-overflow");
    tags_.append(*overflow);
  }
}

// Joins the pieces into one string while recording where each emphasised piece falls. Offsets are
// taken from the UTF-8 string as it grows: after "né", which is 3 bytes, a piece "ed" covers bytes
// 3 to 5.
void NoteRowView::showSnippet(const NoteRowContent& content, const kf::Rgba& plain) {
  snippetLine_.set_visible(content.searchSnippet.has_value());
  // The label keeps its old text in this case, unseen because the line around it is hidden.
  if (!content.searchSnippet) return;
  std::string text;
  PangoAttrList* list = pango_attr_list_new();
  const kf::Rgba accent = accentColour(*this);
  // Goes in first so the accent wins where they overlap: Pango places a new attribute after those
  // with the same start, and the later one takes effect, even for a match at byte 0.
  addColour(list, plain, 0, G_MAXUINT);
  for (const SnippetPiece& piece :
       highlightedSnippet(*content.searchSnippet, content.searchQuery)) {
    const auto start = static_cast<guint>(text.size());
    text += kf::toUtf8(piece.text);
    const auto end = static_cast<guint>(text.size());
    // Tested after the text is appended, so plain pieces still move the offsets of the pieces that
    // follow.
    if (!piece.isEmphasised) continue;
    PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
    bold->start_index = start;
    bold->end_index = end;
    pango_attr_list_insert(list, bold);
    addColour(list, accent, start, end);
  }
  snippet_.set_text(text);
  gtk_label_set_attributes(snippet_.gobj(), list);
  pango_attr_list_unref(list);
}

}  // namespace kestrow::notelist::browser::ui
