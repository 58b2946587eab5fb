/*
 * Builds a small window with the vault folder's name above its note count; the constructor fills
 * in both once, and a connection to the store's generation refreshes the count afterwards.
 */
#include "app/shell/ui/LaunchWindow.h"

#include <string>

#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"

namespace kestrow::shell::ui {

namespace {

constexpr int defaultWidth = 600;
constexpr int defaultHeight = 400;

}  // namespace

LaunchWindow::LaunchWindow(std::shared_ptr<AppEnvironment> environment)
    : environment_(std::move(environment)), box_(Gtk::Orientation::VERTICAL, 12) {
  set_name(widgetName);
  set_title("Kestrow");
  set_default_size(defaultWidth, defaultHeight);
  box_.set_valign(Gtk::Align::CENTER);
  box_.set_halign(Gtk::Align::CENTER);
  vaultLabel_.add_css_class("title-2");
  box_.append(vaultLabel_);
  box_.append(countLabel_);
  set_child(box_);
  if (environment_) {
    const auto& folder = environment_->vaultManager()->vaultURL();
    vaultLabel_.set_text(folder.filename().string());
    vaultLabel_.set_tooltip_text(folder.string());
    notesChanged_ = environment_->vaultStore().generation().changed().connect(
        sigc::mem_fun(*this, &LaunchWindow::showNoteCount));
  } else {
    vaultLabel_.set_text("No vault");
  }
  showNoteCount();
}

// Disconnecting first keeps a later change from reaching showNoteCount once the labels are gone;
// without an environment the connection is empty and this does nothing.
LaunchWindow::~LaunchWindow() { notesChanged_.disconnect(); }

void LaunchWindow::showNoteCount() {
  const size_t count = environment_ ? environment_->vaultStore().byPath().size() : 0;
  // Zero takes the plural too: 0 gives "0 notes", 1 gives "1 note".
  countLabel_.set_text(count == 1 ? "1 note" : std::to_string(count) + " notes");
}

}  // namespace kestrow::shell::ui
