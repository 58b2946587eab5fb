/*
 * Shows the notes of one snapshot and hands the chosen one to a callback. The model holds the
 * entries and the filter: mapping the window starts the load, typing sets the filter, and each
 * change the model signals leads to refresh, which picks between a message and the list and
 * rebuilds the rows. Choosing, cancelling and Escape all end in close(), which hides the window
 * and so runs the closed callback. The restoring flag and the one-time choice flag together decide
 * whether a click on a row counts.
 */
#include "app/snapshots/ui/SnapshotNotePickerSheet.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>

#include "app/settings/ui/SettingsCss.h"
#include "app/snapshots/SnapshotRestoreTexts.h"
#include "platform/base/L10n.h"

namespace kestrow::snapshots::ui {

namespace {

// Attaches the provider to this one widget, not to the display or its children, so every label
// that uses the picker's classes needs its own call. The macros silence the warnings for GTK's
// deprecated style context functions.
void addPickerStyle(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                 GTK_STYLE_PROVIDER(css->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

SnapshotNotePickerSheet::SnapshotNotePickerSheet(const VaultSnapshotInfo& snapshot,
                                                 bool isRestoring, RestoreAction onRestore,
                                                 std::function<void()> closed, themes::Theme theme,
                                                 SnapshotNotePickerModel::EntryReader read)
    : model_(std::make_unique<SnapshotNotePickerModel>(snapshot.zipURL, std::move(read))),
      isRestoring_(isRestoring),
      onRestore_(std::move(onRestore)),
      closed_(std::move(closed)),
      theme_(std::move(theme)) {
  const std::string heading = kf::toUtf8(kf::tr("Restore a Note", "Snapshot note picker title"));
  set_title(heading);
  set_modal(true);
  // Closing hides the window instead of destroying it; the hide handler below then reports it
  // through closed_.
  set_hide_on_close(true);
  set_default_size(420, -1);
  css_ = Gtk::CssProvider::create();

  column_.set_margin(16);
  title_.set_text(heading);
  title_.set_xalign(0);
  title_.add_css_class("kestrow-picker-title");
  column_.append(title_);
  filter_.set_placeholder_text(kf::toUtf8(kf::tr("Filter notes", "Snapshot note picker field")));
  // Gives assistive technology a name for the field, which has no visible label. The -1 ends the
  // variable argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(filter_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 filter_.get_placeholder_text().c_str(), -1);
  filter_.signal_changed().connect(
      [this] { model_->setFilter(kf::toUtf16(std::string(filter_.get_text()))); });
  column_.append(filter_);
  bodyLabel_.set_wrap(true);
  column_.append(bodyLabel_);
  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  list_.add_css_class("rich-list");
  scroller_.set_child(list_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_min_content_height(220);
  scroller_.set_has_frame(true);
  scroller_.set_vexpand(true);
  column_.append(scroller_);
  cancel_.set_label(kf::toUtf8(kf::tr("Cancel", "Snapshot note picker: close without restoring")));
  cancel_.set_cursor("pointer");
  cancel_.signal_clicked().connect([this] { close(); });
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  footer_.append(*spacer);
  footer_.append(cancel_);
  column_.append(footer_);
  set_child(column_);
  for (Gtk::Widget* widget :
       {static_cast<Gtk::Widget*>(&title_), static_cast<Gtk::Widget*>(&bodyLabel_)}) {
    addPickerStyle(*widget, css_);
  }

  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the window sees Escape before the focused child, such as the filter
  // field, can use it up.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
        const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                               Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
        // Only plain Escape closes. Lock keys are outside the mask, so Caps Lock does not get in
        // the way, while Shift+Escape is passed on.
        if (keyval != GDK_KEY_Escape || (state & modifiers) != Gdk::ModifierType{}) return false;
        close();
        return true;
      },
      false);
  add_controller(keys);
  signal_hide().connect([this] {
    if (closed_) closed_();
  });
  modelConnection_ =
      model_->changed().connect(sigc::mem_fun(*this, &SnapshotNotePickerSheet::refresh));
  // Reading waits until the window is mapped, so constructing it starts no load.
  signal_map().connect([this] { model_->loadEntries(); });
  applyTheme();
  refresh();
}

// Disconnected before the members go, so a late change cannot call refresh on a window being
// destroyed.
SnapshotNotePickerSheet::~SnapshotNotePickerSheet() { modelConnection_.disconnect(); }

// The flag is stored as well as applied, because rebuildList creates new buttons that must start
// in the same state.
void SnapshotNotePickerSheet::setRestoring(bool isRestoring) {
  isRestoring_ = isRestoring;
  for (Gtk::Button* button : restoreButtons_) button->set_sensitive(!isRestoring_);
}

// A failed load is tested before an empty list, so that a failure is not shown as a snapshot
// without notes.
void SnapshotNotePickerSheet::refresh() {
  // Both classes are cleared first, as the label is reused and would otherwise keep the look of
  // its previous state.
  bodyLabel_.remove_css_class("kestrow-picker-failure");
  bodyLabel_.remove_css_class("kestrow-picker-empty");
  if (model_->loadFailed()) {
    bodyLabel_.set_text(kf::toUtf8(SnapshotNotePickerModel::loadFailedText()));
    bodyLabel_.set_xalign(0);
    bodyLabel_.set_margin_top(0);
    bodyLabel_.set_margin_bottom(0);
    bodyLabel_.add_css_class("kestrow-picker-failure");
  } else if (model_->entries().empty()) {
    bodyLabel_.set_text(kf::toUtf8(SnapshotNotePickerModel::noNotesText()));
    bodyLabel_.set_xalign(0.5);
    bodyLabel_.set_margin_top(16);
    bodyLabel_.set_margin_bottom(16);
    bodyLabel_.add_css_class("kestrow-picker-empty");
  }
  // Looks at all entries, not the filtered ones: a filter that matches nothing leaves an empty
  // list on show rather than the message for a snapshot without notes.
  const bool listed = !model_->loadFailed() && !model_->entries().empty();
  bodyLabel_.set_visible(!listed);
  scroller_.set_visible(listed);
  rebuildList();
}

void SnapshotNotePickerSheet::rebuildList() {
  while (Gtk::Widget* child = list_.get_first_child()) list_.remove(*child);
  // These pointers do not own the buttons. The old rows were just removed along with their managed
  // children, so the pointers must go too, and callers should not keep them across a refresh.
  restoreButtons_.clear();
  for (const auto& entry : model_->filteredEntries()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(6);
    row->set_margin_end(6);
    row->set_margin_top(3);
    row->set_margin_bottom(3);
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    names->set_hexpand(true);
    auto* name = Gtk::make_managed<Gtk::Label>(snapshotNoteName(entry.logicalPath));
    name->set_xalign(0);
    name->set_ellipsize(Pango::EllipsizeMode::END);
    names->append(*name);
    if (const std::string folder = snapshotNoteFolder(entry.logicalPath); !folder.empty()) {
      auto* under = Gtk::make_managed<Gtk::Label>(folder);
      under->set_xalign(0);
      under->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
      under->add_css_class("kestrow-picker-folder");
      addPickerStyle(*under, css_);
      names->append(*under);
    }
    row->append(*names);
    auto* restore =
        Gtk::make_managed<Gtk::Button>(kf::toUtf8(kf::tr("Restore", "Snapshot note picker row")));
    restore->set_valign(Gtk::Align::CENTER);
    restore->set_cursor("pointer");
    restore->set_sensitive(!isRestoring_);
    // The entry is captured by value because the button outlives this loop's reference into the
    // model's result.
    restore->signal_clicked().connect([this, entry] { choose(entry); });
    row->append(*restore);
    restoreButtons_.push_back(restore);
    list_.append(*row);
  }
}

void SnapshotNotePickerSheet::choose(const VaultSnapshotService::SnapshotNoteEntry& entry) {
  if (chosen_ || isRestoring_) return;
  // Set before the callback and never reset, so a second click, or a call made from within the
  // callback, does nothing. The restore callback runs before the window closes, hence before
  // closed_.
  chosen_ = true;
  if (onRestore_) onRestore_(entry);
  close();
}

// Loads the rules into the shared provider, so rows built later pick up the same colour just by
// attaching css_.
void SnapshotNotePickerSheet::applyTheme() {
  using settings::ui::cssColour;
  const std::string secondary = cssColour(theme_.secondary, 1.0);
  css_->load_from_data(
      ".kestrow-picker-title { font-weight: bold; }\n"
      ".kestrow-picker-failure, .kestrow-picker-folder { font-size: smaller; "
      "color: " +
      secondary + "; }\n.kestrow-picker-empty { color: " + secondary + "; }\n");
}

}  // namespace kestrow::snapshots::ui
