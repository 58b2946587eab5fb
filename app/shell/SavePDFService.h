#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/PDFRenderingService.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::shell {

// The save dialog a PDF is saved through, attached to the window it serves when it has one.
class PDFSavePanel {
 public:
  virtual ~PDFSavePanel() = default;
  // Asks where to save, offering PDF files only and proposing `proposedName` ("Note.pdf"); the
  // chosen file, none when cancelled.
  virtual kf::Task<std::optional<std::filesystem::path>> chooseDestination(
      std::string title, std::string proposedName) = 0;
};

// Saves a note as a PDF file: the window's renderer makes the PDF, the panel asks where, and the
// file is written atomically (a failed write leaves whatever was there). Failures are logged
// and reported to `onError` as "PDF export failed". One per command. Main thread only.
class SavePDFService {
 public:
  static constexpr const char* failureMessage = "PDF export failed";
  static constexpr const char* panelTitle = "Save as PDF";
  // The longest proposed name, in characters (grapheme clusters), before ".pdf".
  static constexpr int64_t maximumNameLength = 200;

  SavePDFService(std::shared_ptr<PDFRenderingService> pdfRenderer,
                 std::shared_ptr<PDFSavePanel> panel, std::function<void(std::string)> onError);

  // Renders, asks for a file and writes it. A rendering failure shows no panel; cancelling the
  // panel writes and reports nothing.
  kf::Task<void> savePDF(std::string bodyHTML, std::string noteTitle);

  // The proposed file name without its extension: the title with each of / \ : * ? " < > |
  // replaced by "-", trimmed of whitespace and line breaks, cut to 200 characters; "Untitled"
  // (localised) when nothing is left.
  [[nodiscard]] static kf::Text suggestedFileName(kf::TextView noteTitle);

 private:
  std::shared_ptr<PDFRenderingService> pdfRenderer_;
  std::shared_ptr<PDFSavePanel> panel_;
  std::function<void(std::string)> onError_;
};

}  // namespace kestrow::shell
