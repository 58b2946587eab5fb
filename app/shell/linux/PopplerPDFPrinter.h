#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shell/PrintService.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::platform {

// Prints PDF data through GTK's print dialog: poppler opens the document and each page is drawn
// for printing, scaled down to fit the printable area inside 36-point margins (never enlarged)
// and turned a quarter when that gives it more room. Main thread only.
class PopplerPDFPrinter final : public shell::PDFDocumentPrinter {
 public:
  // The dialog is attached to the window `parent` returns (none: free-standing).
  explicit PopplerPDFPrinter(std::function<Gtk::Window*()> parent = {});

  // For tests: no dialog; the document is written to `file` as PDF instead.
  void exportTo(std::string file) { exportFile_ = std::move(file); }

  kf::Expected<void, shell::PDFPrintFailure> print(const std::string& pdf,
                                                   const std::string& jobTitle) override;

 private:
  std::function<Gtk::Window*()> parent_;
  std::optional<std::string> exportFile_;
};

}  // namespace kestrow::platform
