/*
 * Runs a print command as two steps, rendering the note to PDF and handing the bytes to the
 * printer. The fire-and-forget entry only starts the awaitable one on the main loop, and either
 * step's failure ends the command with a log entry.
 */
#include "app/shell/PrintService.h"

#include <utility>

#include "platform/base/Log.h"

namespace kestrow::shell {

namespace {

const kf::Logger& printLogger() {
  static const kf::Logger logger("PrintService");
  return logger;
}

}  // namespace

PrintService::PrintService(std::shared_ptr<PDFRenderingService> pdfRenderer,
                           std::shared_ptr<PDFDocumentPrinter> printer)
    : pdfRenderer_(std::move(pdfRenderer)), printer_(std::move(printer)) {}

void PrintService::print(std::string bodyHTML, std::string noteTitle) {
  // The captured pointer keeps the service alive until the task ends, even if the caller drops it
  // at once. The service must therefore already be owned by a shared_ptr.
  kf::spawnMain([self = shared_from_this(), bodyHTML = std::move(bodyHTML),
                 noteTitle = std::move(noteTitle)]() mutable -> kf::Task<void> {
    co_await self->printTask(std::move(bodyHTML), std::move(noteTitle));
  });
}

kf::Task<void> PrintService::printTask(std::string bodyHTML, std::string noteTitle) {
  // The title is not moved, since the print job is named after it below.
  auto pdf = co_await pdfRenderer_->renderPDF(std::move(bodyHTML), noteTitle);
  if (!pdf) {
    printLogger().error("Print: PDF rendering failed: {}", kf::pub(pdf.error().describe()));
    co_return;
  }
  if (!printer_) co_return;
  if (auto printed = printer_->print(*pdf, noteTitle); !printed) {
    switch (printed.error()) {
      case PDFPrintFailure::unreadableDocument:
        printLogger().error("Print: the PDF data did not open as a document");
        break;
      case PDFPrintFailure::noPrintOperation:
        printLogger().error("Print: no print operation for the document");
        break;
    }
  }
}

}  // namespace kestrow::shell
