/*
 * Draws the storage tab from a shared StorageSettingsPanel and passes button presses back to it.
 * The widgets are built once in the constructor, and from then on refresh() sets their visibility,
 * sensitivity and text from the panel's state. Control runs in a loop: a click calls the panel or
 * spawns one of its operations through start(), the panel changes its state and emits
 * stateChanged, and refresh() redraws. The two question dialogs follow the same loop, created and
 * released according to the state rather than by the click that asked for them. Toggles and copy
 * format pickers work on the defaults store instead and are refreshed by its change signal.
 */
#include "app/settings/data/ui/StorageSettingsPanelView.h"

#include <string>
#include <utility>

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/window.h>

#include "app/export/dispatch/NotesNativeItem.h"
#include "app/settings/data/CopyFormatSettings.h"
#include "app/settings/data/StorageSettingsPanel.h"
#include "app/settings/ui/SettingsPickerRow.h"
#include "platform/base/Defaults.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/snapshots/ui/SnapshotRestoreSection.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::data::ui {

namespace {

// A provider added to one widget's style context styles that widget alone, not its children. So
// every widget that carries a "kestrow-storage-" class needs its own call, or the class has no
// effect on it.
void addStyle(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                 GTK_STYLE_PROVIDER(css->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The result is plain text, so a translation may contain "&" or "<". Callers that put it into
// markup must escape it first.
std::string text(const char* english) { return kf::toUtf8(kf::tr(english, "Storage settings")); }

// The argument is parsed as Pango markup, so the caller escapes any text that is not meant as
// tags. The label is managed: the container it is appended to owns it.
Gtk::Label* wrappedLabel(const std::string& markup) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(markup);
  label->set_wrap(true);
  label->set_xalign(0);
  return label;
}

// A dialog closed from one of its own handlers: its toolkit window is destroyed at once, the
// wrapper (possibly still in its own signal) on a later turn. Left hidden until then, the window
// would be the toolkit's last one, which it cannot name to an accessibility question about a
// window beyond the shown ones.
void releaseLater(std::unique_ptr<Gtk::MessageDialog>& dialog) {
  // refresh() comes here on each state change while nothing is asked, so an empty pointer is the
  // usual case and does nothing.
  if (!dialog) return;
  dialog->destroy();
  // Moving the pointer out empties the caller's member at once, so a later sync can create a new
  // dialog before the idle turn has come. The capture is a shared_ptr because a slot's functor
  // must be copyable, which a captured unique_ptr would prevent.
  Glib::signal_idle().connect_once(
      [released = std::shared_ptr<Gtk::MessageDialog>(std::move(dialog))] {});
}

void pointingHand(Gtk::Widget& widget) { widget.set_cursor("pointer"); }

// These keys serve both the toggle's binding and the comparison in the change handler, so the two
// cannot drift apart.
constexpr const char* originalNamesKey = "useOriginalMediaNames";
constexpr const char* orphanedMediaKey = "autoDeleteOrphanedMedia";

// The binding keeps a reference to the store, which must outlive the toggle, and its own copy of
// the key. It caches nothing: each get reads the stored value anew.
settings::ToggleBinding storedFlag(kf::Defaults& defaults, std::string key) {
  return settings::ToggleBinding{
      .get = [&defaults, key] { return defaults.boolForKey(key); },
      .set = [&defaults, key](bool on) { defaults.set(key, on); }};
}

}  // namespace

// The call order of the build functions is the order of the sections on the tab. Signals are
// connected only after all of them have run, because refresh() touches widgets from every section.
StorageSettingsPanelView::StorageSettingsPanelView(std::shared_ptr<StorageSettingsPanel> panel,
                                                   themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), panel_(std::move(panel)), theme_(std::move(theme)) {
  // Must exist before the sections are built, since addStyle() attaches this provider to their
  // widgets. It stays empty until applyTheme() fills it.
  css_ = Gtk::CssProvider::create();
  set_margin_start(24);
  set_margin_end(24);
  buildVaultSection();
  buildMediaSection();
  buildCopyFormatSections();
  buildBackupSection();
  append(*Gtk::make_managed<snapshots::ui::SnapshotRestoreSection>(theme_));
  applyTheme();
  stateConnection_ = panel_->stateChanged.connect([this] { refresh(); });
  // The stored vault folder is read again whenever the tab is mapped, not just once at
  // construction.
  signal_map().connect([this] { panel_->loadStorageState(); });
  // Building the widgets emits no stateChanged, so the first drawing has to be asked for here.
  refresh();
}

// The panel can outlive the view, because a running operation holds its own shared pointer to it.
// The handlers capture a bare `this`, so they must be disconnected before the view is gone.
StorageSettingsPanelView::~StorageSettingsPanelView() {
  stateConnection_.disconnect();
  defaultsConnection_.disconnect();
  mediaDefaultsConnection_.disconnect();
  // Not from their own handlers: the dialogs may go at once.
  for (auto* dialog : {moveBackAlert_.get(), existingVault_.get()}) {
    if (dialog) dialog->hide();
  }
}

// Builds every variant of the vault controls at once and leaves the choice between them to
// refresh(). Member widgets belong to the view and are merely placed here, while managed ones
// belong to their container.
void StorageSettingsPanelView::buildVaultSection() {
  auto* section = Gtk::make_managed<settings::ui::SettingsSection>(text("Vault"), std::nullopt,
                                                                   std::nullopt, theme_);
  // The intro card.
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* info = Gtk::make_managed<Gtk::Image>();
  info->set_from_icon_name("dialog-information-symbolic");
  info->add_css_class("kestrow-storage-info");
  addStyle(*info, css_);
  heading->append(*info);
  auto* about = Gtk::make_managed<Gtk::Label>();
  about->set_markup("<b>" + Glib::Markup::escape_text(text("About the vault")) + "</b>");
  about->set_hexpand(true);
  about->set_xalign(0);
  heading->append(*about);
  auto* dismiss = dismissIntro_ = Gtk::make_managed<Gtk::Button>();
  dismiss->set_icon_name("window-close-symbolic");
  dismiss->set_has_frame(false);
  dismiss->set_tooltip_text(text("Dismiss"));
  // An icon alone names nothing: the button reads its tooltip's word.
  gtk_accessible_update_property(GTK_ACCESSIBLE(dismiss->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 text("Dismiss").c_str(), -1);
  pointingHand(*dismiss);
  // The card is not hidden here. Its visibility comes from the panel's
  // hasDismissedVaultIntroCard() when refresh() runs.
  dismiss->signal_clicked().connect([this] { panel_->dismissVaultIntroCard(); });
  heading->append(*dismiss);
  introCard_.append(*heading);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  // The tags stay outside the translated pieces, and each piece is escaped by itself, so a
  // translation cannot break the markup.
  body->append(*wrappedLabel(
      Glib::Markup::escape_text(text("Notes are plain ")) + "<tt>.kestrow</tt>" +
      Glib::Markup::escape_text(
          text(" files. By default they live inside Kestrow's sandbox: safe from accidental "
               "edits, but invisible in the file manager."))));
  body->append(*wrappedLabel(Glib::Markup::escape_text(
      text("Move the vault to a folder of your own to edit notes in any text editor or sync them "
           "across devices via Nextcloud, Dropbox, or similar."))));
  body->add_css_class("kestrow-storage-secondary");
  // Both labels need the class and the provider themselves, as a provider set on the box would not
  // reach them.
  for (Gtk::Widget* child = body->get_first_child(); child; child = child->get_next_sibling()) {
    child->add_css_class("kestrow-storage-secondary");
    addStyle(*child, css_);
  }
  introCard_.append(*body);
  introCard_.add_css_class("kestrow-storage-card");
  addStyle(introCard_, css_);
  section->content().append(introCard_);

  // Where the notes live, and the moves.
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  folderIcon_.set_from_icon_name("folder-symbolic");
  folderIcon_.add_css_class("kestrow-storage-secondary");
  addStyle(folderIcon_, css_);
  locationRow_.append(folderIcon_);
  // A long path is shortened in the middle, so its start and the name of the last folder both stay
  // readable.
  location_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  location_.set_single_line_mode(true);
  location_.set_xalign(0);
  location_.set_hexpand(true);
  locationRow_.append(location_);
  block->append(locationRow_);
  moveToExternal_.set_label(text("Move Vault to External Folder…"));
  relocate_.set_label(text("Move to Different Folder…"));
  moveBack_.set_label(text("Move Back to Internal Default"));
  for (Gtk::Button* button : {&moveToExternal_, &relocate_, &moveBack_}) {
    pointingHand(*button);
    buttons_.append(*button);
  }
  // start() takes a pointer to the panel's method, so the handler returns at once and the
  // operation runs on as a task.
  moveToExternal_.signal_clicked().connect(
      [this] { start(&StorageSettingsPanel::moveVaultToExternalFolder); });
  relocate_.signal_clicked().connect([this] { start(&StorageSettingsPanel::relocateVault); });
  // Unlike the two buttons above, this one starts no operation. It sets showDisconnectConfirm,
  // which makes syncMoveBackAlert() ask first, and the move begins only from that alert's "Move"
  // answer.
  moveBack_.signal_clicked().connect([this] { panel_->askToMoveBack(); });
  block->append(buttons_);
  section->content().append(*block);

  // The text is fixed because the state holds no progress message for a vault move, unlike the
  // media copy and the backup.
  busyRow_.append(spinner_);
  busyText_.set_text(text("Relocating vault…"));
  busyText_.add_css_class("kestrow-storage-secondary");
  addStyle(busyText_, css_);
  busyRow_.append(busyText_);
  section->content().append(busyRow_);
  outcome_.set_wrap(true);
  outcome_.set_xalign(0);
  outcome_.add_css_class("kestrow-storage-caption");
  addStyle(outcome_, css_);
  section->content().append(outcome_);
  append(*section);
}

// Stacks three alternative blocks, for vault, internal and external media, in one box.
// refreshMedia() shows exactly one of them at a time.
void StorageSettingsPanelView::buildMediaSection() {
  auto* section = Gtk::make_managed<settings::ui::SettingsSection>(
      text("Media Storage"), std::nullopt, std::nullopt, theme_);
  kf::Defaults& defaults = panel_->defaults();
  originalNames_ = Gtk::make_managed<settings::ui::SettingsToggle>(
      text("Use original image filenames"),
      text("Keep the original filename when adding images. Otherwise, images are given "
           "generated names."),
      storedFlag(defaults, originalNamesKey), theme_);
  orphanedMedia_ = Gtk::make_managed<settings::ui::SettingsToggle>(
      text("Auto-delete orphaned media"),
      text("When a note is permanently deleted (trash emptied or 30-day expiry), media files it "
           "referenced are also deleted if no other note uses them."),
      storedFlag(defaults, orphanedMediaKey), theme_);
  section->content().append(*originalNames_);
  section->content().append(*orphanedMedia_);
  // The store can change from elsewhere, so the toggles follow its signal rather than their own
  // clicks alone. The connection is kept for the destructor, since the handler captures `this`.
  mediaDefaultsConnection_ = defaults.changed.connect([this](const std::string& key) {
    if (key == originalNamesKey) originalNames_->refresh();
    if (key == orphanedMediaKey) orphanedMedia_->refresh();
  });

  auto* location = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  // Media beside the notes of an external vault.
  auto* vaultRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  vaultRow->set_valign(Gtk::Align::START);
  auto* info = Gtk::make_managed<Gtk::Image>();
  info->set_from_icon_name("dialog-information-symbolic");
  info->set_valign(Gtk::Align::START);
  info->add_css_class("kestrow-storage-info");
  addStyle(*info, css_);
  vaultRow->append(*info);
  auto* vaultText = Gtk::make_managed<Gtk::Label>();
  vaultText->set_markup(Glib::Markup::escape_text(
                            text("Media is stored alongside your notes in the vault's ")) +
                        "<tt>media/</tt>" + Glib::Markup::escape_text(text(" folder.")));
  vaultText->set_wrap(true);
  vaultText->set_xalign(0);
  vaultText->add_css_class("kestrow-storage-caption");
  addStyle(*vaultText, css_);
  vaultRow->append(*vaultText);
  vaultMedia_.append(*vaultRow);
  inactiveExternal_.set_text(
      text("An external media folder is set but inactive while the vault is in use."));
  inactiveExternal_.set_wrap(true);
  inactiveExternal_.set_xalign(0);
  inactiveExternal_.add_css_class("kestrow-storage-caption");
  inactiveExternal_.add_css_class("kestrow-storage-dim");
  addStyle(inactiveExternal_, css_);
  vaultMedia_.append(inactiveExternal_);
  location->append(vaultMedia_);

  // Internal storage.
  auto* internalText =
      Gtk::make_managed<Gtk::Label>(text("Media is stored inside Kestrow's internal storage."));
  internalText->set_wrap(true);
  internalText->set_xalign(0);
  internalText->add_css_class("kestrow-storage-secondary");
  addStyle(*internalText, css_);
  internalMedia_.append(*internalText);
  chooseMedia_.set_label(text("Choose External Folder…"));
  chooseMedia_.set_halign(Gtk::Align::START);
  chooseMedia_.signal_clicked().connect(
      [this] { start(&StorageSettingsPanel::chooseExternalMediaFolder); });
  internalMedia_.append(chooseMedia_);
  location->append(internalMedia_);

  // An external folder.
  auto* folderRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  folderRow->set_valign(Gtk::Align::CENTER);
  auto* folder = Gtk::make_managed<Gtk::Image>();
  folder->set_from_icon_name("folder-symbolic");
  folder->add_css_class("kestrow-storage-secondary");
  addStyle(*folder, css_);
  folderRow->append(*folder);
  externalMediaPath_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  externalMediaPath_.set_single_line_mode(true);
  externalMediaPath_.set_xalign(0);
  externalMediaPath_.set_hexpand(true);
  folderRow->append(externalMediaPath_);
  externalMedia_.append(*folderRow);
  useInternal_.set_label(text("Use Internal Storage"));
  changeMedia_.set_label(text("Change Folder…"));
  // Both buttons share one box so that a single set_sensitive() in refreshMedia() disables them
  // together during a copy.
  mediaButtons_.set_valign(Gtk::Align::CENTER);
  mediaButtons_.append(useInternal_);
  mediaButtons_.append(changeMedia_);
  useInternal_.signal_clicked().connect(
      [this] { start(&StorageSettingsPanel::useInternalMediaStorage); });
  changeMedia_.signal_clicked().connect(
      [this] { start(&StorageSettingsPanel::changeExternalMediaFolder); });
  externalMedia_.append(mediaButtons_);
  // The clear control takes two presses; the second one is never disabled.
  auto* clearContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  auto* clearIcon = Gtk::make_managed<Gtk::Image>();
  clearIcon->set_from_icon_name("window-close-symbolic");
  clearContent->append(*clearIcon);
  clearContent->append(*Gtk::make_managed<Gtk::Label>(text("Clear Internal Storage")));
  clearInternal_.set_child(*clearContent);
  const std::string clearName = text("Clear Internal Storage");
  // The button's child is a box with an icon and a label, so its accessible name is set
  // explicitly. The -1 ends the variable argument list and must stay last.
  gtk_accessible_update_property(GTK_ACCESSIBLE(clearInternal_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, clearName.c_str(), -1);
  confirmClear_.set_label(text("Are you sure?"));
  // Both buttons sit in the same place in the box, and refreshMedia() shows one or the other
  // depending on showClearInternalConfirm.
  for (Gtk::Button* button : {&clearInternal_, &confirmClear_}) {
    button->set_has_frame(false);
    button->set_halign(Gtk::Align::START);
    button->add_css_class("kestrow-storage-subheadline");
    addStyle(*button, css_);
    externalMedia_.append(*button);
  }
  clearInternal_.add_css_class("kestrow-storage-secondary");
  confirmClear_.add_css_class("kestrow-storage-failure");
  clearInternal_.signal_clicked().connect([this] { panel_->armClearInternalStorage(); });
  // Disarming comes first, so the control is back at its first step while the files are being
  // cleared, and another clearing needs two presses again.
  confirmClear_.signal_clicked().connect([this] {
    panel_->disarmClearInternalStorage();
    start(&StorageSettingsPanel::clearInternalMediaStorage);
  });
  location->append(externalMedia_);
  for (Gtk::Button* button :
       {&chooseMedia_, &useInternal_, &changeMedia_, &clearInternal_, &confirmClear_}) {
    pointingHand(*button);
  }
  section->content().append(*location);

  mediaBusyRow_.set_valign(Gtk::Align::CENTER);
  mediaBusyRow_.append(mediaSpinner_);
  mediaBusyText_.add_css_class("kestrow-storage-secondary");
  addStyle(mediaBusyText_, css_);
  mediaBusyRow_.append(mediaBusyText_);
  section->content().append(mediaBusyRow_);
  mediaOutcome_.set_wrap(true);
  mediaOutcome_.set_xalign(0);
  mediaOutcome_.add_css_class("kestrow-storage-caption");
  addStyle(mediaOutcome_, css_);
  section->content().append(mediaOutcome_);
  append(*section);
}

// An active vault takes precedence over an external media folder. With isVaultActive and
// isExternalMediaActive both true, `external` is false: the vault block shows together with the
// inactive folder note, and the other two blocks are hidden. With both false, only the internal
// block shows.
void StorageSettingsPanelView::refreshMedia() {
  const StorageState& state = panel_->state();
  const bool vaultMedia = state.isVaultActive;
  const bool external = !vaultMedia && state.isExternalMediaActive;
  vaultMedia_.set_visible(vaultMedia);
  inactiveExternal_.set_visible(vaultMedia && state.isExternalMediaActive);
  internalMedia_.set_visible(!vaultMedia && !state.isExternalMediaActive);
  externalMedia_.set_visible(external);
  externalMediaPath_.set_text(state.externalMediaPath);
  chooseMedia_.set_sensitive(!state.isCopyingMedia);
  mediaButtons_.set_sensitive(!state.isCopyingMedia);
  // The first and second press buttons have opposite visibility, so exactly one is offered inside
  // the external block.
  clearInternal_.set_visible(!state.showClearInternalConfirm);
  clearInternal_.set_sensitive(!state.isCopyingMedia);
  confirmClear_.set_visible(state.showClearInternalConfirm);
  mediaBusyRow_.set_visible(state.isCopyingMedia);
  mediaSpinner_.set_spinning(state.isCopyingMedia);
  mediaBusyText_.set_text(state.mediaProgressMessage);
  // The outcome label takes up room only while there is a result. An absent one also empties the
  // text, so an old message cannot linger.
  mediaOutcome_.set_visible(state.mediaCopyResult.has_value());
  mediaOutcome_.set_text(state.mediaCopyResult.value_or(""));
}

void StorageSettingsPanelView::buildCopyFormatSections() {
  kf::Defaults& defaults = panel_->defaults();
  // One size group for the four titles: the pickers of both sections start at one position.
  copyFormatTitles_ = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
  // The section owns the row, and copyFormatRows_ keeps a bare pointer so that
  // refreshCopyFormats() can reach all of them in one loop.
  auto addRow = [&](settings::ui::SettingsSection& section, CopyFormatPicker picker) {
    auto* row = Gtk::make_managed<settings::ui::SettingsPickerRow>(std::move(picker), theme_,
                                                                   copyFormatTitles_, nullptr);
    copyFormatRows_.push_back(row);
    section.content().append(*row);
  };

  auto* note = Gtk::make_managed<settings::ui::SettingsSection>(
      text("Copying a Note"), std::nullopt,
      text("Used by Note ▸ Copy Rendered and the .zip backup."), theme_);
  addRow(*note, noteCopyFormatPicker(defaults));
  nativeFormat_.set_label(text("Native format"));
  pointingHand(nativeFormat_);
  // This signal also fires when refreshCopyFormats() calls set_active(). The comparison stops that
  // from becoming another write: if the stored value turns true elsewhere, the button is set to
  // true, both sides are equal here and nothing is stored.
  nativeFormat_.signal_toggled().connect([this] {
    if (nativeFormat_.get_active() != exporting::appleNotesRobustExport(panel_->defaults())) {
      panel_->defaults().set("appleNotesRobustExport", nativeFormat_.get_active());
    }
  });
  note->content().append(nativeFormat_);
  experimental_.set_valign(Gtk::Align::START);
  auto* flask = Gtk::make_managed<Gtk::Image>();
  flask->set_from_icon_name("dialog-warning-symbolic");
  flask->add_css_class("kestrow-storage-experimental");
  addStyle(*flask, css_);
  experimental_.append(*flask);
  auto* warning = Gtk::make_managed<Gtk::Label>(
      text("Experimental. Includes native tables and inline images. May break if the Notes "
           "clipboard format changes in a future update."));
  warning->set_wrap(true);
  warning->set_xalign(0);
  warning->add_css_class("kestrow-storage-caption");
  addStyle(*warning, css_);
  experimental_.append(*warning);
  note->content().append(experimental_);
  append(*note);

  auto* block = Gtk::make_managed<settings::ui::SettingsSection>(
      text("Copying a Single Block"), std::nullopt,
      text("Used when you click a single block in the rendered pane.") + " \"" +
          text("Match note format") + "\"" + text(" follows the note format above."),
      theme_);
  addRow(*block, tableCopyFormatPicker(defaults));
  addRow(*block, imageCopyFormatPicker(defaults));
  addRow(*block, codeCopyFormatPicker(defaults));
  append(*block);
  // Any of these five keys can affect the rows, the check button or the warning, so each one
  // refreshes them all. A new picker's key has to be added here too, or its row would not follow
  // outside changes.
  defaultsConnection_ = defaults.changed.connect([this](const std::string& key) {
    if (key == "copyFormat" || key == "tableCopyFormat" || key == "imageCopyFormat" ||
        key == "codeCopyFormat" || key == "appleNotesRobustExport") {
      refreshCopyFormats();
    }
  });
  // Sets the first visibility of the check button and the warning, which the store's signal would
  // do only after a change.
  refreshCopyFormats();
}

void StorageSettingsPanelView::refreshCopyFormats() {
  for (settings::ui::SettingsPickerRow* row : copyFormatRows_) row->refresh();
  const kf::Defaults& defaults = panel_->defaults();
  const bool native = showsNativeFormatToggle(defaults);
  const bool robust = exporting::appleNotesRobustExport(defaults);
  nativeFormat_.set_visible(native);
  // Setting the button just when it differs avoids a needless toggled signal, whose handler writes
  // to the store.
  if (nativeFormat_.get_active() != robust) nativeFormat_.set_active(robust);
  // The warning needs both conditions. With `native` true and `robust` false the check button
  // shows without it; with `native` false both are hidden, though the stored flag keeps its value.
  experimental_.set_visible(native && robust);
}

void StorageSettingsPanelView::buildBackupSection() {
  auto* section = Gtk::make_managed<settings::ui::SettingsSection>(
      text("Backup"), std::nullopt,
      text("Saves every note into a .zip archive, converted using the note copy format above. To "
           "send notes to other apps instead, use the Export tab."),
      theme_);
  backup_.set_label(text("Back Up All Notes as .zip…"));
  backup_.set_halign(Gtk::Align::START);
  pointingHand(backup_);
  // The button does not track the run itself. isExporting disables it and shows the spinner row,
  // and exportResult brings up the label below once there is an outcome.
  backup_.signal_clicked().connect([this] { start(&StorageSettingsPanel::backUpAllNotes); });
  section->content().append(backup_);
  exportRow_.set_valign(Gtk::Align::CENTER);
  exportRow_.append(exportSpinner_);
  exportProgress_.add_css_class("kestrow-storage-secondary");
  addStyle(exportProgress_, css_);
  exportRow_.append(exportProgress_);
  section->content().append(exportRow_);
  exportResult_.set_wrap(true);
  exportResult_.set_xalign(0);
  exportResult_.add_css_class("kestrow-storage-caption");
  addStyle(exportResult_, css_);
  section->content().append(exportResult_);
  append(*section);
}

// Only operations without arguments fit this signature. Confirming an existing vault needs its
// record, so syncExistingVaultDialog() spawns its own task.
void StorageSettingsPanelView::start(kf::Task<void> (StorageSettingsPanel::*operation)()) {
  // The task keeps the panel: an operation runs to its end even when the view goes.
  kf::spawnMain(
      [panel = panel_, operation]() -> kf::Task<void> { co_await ((*panel).*operation)(); });
}

// Redraws the whole tab from the current state without comparing it to the last one, so repeated
// calls give the same picture. A new state field must be applied here or in refreshMedia() to
// become visible.
void StorageSettingsPanelView::refresh() {
  const StorageState& state = panel_->state();
  introCard_.set_visible(!panel_->hasDismissedVaultIntroCard());
  // A vault named at launch is the one in use, whatever the stored choice says.
  location_.set_text(state.launchVaultPath ? *state.launchVaultPath
                     : state.isVaultActive ? state.vaultPath
                                           : text("Internal default (sandbox-protected)"));
  // The three buttons go by isVaultActive alone, while the path label above prefers
  // launchVaultPath. Either the first button shows or the other two do.
  moveToExternal_.set_visible(!state.isVaultActive);
  relocate_.set_visible(state.isVaultActive);
  moveBack_.set_visible(state.isVaultActive);
  buttons_.set_sensitive(!state.isMigrating);
  busyRow_.set_visible(state.isMigrating);
  spinner_.set_spinning(state.isMigrating);
  outcome_.set_visible(state.migrationResult.has_value());
  outcome_.set_text(state.migrationResult.value_or(""));
  refreshMedia();
  backup_.set_sensitive(!state.isExporting);
  exportRow_.set_visible(state.isExporting);
  exportSpinner_.set_spinning(state.isExporting);
  exportProgress_.set_text(state.exportProgress);
  exportResult_.set_visible(state.exportResult.has_value());
  exportResult_.set_text(state.exportResult.value_or(""));
  // The dialogs are synced on every refresh: a set flag or record opens one, a cleared one
  // releases it.
  syncMoveBackAlert();
  syncExistingVaultDialog();
}

// Without a window as root the dialog is created with no parent. The first `false` turns markup
// off, so the title is taken literally, and the last `true` makes the dialog modal. It has no
// buttons until the caller adds them.
std::unique_ptr<Gtk::MessageDialog> StorageSettingsPanelView::makeDialog(const std::string& title) {
  std::unique_ptr<Gtk::MessageDialog> dialog;
  if (auto* parent = dynamic_cast<Gtk::Window*>(get_root())) {
    dialog = std::make_unique<Gtk::MessageDialog>(*parent, title, false, Gtk::MessageType::QUESTION,
                                                  Gtk::ButtonsType::NONE, true);
  } else {
    dialog = std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MessageType::QUESTION,
                                                  Gtk::ButtonsType::NONE, true);
  }
  // Closing through the window frame then only hides the dialog, leaving its release to
  // releaseLater(). The response handler still hears of it, with a code other than ACCEPT.
  dialog->set_hide_on_close(true);
  return dialog;
}

void StorageSettingsPanelView::syncMoveBackAlert() {
  if (!panel_->state().showDisconnectConfirm) {
    releaseLater(moveBackAlert_);
    return;
  }
  // Later state changes arrive while the alert is open, and without this check each would open
  // another.
  if (moveBackAlert_) return;
  moveBackAlert_ = makeDialog(text("Move Vault Back to Internal Default?"));
  moveBackAlert_->set_secondary_text(
      text("Kestrow will copy your .kestrow files back into its sandbox-internal default "
           "location. The external folder's files are kept untouched. Delete them manually once "
           "you've confirmed the move worked."));
  moveBackAlert_->add_button(text("Cancel"), Gtk::ResponseType::CANCEL);
  moveBackAlert_->add_button(text("Move"), Gtk::ResponseType::ACCEPT)
      ->add_css_class("destructive-action");
  // cancelMoveBack() clears the flag, and the resulting stateChanged leads through refresh() and
  // syncMoveBackAlert() to releaseLater() while this handler is still running. The wrapper
  // therefore has to survive until an idle turn. `response` is a copy and stays usable afterwards.
  moveBackAlert_->signal_response().connect([this](int response) {
    // However the alert closes, it is no longer asked.
    panel_->cancelMoveBack();
    if (response == Gtk::ResponseType::ACCEPT) {
      start(&StorageSettingsPanel::moveVaultBackToInternal);
    }
  });
  moveBackAlert_->present();
}

// Works like syncMoveBackAlert(), but a pending record takes the place of the flag, and the title
// is made from that record when the dialog is created.
void StorageSettingsPanelView::syncExistingVaultDialog() {
  if (!panel_->state().pendingExistingVault) {
    releaseLater(existingVault_);
    return;
  }
  if (existingVault_) return;
  existingVault_ = makeDialog(kf::toUtf8(panel_->pendingVaultTitle()));
  existingVault_->set_secondary_text(
      text("Import them and start syncing? Your existing notes will also be exported into this "
           "folder."));
  existingVault_->add_button(text("Cancel"), Gtk::ResponseType::CANCEL);
  existingVault_->add_button(text("Import & Connect"), Gtk::ResponseType::ACCEPT);
  existingVault_->signal_response().connect([this](int response) {
    // However the dialog closes, the proposal is cleared first.
    auto pending = panel_->state().pendingExistingVault;
    // `pending` was copied before this call because clearing removes the record from the state,
    // and the confirmation below still needs it.
    panel_->cancelPendingVault();
    if (response != Gtk::ResponseType::ACCEPT || !pending) return;
    // The task captures the panel and the record but not `this`, so it can finish after the view
    // is destroyed.
    kf::spawnMain([panel = panel_, record = std::move(*pending)]() -> kf::Task<void> {
      co_await panel->confirmVault(record);
    });
  });
  existingVault_->present();
}

// Reloading the one shared provider restyles all widgets it was added to, so nothing has to be
// attached again.
void StorageSettingsPanelView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

void StorageSettingsPanelView::applyTheme() {
  using settings::ui::cssColour;
  const std::string secondary = cssColour(theme_.secondary, 1.0);
  // Loading replaces the provider's whole content, so every class must be listed each time. The
  // secondary colour is used at full strength for text and at 0.08 opacity behind the card,
  // whereas the info and experimental colours are fixed and ignore the theme.
  css_->load_from_data(
      ".kestrow-storage-secondary { color: " + secondary +
      "; }\n.kestrow-storage-caption { font-size: smaller; color: " + secondary +
      "; }\n.kestrow-storage-dim { opacity: 0.7; }\n.kestrow-storage-subheadline { font-size: "
      "0.92em; }\n.kestrow-storage-failure { color: " +
      cssColour(theme_.completionFailure, 1.0) +
      "; }\n.kestrow-storage-info { color: #0a84ff; }\n.kestrow-storage-experimental { color: "
      "#ff9500; -gtk-icon-size: 12px; }\n.kestrow-storage-card { padding: 12px; "
      "border-radius: 6px; background-color: " +
      cssColour(theme_.secondary, 0.08) + "; }\n");
}

}  // namespace kestrow::settings::data::ui
