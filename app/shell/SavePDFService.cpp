/*
 * Carries a PDF export from rendering through the save panel to the written file. Each step runs
 * only if the one before it succeeded, so the user is asked for a place only once there is a PDF
 * to put there.
 */
#include "app/shell/SavePDFService.h"

#include <utility>

#include "platform/base/Fs.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::shell {

namespace {

const kf::Logger& saveLogger() {
  static const kf::Logger logger("SavePDFService");
  return logger;
}

// Works on single UTF-16 units; halves of a surrogate pair match none of these, so emoji survive.
bool isUnsafeInFileName(char16_t c) {
  switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
      return true;
    default:
      return false;
  }
}

}  // namespace

SavePDFService::SavePDFService(std::shared_ptr<PDFRenderingService> pdfRenderer,
                               std::shared_ptr<PDFSavePanel> panel,
                               std::function<void(std::string)> onError)
    : pdfRenderer_(std::move(pdfRenderer)),
      panel_(std::move(panel)),
      onError_(std::move(onError)) {}

// Replacing comes before trimming: " a/b: c " gives "a-b- c", and "///" gives "---" rather than
// the fallback.
kf::Text SavePDFService::suggestedFileName(kf::TextView noteTitle) {
  kf::Text joined(noteTitle);
  for (char16_t& c : joined) {
    if (isUnsafeInFileName(c)) c = u'-';
  }
  kf::Text name = kf::trimmedWhitespaceAndNewlines(joined);
  if (name.empty()) {
    return kf::tr("Untitled", "Fallback title and filename for a note without a title");
  }
  return kf::prefixChars(name, maximumNameLength);
}

kf::Task<void> SavePDFService::savePDF(std::string bodyHTML, std::string noteTitle) {
  // Captures `this`, so the service must live until the awaited task finishes.
  const auto report = [this] {
    if (onError_) onError_(failureMessage);
  };
  auto pdf = co_await pdfRenderer_->renderPDF(std::move(bodyHTML), noteTitle);
  if (!pdf) {
    saveLogger().error("Save PDF: rendering failed: {}", kf::pub(pdf.error().describe()));
    report();
    co_return;
  }
  if (!panel_) co_return;
  const std::string proposed = kf::toUtf8(suggestedFileName(kf::toUtf16(noteTitle))) + ".pdf";
  const auto destination = co_await panel_->chooseDestination(panelTitle, proposed);
  // Cancelling is not a failure, so nothing is logged or reported.
  if (!destination) co_return;
  if (auto written = kf::writeFileAtomically(*destination, *pdf); !written) {
    saveLogger().error("Save PDF: write failed: {}", kf::pub(written.error().message));
    report();
  }
}

}  // namespace kestrow::shell
