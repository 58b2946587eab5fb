/*
 * Draws a linked note as a GTK card and keeps it in step with its model. Every change of link or
 * data goes through rebuild, which discards the child widgets and builds them again from model_
 * and environment_. The constructor and setLink first rebuild from the link alone and then call
 * load, whose task ends in showData and so in another rebuild. Both loadedKey_ and task
 * cancellation keep a late result from landing on a card that has moved to another link.
 */
#include "app/notepreview/ui/NotePreviewCard.h"

#include <cmath>
#include <string>

#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

#include "app/media/views/ui/CardSurface.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

namespace kestrow::notepreview::ui {

namespace {

using formatting::AttributedText;
using formatting::FontKind;

constexpr double iconWidth = 35.2;

// Maps 0 to 1 onto Pango's 16-bit channels, rounding to nearest: 0.5 gives 32768 and 1 gives
// 65535. The value must already lie within 0 to 1, as nothing is clamped.
guint16 channel(double value) { return static_cast<guint16>(value * 65535 + 0.5); }

kf::Rgba drawn(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

// These attributes get no indices, so they keep Pango's default range and cover the whole text.
// Sizes are in Pango units, 1024 to the pixel: 11.25 becomes 11520.
void addColorAndSize(PangoAttrList* attributes, double size, kf::Rgba color) {
  pango_attr_list_insert(attributes,
                         pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  pango_attr_list_insert(
      attributes,
      pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
  pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
}

// Start and end are byte offsets into the label's UTF-8 text, with the end exclusive. The list
// takes ownership of the attribute, so the caller must not free it or insert it again.
void insertRanged(PangoAttrList* attributes, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(attributes, attribute);
}

// The excerpt with its runs' weight, slant, monospace and strike-through as Pango attributes;
// size and colour over the whole text.
void setExcerpt(Gtk::Label& label, const AttributedText& text, double size, kf::Rgba color) {
  std::string utf8;
  PangoAttrList* attributes = pango_attr_list_new();
  addColorAndSize(attributes, size, color);
  // Run ranges count units of the source text, while Pango wants UTF-8 bytes, so the string is
  // converted run by run and its size before and after gives the byte range. A first run holding
  // "☐" and a no-break space is 2 units long but covers bytes 0 to 5. The label receives only text
  // that belongs to a run.
  for (const formatting::AttributeRun& run : text.runs()) {
    const size_t start = utf8.size();
    utf8 += kf::toUtf8(kf::TextView(text.text())
                           .substr(static_cast<size_t>(run.range.location),
                                   static_cast<size_t>(run.range.length)));
    const size_t end = utf8.size();
    if (const auto& font = run.attributes.font) {
      if (font->weight != formatting::fontWeightRegular) {
        insertRanged(attributes,
                     pango_attr_weight_new(static_cast<PangoWeight>(std::lround(font->weight))),
                     start, end);
      }
      if (font->isItalic) {
        insertRanged(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
      }
      if (font->kind == FontKind::monospacedSystem) {
        insertRanged(attributes, pango_attr_family_new("monospace"), start, end);
      }
    }
    if (run.attributes.isStrikethrough) {
      insertRanged(attributes, pango_attr_strikethrough_new(TRUE), start, end);
    }
  }
  label.set_use_markup(false);
  label.set_text(utf8);
  gtk_label_set_attributes(label.gobj(), attributes);
  // The label holds its own reference to the list, so the one from pango_attr_list_new is released
  // here.
  pango_attr_list_unref(attributes);
}

// The returned label is managed: the container it is appended to owns it. Text is set without
// markup, so "<" or "&" in a title appears literally. Any ellipsize mode other than NONE keeps the
// label on one line; NONE lets it wrap.
Gtk::Label* textLine(const kf::Text& text, double size, kf::Rgba color, PangoWeight weight,
                     Pango::EllipsizeMode ellipsize, const char* name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0);
  label->set_halign(Gtk::Align::START);
  label->set_use_markup(false);
  label->set_text(kf::toUtf8(text));
  PangoAttrList* attributes = pango_attr_list_new();
  addColorAndSize(attributes, size, color);
  if (weight != PANGO_WEIGHT_NORMAL)
    pango_attr_list_insert(attributes, pango_attr_weight_new(weight));
  gtk_label_set_attributes(label->gobj(), attributes);
  pango_attr_list_unref(attributes);
  if (ellipsize != Pango::EllipsizeMode::NONE) {
    label->set_ellipsize(ellipsize);
    label->set_single_line_mode(true);
  } else {
    label->set_wrap(true);
  }
  return label;
}

}  // namespace

NotePreviewCard::NotePreviewCard(kf::Text vaultPath, std::optional<kf::Text> fragment,
                                 NotePreviewCardEnvironment environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), environment_(std::move(environment)) {
  set_name("notePreviewCard");
  // Before anything asks for the accessible context: the role is fixed once it exists.
  g_object_set(G_OBJECT(gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_LINK, nullptr);
  model_.vaultPath = std::move(vaultPath);
  model_.fragment = std::move(fragment);
  model_.currentNoteVaultPath = environment_.currentNoteVaultPath;
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // A double click releases twice, with counts 1 and 2; acting on the first alone opens the note
  // once.
  click->signal_released().connect([this](int presses, double, double) {
    if (presses == 1) model_.open();
  });
  add_controller(click);
  set_cursor("pointer");
  rebuild();
  load();
}

// The task's lambda captures this, so it is cancelled before the members go away.
NotePreviewCard::~NotePreviewCard() { task_.cancel(); }

void NotePreviewCard::setLink(kf::Text vaultPath, std::optional<kf::Text> fragment) {
  model_.vaultPath = std::move(vaultPath);
  model_.fragment = std::move(fragment);
  rebuild();
  load();
}

// The whole card is rebuilt because data can change more than the excerpt: an unmatched heading,
// for example, also alters the icon, the folder line and the accessible label.
void NotePreviewCard::showData(NotePreviewData data) {
  model_.data = std::move(data);
  rebuild();
}

void NotePreviewCard::load() {
  kf::assertMain();
  const kf::Text key = model_.loadKey();
  // The key always contains "#", so it differs from the initially empty loadedKey_ and the first
  // load is never skipped. Later calls with the same path and fragment stop here and leave a
  // running task alone.
  if (key == loadedKey_) return;
  loadedKey_ = key;
  task_.cancel();
  // This comes after the cancel and the key update, so a compact card also records its link but
  // never reads the note.
  if (environment_.isCompactMediaPreview) return;
  task_ = kf::spawnMain(
      std::weak_ptr<bool>(alive_),
      [this, path = model_.vaultPath, fragment = model_.fragment, key]() -> kf::Task<void> {
        NotePreviewData data = co_await loadNotePreview(path, fragment, currentNotePreviewSources(),
                                                        environment_.inlineFormattingDisabled);
        // The link may have changed while the note was being read. The key captured at the start
        // then differs from loadedKey_, and the result is dropped instead of appearing under the
        // new title.
        if (kf::isCurrentTaskCancelled() || key != loadedKey_) co_return;
        showData(std::move(data));
      });
}

void NotePreviewCard::rebuild() {
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  const double size = environment_.fontSize;
  const themes::Theme& theme = environment_.theme;
  const std::string title = kf::toUtf8(model_.displayTitle());
  // The property list is variadic and must end with -1.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 kf::toUtf8(model_.accessibilityText()).c_str(), -1);

  // Both conditions must hold; without an itemEnvironment the full layout below is built, still
  // without loaded data.
  if (environment_.isCompactMediaPreview && environment_.itemEnvironment) {
    append(*Gtk::make_managed<media::views::ui::CompactMediaRow>("doc.text", title,
                                                                 environment_.itemEnvironment));
    return;
  }

  const HeadingScope scope = model_.headingScope();
  const std::optional<NotePreviewData>& data = model_.data;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  row->set_valign(Gtk::Align::START);
  row->set_margin(12);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  // A link with a fragment starts with the heading icon and returns to the document icon if
  // loading finds no such heading.
  const char* symbol = scope == HeadingScope::none ? "doc.text" : "number";
  icon->set_name(symbol);
  icon->set_from_icon_name(scope == HeadingScope::none ? "text-x-generic-symbolic"
                                                       : "format-justify-left-symbolic");
  // With a font size of 15 this is 13.5, which lround takes to 14. The width request below depends
  // on no font size, so it reserves the same minimum column at each size.
  icon->set_pixel_size(static_cast<int>(std::lround(size * 0.9)));
  icon->set_size_request(static_cast<int>(std::lround(iconWidth)), -1);
  icon->set_valign(Gtk::Align::START);
  row->append(*icon);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  column->set_hexpand(true);
  const bool missing = model_.isMissing();
  column->append(*textLine(model_.displayTitle(), size,
                           drawn(missing ? theme.secondary : theme.editorText), PANGO_WEIGHT_MEDIUM,
                           Pango::EllipsizeMode::MIDDLE, "notePreviewTitle"));
  // Missing is known only after a load has failed, so a card that is still loading takes the other
  // branch and shows what the link provides.
  if (missing) {
    column->append(*textLine(kf::tr("Missing note", "Note preview of a note that cannot be read"),
                             size * 0.75, drawn(theme.tertiary), PANGO_WEIGHT_NORMAL,
                             Pango::EllipsizeMode::NONE, "notePreviewMissing"));
  } else {
    if (scope == HeadingScope::none && data && data->folderPath && !data->folderPath->empty()) {
      column->append(*textLine(*data->folderPath, size * 0.8, drawn(theme.tertiary),
                               PANGO_WEIGHT_NORMAL, Pango::EllipsizeMode::MIDDLE,
                               "notePreviewFolder"));
    }
    // For a heading in another note the title is the file name, so the heading needs its own line.
    // Within the current note the heading is already the title.
    if (scope == HeadingScope::otherNote) {
      if (const auto label = model_.headingLabel()) {
        column->append(*textLine(*label, size * 0.75, drawn(theme.editorText),
                                 PANGO_WEIGHT_SEMIBOLD, Pango::EllipsizeMode::END,
                                 "notePreviewHeading"));
      }
    }
    if (data && data->snippet && data->snippet->length() > 0) {
      auto* excerpt = Gtk::make_managed<Gtk::Label>();
      excerpt->set_name("notePreviewExcerpt");
      excerpt->set_xalign(0);
      excerpt->set_halign(Gtk::Align::START);
      excerpt->set_wrap(true);
      // GTK applies the line limit only to a label that both wraps and ellipsizes, so the calls
      // around this one are needed for the cut after three lines.
      excerpt->set_lines(3);
      excerpt->set_ellipsize(Pango::EllipsizeMode::END);
      setExcerpt(*excerpt, *data->snippet, size * 0.75, drawn(theme.secondary));
      column->append(*excerpt);
    }
  }
  row->append(*column);

  auto* surface =
      Gtk::make_managed<media::views::ui::CardSurfaceModifier>(*row, drawn(theme.secondary));
  surface->set_hexpand(true);
  surface->set_margin_top(4);
  surface->set_margin_bottom(4);
  append(*surface);
}

}  // namespace kestrow::notepreview::ui
