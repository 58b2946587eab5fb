#pragma once

#include <memory>
#include <string>

#include "app/shell/PDFRenderingService.h"
#include "platform/base/Expected.h"

namespace kestrow::shell {

// Why a PDF could not be printed.
enum class PDFPrintFailure {
  // The data did not open as a PDF document.
  unreadableDocument,
  // The print operation could not be set up or run.
  noPrintOperation,
};

// Prints a PDF document through the desktop's print dialog, attached to the window it serves
// when it has one: each page scaled down to fit the paper (never up), turned when that fits
// better, with 36-point margins.
class PDFDocumentPrinter {
 public:
  virtual ~PDFDocumentPrinter() = default;
  // Shows the print dialog for `pdf` with `jobTitle` as the job's name; returns once the
  // operation has started (or failed to).
  virtual kf::Expected<void, PDFPrintFailure> print(const std::string& pdf,
                                                    const std::string& jobTitle) = 0;
};

// Prints a note: the window's renderer makes the PDF, the printer shows it in the print dialog.
// Failures are only logged. One per command. Main thread only.
class PrintService : public std::enable_shared_from_this<PrintService> {
 public:
  PrintService(std::shared_ptr<PDFRenderingService> pdfRenderer,
               std::shared_ptr<PDFDocumentPrinter> printer);

  // Returns at once; the rendering and the dialog follow on later turns. The job is named
  // after `noteTitle` as it stands.
  void print(std::string bodyHTML, std::string noteTitle);
  // The same, awaited (for tests and callers that wait).
  kf::Task<void> printTask(std::string bodyHTML, std::string noteTitle);

 private:
  std::shared_ptr<PDFRenderingService> pdfRenderer_;
  std::shared_ptr<PDFDocumentPrinter> printer_;
};

}  // namespace kestrow::shell
