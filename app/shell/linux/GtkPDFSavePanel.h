#pragma once

#include <functional>

#include "app/shell/SavePDFService.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::platform {

// The desktop's save dialog (a portal's when one runs, else GTK's own), offering PDF files and
// folder creation, attached to the window `parent` returns (none: free-standing).
class GtkPDFSavePanel final : public shell::PDFSavePanel {
 public:
  explicit GtkPDFSavePanel(std::function<Gtk::Window*()> parent = {});

  kf::Task<std::optional<std::filesystem::path>> chooseDestination(
      std::string title, std::string proposedName) override;

 private:
  std::function<Gtk::Window*()> parent_;
};

}  // namespace kestrow::platform
