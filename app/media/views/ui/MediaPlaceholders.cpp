/*
 * Builds the cards that stand in for media that cannot be drawn, one for a web address and one for
 * a broken reference. Both constructors take the same path: placeholderRow() lays out the symbol
 * and the texts, wrapInCard() hangs that row inside the widget, and the accessible name is set
 * last. An import button, if there is one, joins the row before it is wrapped. Colours and font
 * are read from the environment during construction and the environment is not kept, so a new
 * theme or font size needs a new placeholder.
 */
#include "app/media/views/ui/MediaPlaceholders.h"

#include <gtkmm/button.h>

#include "app/media/views/ui/CardSurface.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media::views::ui {

namespace {

// Both factors multiply the environment's font size: at 15 the symbol comes to 16.95, which
// mediaSymbol() rounds to 17 pixels, and the detail line to 10.05.
constexpr double placeholderSymbolScale = 1.13;
constexpr double placeholderDetailScale = 0.67;

// The symbol, the reference over the detail line, and room for a button at the end.
Gtk::Box* placeholderRow(const std::string& symbol, const std::string& reference,
                         const std::string& detail,
                         const rendered::ui::ItemViewEnvironment& environment) {
  const double size = environment.fontSize();
  const kf::Rgba tertiary = environment.drawn(environment.theme.tertiary);
  // Managed and still without a parent when returned, so the container it is put into becomes its
  // owner.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_margin(12);
  auto* icon = mediaSymbol(symbol, size * placeholderSymbolScale, tertiary);
  icon->set_valign(Gtk::Align::CENTER);
  row->append(*icon);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  texts->set_valign(Gtk::Align::CENTER);
  // The texts take the spare width, which pushes a button appended to the row later to the far
  // edge.
  texts->set_hexpand(true);
  auto* shown = mediaLabel(reference, {.size = size,
                                       .color = environment.text.renderedText,
                                       .family = environment.text.fontFamily,
                                       .ellipsize = Pango::EllipsizeMode::MIDDLE});
  shown->set_name("mediaReference");
  texts->append(*shown);
  auto* line =
      mediaLabel(detail, {.size = size * placeholderDetailScale, .color = tertiary, .wrap = true});
  line->set_name("mediaDetail");
  texts->append(*line);
  row->append(*texts);
  return row;
}

// The card around the row, full width, with its vertical padding unless it fills a frame.
void wrapInCard(Gtk::Box& outer, Gtk::Box& row,
                const rendered::ui::ItemViewEnvironment& environment, bool fillFrame) {
  auto* card =
      Gtk::make_managed<CardSurfaceModifier>(row, environment.drawn(environment.theme.secondary));
  card->set_hexpand(true);
  if (fillFrame) card->set_vexpand(true);
  outer.append(*card);
  if (!fillFrame) {
    outer.set_margin_top(4);
    outer.set_margin_bottom(4);
  }
}

}  // namespace

RemoteMediaPlaceholder::RemoteMediaPlaceholder(
    std::string url, std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
  set_name("remoteMediaPlaceholder");
  auto* row = placeholderRow("globe.badge.chevron.backward", url,
                             kf::toUtf8(kf::tr("Remote media loading is disabled",
                                               "Placeholder of web media while loading is off")),
                             *environment);
  wrapInCard(*this, *row, *environment, false);
  setMediaAccessibleLabel(
      *this,
      kf::toUtf8(kf::tr("Remote media disabled: ", "Accessible name of the placeholder")) + url);
}

BrokenMediaPlaceholder::BrokenMediaPlaceholder(
    const document::ItemNode& node, bool allowImport, bool fillFrame,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
    kf::NotificationCenter* notifications)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
  set_name("brokenMediaPlaceholder");
  const std::string reference = brokenMediaReference(node);
  // Classified before the row is built, because the detail text, the choice of the button and the
  // accessible name all read disposition_.
  disposition_ = BrokenMediaDisposition::classify(reference);
  auto* row = placeholderRow("photo.badge.exclamationmark", reference, disposition_.cardText(),
                             *environment);
  if (allowImport && disposition_.kind == BrokenMediaDisposition::Kind::importable) {
    auto* button = Gtk::make_managed<Gtk::Button>(
        kf::toUtf8(kf::tr("Import…", "Button of a media placeholder outside the vault")));
    button->set_has_frame(false);
    button->set_name("importMedia");
    button->set_valign(Gtk::Align::CENTER);
    button->set_margin_start(8);
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
    const std::string vaultPath = environment->row.currentNoteVaultPath.value_or("");
    // The payload is built now and captured by value, so a click needs neither the node nor this
    // widget. The notifications pointer is captured as it is: a centre passed in must outlive the
    // button, while null picks the shared centre at the time of the click.
    button->signal_clicked().connect(
        [info = brokenMediaImportUserInfo(node, disposition_.sourcePath, vaultPath),
         notifications] {
          kf::NotificationCenter& center =
              notifications ? *notifications : kf::NotificationCenter::shared();
          center.post(std::string(importBrokenMediaNotification), info);
        });
    row->append(*button);
  }
  wrapInCard(*this, *row, *environment, fillFrame);
  setMediaAccessibleLabel(*this, disposition_.accessibilityLabel(reference));
}

}  // namespace kestrow::media::views::ui
