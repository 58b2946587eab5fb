/*
 * Shows a task destination's projects or lists as a drop-down menu with a count, a reload button
 * and a status line. The picker model holds all the data, and refresh() repaints the whole view
 * from it whenever either model signals a change. A change in the setup, or the view being mapped,
 * first passes the setup's connection id to the picker model. Clicks only call the model, so their
 * effect shows once it signals.
 */
#include "app/export/settings/ui/ExportTaskFolderPicker.h"

#include <utility>

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/export/settings/ui/ExportFormControls.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// Makes a new icon on each call, since a widget can have only one parent. The folder case leaves
// the switch for the last return, which is also the fallback.
Gtk::Image* entrySymbol(TaskFolderMenuEntry::Symbol symbol) {
  switch (symbol) {
    case TaskFolderMenuEntry::Symbol::tray: {
      // The desktop's icon set has no in-tray: home stands for the default project or list.
      auto* image = Gtk::make_managed<Gtk::Image>();
      image->set_from_icon_name("user-home-symbolic");
      image->set_pixel_size(14);
      return image;
    }
    case TaskFolderMenuEntry::Symbol::warning:
      return makeSymbol("exclamationmark.triangle.fill", 14);
    case TaskFolderMenuEntry::Symbol::folder:
      break;
  }
  return makeSymbol("folder", 14);
}

}  // namespace

ExportTaskFolderPicker::ExportTaskFolderPicker(const kf::Text& label,
                                               std::shared_ptr<ExportDestinationSetupModel> setup,
                                               std::shared_ptr<ExportTaskFolderPickerModel> picker)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), setup_(std::move(setup)), picker_(std::move(picker)) {
  set_name("task-folder-picker");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  Gtk::Label* caption = makeExportLabel(label, {"kestrow-export-caption", "kestrow-export-secondary"});
  caption->set_hexpand(true);
  caption->set_xalign(0);
  header->append(*caption);
  header->append(spinner_);
  count_.add_css_class("kestrow-export-caption2");
  count_.add_css_class("kestrow-export-secondary");
  header->append(count_);
  auto* reload = Gtk::make_managed<Gtk::Image>();
  reload->set_from_icon_name("view-refresh-symbolic");
  reload->set_pixel_size(12);
  refresh_.set_child(*reload);
  refresh_.set_has_frame(false);
  refresh_.set_cursor("pointer");
  refresh_.set_tooltip_text(kf::toUtf8(kf::tr("Refresh", "Reloads the projects or lists")));
  setAccessibleLabel(refresh_, kf::tr("Refresh", "Reloads the projects or lists"));
  // Shared by the reload button here and "Try Again" below, which do the same thing.
  std::weak_ptr<ExportTaskFolderPickerModel> weak = picker_;
  refresh_.signal_clicked().connect([weak] {
    if (auto picker = weak.lock()) picker->reload();
  });
  header->append(refresh_);
  append(*header);

  menuLabel_.set_xalign(0);
  menuLabel_.set_hexpand(true);
  // A long project name is cut with an ellipsis instead of stretching the menu button.
  menuLabel_.set_ellipsize(Pango::EllipsizeMode::END);
  auto* menuFace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  menuFace->append(menuLabel_);
  menuFace->append(*makeSymbol("chevron.down", 12));
  menu_.set_child(*menuFace);
  menu_.set_cursor("pointer");
  menu_.set_hexpand(true);
  setAccessibleLabel(menu_, label);
  list_.set_margin_top(4);
  list_.set_margin_bottom(4);
  // The popover keeps this one box for good, and rebuildMenu() only exchanges the rows inside it.
  popover_.set_child(list_);
  popover_.set_has_arrow(false);
  menu_.set_popover(popover_);
  append(menu_);

  // Icon, text and retry button are all created here, and refresh() shows the ones that fit the
  // kind of message.
  footer_.set_valign(Gtk::Align::START);
  footerIcon_ = makeSymbol("exclamationmark.triangle.fill", 10);
  footerIcon_->add_css_class("kestrow-export-orange");
  footer_.append(*footerIcon_);
  footerText_.set_wrap(true);
  footerText_.set_xalign(0);
  footerText_.add_css_class("kestrow-export-caption2");
  footerText_.add_css_class("kestrow-export-secondary");
  footer_.append(footerText_);
  retry_.set_label(kf::toUtf8(kf::tr("Try Again", "Reloads the projects or lists")));
  retry_.set_has_frame(false);
  retry_.add_css_class("kestrow-export-caption2");
  retry_.add_css_class("accent");
  retry_.set_cursor("pointer");
  retry_.signal_clicked().connect([weak] {
    if (auto picker = weak.lock()) picker->reload();
  });
  footer_.append(retry_);
  append(footer_);

  // Both models are shared and may outlive this view, while the handlers capture it by plain
  // pointer. The connections are therefore kept for the destructor to cut.
  connections_.push_back(picker_->changed.connect([this] { refresh(); }));
  connections_.push_back(setup_->changed.connect([this] {
    // Runs before refresh(), so the repaint already shows the picker's state for the new
    // connection.
    picker_->refreshFor(setup_->connectionRefreshId());
    refresh();
  }));
  // The first load starts when the picker is first shown.
  signal_map().connect([this] { picker_->refreshFor(setup_->connectionRefreshId()); });
  // Paints what the model holds now, without asking it to load anything.
  refresh();
}

