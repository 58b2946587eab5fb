#pragma once

#include <memory>
#include <string>

#include "app/window/MainWindowActions.h"

namespace Gtk {
class Window;
}  // namespace Gtk
namespace kestrow::shell {
class PDFRenderingService;
}  // namespace kestrow::shell

namespace kestrow::window::ui {

// A main window's printing and PDF saving over its one PDF renderer: the print dialog and the
// save dialog are attached to `window`, which outlives this object.
class WindowNotePrinting final : public NotePrinting {
 public:
  explicit WindowNotePrinting(Gtk::Window& window);
  ~WindowNotePrinting() override;

  void print(const ExportedNote& note) override;
  kf::Task<kf::Expected<void, std::string>> savePDF(ExportedNote note) override;

  [[nodiscard]] const std::shared_ptr<shell::PDFRenderingService>& renderer() const {
    return renderer_;
  }

 private:
  Gtk::Window* window_;
  std::shared_ptr<shell::PDFRenderingService> renderer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::window::ui
