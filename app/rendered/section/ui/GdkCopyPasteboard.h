#pragma once

#include <string>

#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/section/SectionServices.h"

namespace kestrow::rendered::ui {

// Copies go to the clipboard of the default display as one content provider offering every
// flavour of `clipboardFlavours` (HTML, Markdown, plain text), so each paste target takes the
// richest it reads. The rows' copies come through the same clipboard. Main thread.
class GdkCopyPasteboard final : public CopyPasteboard, public Pasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override;
  void writeContents(const CopyContents& contents) override;
  void writePlainText(std::string text) override;
  void writeCopy(std::string text, CopyFormat format) override;
};

}  // namespace kestrow::rendered::ui