// Without this, a model that outlives the view would call refresh() on a destroyed object.
ExportTaskFolderPicker::~ExportTaskFolderPicker() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

// Replaces the rows only if the entries differ from those shown. Many signals change just the
// spinner or the footer, and keeping the rows then leaves an open menu undisturbed. At the start
// both lists are empty, so an empty model builds nothing.
void ExportTaskFolderPicker::rebuildMenu() {
  std::vector<TaskFolderMenuEntry> entries = picker_->menuEntries();
  if (entries == shownEntries_) return;
  shownEntries_ = std::move(entries);
  while (Gtk::Widget* child = list_.get_first_child()) list_.remove(*child);
  // These are plain pointers to the buttons just removed, so they must go along with them.
  entries_.clear();
  std::weak_ptr<ExportTaskFolderPickerModel> weak = picker_;
  for (const TaskFolderMenuEntry& entry : shownEntries_) {
    if (entry.separatorAbove) {
      list_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->append(*entrySymbol(entry.symbol));
    // Plain text: a name's "_" is no mnemonic.
    auto* title = Gtk::make_managed<Gtk::Label>(kf::toUtf8(entry.title));
    title->set_xalign(0);
    row->append(*title);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*row);
    button->set_has_frame(false);
    setAccessibleLabel(*button, entry.title);
    // Copied for the handler, because the entry lives in shownEntries_, which the next rebuild
    // overwrites.
    const kf::Text value = entry.value;
    button->signal_clicked().connect([this, weak, value] {
      popover_.popdown();
      if (auto picker = weak.lock()) picker->select(value);
    });
    // Separators are not recorded, so the button at an index here belongs to the entry at the same
    // index in shownEntries_.
    entries_.push_back(button);
    list_.append(*button);
  }
}

// Sets every changing part from the picker model, in one pass and without relying on what was
// shown before, so extra calls do no more than repeat the same values.
void ExportTaskFolderPicker::refresh() {
  const bool loading = picker_->loadingFolders();
  spinner_.set_visible(loading);
  spinner_.set_spinning(loading);
  const std::optional<kf::Text> count = picker_->loadedCount();
  count_.set_visible(count.has_value());
  // The reload button appears only together with a count. After a failed load, "Try Again" in the
  // footer offers the reload.
  refresh_.set_visible(count.has_value());
  if (count) count_.set_text(kf::toUtf8(*count));

  // Must come before the search below, which looks the selected value up in shownEntries_.
  rebuildMenu();
  const kf::Text selected = picker_->selectedValue();
  kf::Text shown;
  // Finds the title for the stored value: with "a" titled Work and "b" titled Home, a selected "b"
  // shows "Home". The first match wins, and without a match the menu button stays blank.
  for (const TaskFolderMenuEntry& entry : shownEntries_) {
    if (entry.value == selected) {
      shown = entry.title;
      break;
    }
  }
  menuLabel_.set_text(kf::toUtf8(shown));
  const std::optional<std::vector<kf::Text>>& folders = picker_->availableFolders();
  // The menu cannot be opened before a list has been loaded, nor when the loaded list is empty.
  menu_.set_sensitive(folders && !folders->empty());

  const std::optional<TaskFolderFooter> footer = picker_->footer();
  footer_.set_visible(footer.has_value());
  if (footer) {
    // A missing folder gets the warning icon and a failed load gets the retry button. Any other
    // kind shows its text alone.
    footerIcon_->set_visible(footer->kind == TaskFolderFooter::Kind::missing);
    retry_.set_visible(footer->kind == TaskFolderFooter::Kind::failed);
    footer_.set_valign(footer->kind == TaskFolderFooter::Kind::missing ? Gtk::Align::START
                                                                        : Gtk::Align::CENTER);
    footerText_.set_text(kf::toUtf8(footer->text));
  }
}

}  // namespace kestrow::exporting::ui
