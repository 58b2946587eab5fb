#pragma once

#include "app/window/MainWindowActions.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::window {

// The desktop's open dialog (a portal's when one runs, else GTK's own) for one file of the
// request's extensions, modal to `parent`, titled with the request's message and confirmed with
// its prompt. The window outlives its choosers. Main thread.
class GtkFilePicker final : public FilePicker {
 public:
  explicit GtkFilePicker(Gtk::Window& parent) : parent_(parent) {}

  kf::Task<std::optional<std::filesystem::path>> chooseFile(FilePickerRequest request) override;

 private:
  Gtk::Window& parent_;
};

}  // namespace kestrow::window
