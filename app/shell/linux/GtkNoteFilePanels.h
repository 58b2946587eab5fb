#pragma once

#include <functional>

#include "app/shell/NoteFilePanels.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::platform {

// The desktop's open and save dialogs (a portal's when one runs, else GTK's own) for Import
// Note and Save to File, modal to the window `parent` returns (none: free-standing).
class GtkNoteFilePanels final : public shell::NoteFilePanels {
 public:
  explicit GtkNoteFilePanels(std::function<Gtk::Window*()> parent = {});

  kf::Task<std::optional<std::filesystem::path>> chooseNoteFile() override;
  kf::Task<std::optional<std::filesystem::path>> chooseSaveFile(kf::Text proposedName) override;

 private:
  std::function<Gtk::Window*()> parent_;
};

}  // namespace kestrow::platform
