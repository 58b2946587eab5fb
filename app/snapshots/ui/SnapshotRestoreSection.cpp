/*
 * Shows the restore rows, the status line and the two windows that a restore can need, all derived
 * from the section model. Clicks and window answers only call the model; its change signal leads
 * back to `refresh`, which compares the model with what is on screen and updates the rest. The
 * confirmation and the note picker therefore open and close by model state, not directly from a
 * click. One style provider is shared by the styled labels, so a theme change reaches existing
 * rows without rebuilding them.
 */
#include "app/snapshots/ui/SnapshotRestoreSection.h"

#include <optional>
#include <string>
#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/messagedialog.h>

#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/shell/LaunchConfig.h"
#include "app/snapshots/SnapshotRestoreTexts.h"
#include "app/snapshots/ui/SnapshotNotePickerSheet.h"
#include "platform/base/L10n.h"

namespace kestrow::snapshots::ui {

namespace {

// A provider added to a style context styles that widget alone, not its children, so each label
// with one of the section's classes has to be passed here itself.
void addSectionStyle(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                 GTK_STYLE_PROVIDER(css->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// A window closed from one of its own handlers: its toolkit window is destroyed at once, the
// wrapper on a later turn. Left hidden until then, the window would be the toolkit's last one,
// which it cannot name to an accessibility question about a window beyond the shown ones.
template <class Window>
void releaseLater(std::unique_ptr<Window>& window) {
  // Null is the usual case: each refresh without an open question or picker comes through here.
  if (!window) return;
  window->destroy();
  // The move empties the caller's pointer at once, so the accessors report no window and a new one
  // can open before the idle turn. The pointer is shared because a slot must be copyable; the
  // wrapper goes when the slot is dropped after its single run.
  Glib::signal_idle().connect_once([released = std::shared_ptr<Window>(std::move(window))] {});
}

// A launch that names its vault (or asks for an ephemeral one) takes no snapshot: the footer
// says so rather than promise one.
std::string footerText() {
  if (shell::LaunchConfig::current().hasVaultOverride()) {
    return kf::toUtf8(kf::tr(
        "This vault was named at launch, so Kestrow takes no snapshot of it in this session. "
        "Snapshots are stored on this computer, outside the vault, and older ones are thinned "
        "out over time.",
        "Snapshot settings footer for a vault named at launch"));
  }
  return kf::toUtf8(kf::tr(
      "Kestrow saves a snapshot of your notes shortly after launch. Snapshots are stored on this "
      "computer, outside the vault, and older ones are thinned out over time.",
      "Snapshot settings footer"));
}

}  // namespace

// The steps build on each other: the provider must exist before a label is styled, and the labels
// before the first `refresh`. A null `port` selects the application's own.
SnapshotRestoreSection::SnapshotRestoreSection(themes::Theme theme,
                                               std::shared_ptr<SnapshotRestorePort> port,
                                               SnapshotNotePickerModel::EntryReader readEntries)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      theme_(std::move(theme)),
      readEntries_(std::move(readEntries)),
      model_(std::make_unique<SnapshotRestoreSectionModel>(port ? std::move(port)
                                                                : applicationSnapshotRestore())) {
  css_ = Gtk::CssProvider::create();
  // The footer is chosen here once and does not follow later changes. The section widget is
  // managed, so its parent owns it and `section_` is a plain pointer.
  section_ = Gtk::make_managed<settings::ui::SettingsSection>(
      kf::toUtf8(kf::tr("Snapshots", "Snapshot settings section header")), std::nullopt,
      footerText(), theme_);
  section_->content().append(rows_);
  empty_.set_text(kf::toUtf8(kf::tr("No snapshots yet.", "Snapshot settings without snapshots")));
  empty_.set_xalign(0);
  empty_.add_css_class("kestrow-snapshot-secondary");
  addSectionStyle(empty_, css_);
  section_->content().append(empty_);
  status_.set_xalign(0);
  status_.set_wrap(true);
  status_.add_css_class("kestrow-snapshot-caption");
  addSectionStyle(status_, css_);
  section_->content().append(status_);
  append(*section_);
  applyTheme();
  // Kept so that the destructor can cut the link before the members that `refresh` uses are gone.
  modelConnection_ =
      model_->changed().connect(sigc::mem_fun(*this, &SnapshotRestoreSection::refresh));
  // Snapshots taken while the section was away show when it comes back.
  signal_map().connect([this] { model_->loadSnapshots(); });
  // Shows the state the model already has, without waiting for its first change.
  refresh();
}

SnapshotRestoreSection::~SnapshotRestoreSection() {
  // The windows' own close handlers would otherwise reach a section half gone.
  modelConnection_.disconnect();
  picker_.reset();
  alert_.reset();
}

// Null while the section is not placed in a window; both callers then open their window without a
// parent.
Gtk::Window* SnapshotRestoreSection::parentWindow() {
  return dynamic_cast<Gtk::Window*>(get_root());
}

void SnapshotRestoreSection::refresh() {
  // Rows are rebuilt only when the list differs. A change of status or restore state thus leaves
  // the buttons, and the keyboard focus on them, in place.
  if (model_->snapshots() != shownSnapshots_) rebuildRows();
  empty_.set_visible(model_->snapshots().empty());
  const std::optional<kf::Text> status = model_->statusLine();
  status_.set_text(status ? kf::toUtf8(*status) : std::string());
  status_.set_visible(status.has_value());
  // Has to follow the rebuild, since new buttons start out sensitive even while a restore runs.
  for (Gtk::Button* button : restoreNoteButtons_) button->set_sensitive(!model_->isRestoring());
  for (Gtk::Button* button : restoreButtons_) button->set_sensitive(!model_->isRestoring());
  syncAlert();
  syncPicker();
}

// Replaces all rows by those of the model's current list and records that list in
// `shownSnapshots_`, the value `refresh` compares against.
void SnapshotRestoreSection::rebuildRows() {
  shownSnapshots_ = model_->snapshots();
  while (Gtk::Widget* child = rows_.get_first_child()) rows_.remove(*child);
  // The buttons were managed children of the removed rows, so these pointers no longer lead to
  // living widgets.
  restoreNoteButtons_.clear();
  restoreButtons_.clear();
  for (const VaultSnapshotInfo& snapshot : shownSnapshots_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // The text takes the spare width, which pushes the two buttons to the end of the row.
    lines->set_hexpand(true);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* date =
        Gtk::make_managed<Gtk::Label>(kf::toUtf8(snapshotDateText(snapshot.metadata.createdAt)));
    date->set_xalign(0);
    first->append(*date);
    if (isBeforeRestoreSnapshot(snapshot.metadata)) {
      auto* badge = Gtk::make_managed<Gtk::Label>(kf::toUtf8(
          kf::tr("Before restore", "Snapshot settings: the badge of a safety snapshot")));
      badge->set_valign(Gtk::Align::CENTER);
      badge->add_css_class("kestrow-snapshot-badge");
      addSectionStyle(*badge, css_);
      first->append(*badge);
    }
    lines->append(*first);
    auto* counts = Gtk::make_managed<Gtk::Label>(kf::toUtf8(snapshotCountsLine(snapshot.metadata)));
    counts->set_xalign(0);
    counts->add_css_class("kestrow-snapshot-caption");
    addSectionStyle(*counts, css_);
    lines->append(*counts);
    row->append(*lines);
    auto* restoreNote = Gtk::make_managed<Gtk::Button>(
        kf::toUtf8(kf::tr("Restore Note…", "Snapshot settings: restore one note")));
    // The snapshot is captured by value: the loop variable refers into `shownSnapshots_`, which
    // the next rebuild overwrites.
    restoreNote->signal_clicked().connect([this, snapshot] { model_->openNotePicker(snapshot); });
    auto* restore = Gtk::make_managed<Gtk::Button>(
        kf::toUtf8(kf::tr("Restore…", "Snapshot settings: restore the whole vault")));
    restore->signal_clicked().connect([this, snapshot] { model_->requestFullRestore(snapshot); });
    for (Gtk::Button* button : {restoreNote, restore}) {
      button->set_valign(Gtk::Align::CENTER);
      button->set_cursor("pointer");
      row->append(*button);
    }
    // Both lists grow once per row, so the same index in each belongs to the same snapshot.
    restoreNoteButtons_.push_back(restoreNote);
    restoreButtons_.push_back(restore);
    rows_.append(*row);
  }
}

// Brings the confirmation in line with the model: a pending restore without an alert opens one, an
// alert without a pending restore is released, and otherwise nothing changes.
void SnapshotRestoreSection::syncAlert() {
  const std::optional<VaultSnapshotInfo>& pending = model_->pendingFullRestore();
  if (!pending) {
    releaseLater(alert_);
    return;
  }
  // The alert's text was made for the restore pending when it opened and is not rewritten.
  if (alert_) return;
  const std::string title = kf::toUtf8(kf::tr("Restore Snapshot", "Snapshot settings alert"));
  // The trailing `true` makes the alert modal; the `false` before it means the title is plain
  // text, not markup.
  if (Gtk::Window* parent = parentWindow()) {
    alert_ = std::make_unique<Gtk::MessageDialog>(*parent, title, false, Gtk::MessageType::QUESTION,
                                                  Gtk::ButtonsType::NONE, true);
  } else {
    alert_ = std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MessageType::QUESTION,
                                                  Gtk::ButtonsType::NONE, true);
  }
  alert_->set_secondary_text(kf::toUtf8(kf::trf(
      "Restores all notes from %@. Your current notes are saved as a snapshot first, and notes "
      "created since then move to the Trash.",
      "Snapshot settings alert", snapshotDateText(pending->metadata.createdAt))));
  alert_->add_button(kf::toUtf8(kf::tr("Restore", "Snapshot settings alert")),
                     Gtk::ResponseType::ACCEPT);
  alert_->add_button(kf::toUtf8(kf::tr("Cancel", "Snapshot settings alert")),
                     Gtk::ResponseType::CANCEL);
  // Closing the window from its frame then only hides it, leaving its destruction to
  // `releaseLater`. It also arrives below as a response other than ACCEPT, and so counts as
  // Cancel.
  alert_->set_hide_on_close(true);
  alert_->signal_response().connect([this](int response) {
    // However the alert closes, the pending restore is cleared first.
    const std::optional<VaultSnapshotInfo> snapshot = model_->pendingFullRestore();
    // The copy above is needed because this call clears the model's value. If the model signals
    // the change, `syncAlert` releases the alert while this handler is still running, which is why
    // the wrapper must outlive the turn.
    model_->dismissFullRestore();
    if (response == Gtk::ResponseType::ACCEPT && snapshot) model_->startFullRestore(*snapshot);
  });
  alert_->present();
}

// Works like `syncAlert` for the note picker, except that an open picker is also told whether a
// restore is running.
void SnapshotRestoreSection::syncPicker() {
  const std::optional<VaultSnapshotInfo>& snapshot = model_->notePickerSnapshot();
  if (!snapshot) {
    releaseLater(picker_);
    return;
  }
  if (picker_) {
    picker_->setRestoring(model_->isRestoring());
    return;
  }
  // `chosen` is a copy, so a note picked later is restored from the snapshot this picker was
  // opened for, whatever the model holds by then. The theme and reader members are passed without
  // a move, as the next picker needs them again.
  picker_ = std::make_unique<SnapshotNotePickerSheet>(
      *snapshot, model_->isRestoring(),
      [this, chosen = *snapshot](const VaultSnapshotService::SnapshotNoteEntry& entry) {
        model_->restoreSingleNote(entry, chosen);
      },
      [this] { model_->closeNotePicker(); }, theme_, readEntries_);
  if (Gtk::Window* parent = parentWindow()) picker_->set_transient_for(*parent);
  picker_->present();
}

void SnapshotRestoreSection::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

// Loading replaces the provider's whole earlier style sheet, so all three classes must be written
// each time. The badge uses the secondary colour at 0.15 opacity as its background, the texts the
// same colour at full strength.
void SnapshotRestoreSection::applyTheme() {
  using settings::ui::cssColour;
  const std::string secondary = cssColour(theme_.secondary, 1.0);
  css_->load_from_data(".kestrow-snapshot-secondary { color: " + secondary +
                       "; }\n.kestrow-snapshot-caption { font-size: smaller; color: " + secondary +
                       "; }\n.kestrow-snapshot-badge { font-size: x-small; padding: 1px 4px; "
                       "border-radius: 999px; background-color: " +
                       cssColour(theme_.secondary, 0.15) + "; }\n");
}

}  // namespace kestrow::snapshots::ui
