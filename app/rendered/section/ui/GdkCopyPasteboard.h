#pragma once

#include <string>

#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/section/SectionServices.h"

namespace kestrow::rendered::ui {

// The rendered views' copies (sections, blocks, items and rows alike) on the desktop clipboard:
// each copy goes through the clipboard's copy dispatch in its format, which offers the rich
// flavour first and the text last. The copy's own HTML is not used: the HTML flavour is built
// from the copy text. Main thread.
class GdkCopyPasteboard final : public CopyPasteboard, public Pasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override;
  void writePlainText(std::string text) override;
  void writeCopy(std::string text, CopyFormat format) override;
  // The picture as "image/png", then the text, through the clipboard's installed writer.
  void writeImageAndText(std::shared_ptr<const media::MediaPicture> image,
                         std::optional<std::string> text) override;
};

}  // namespace kestrow::rendered::ui
