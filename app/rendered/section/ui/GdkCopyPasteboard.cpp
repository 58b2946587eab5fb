#include "app/rendered/section/ui/GdkCopyPasteboard.h"

#include "app/clipboard/rich/CopyDispatch.h"

namespace kestrow::rendered::ui {

void GdkCopyPasteboard::write(const kf::Text& text, CopyFormat format) {
  clipboard::writeCopyToPasteboard(kf::toUtf8(text), format);
}

void GdkCopyPasteboard::writeContents(const CopyContents& contents) {
  write(contents.text, contents.format);
}

void GdkCopyPasteboard::writePlainText(std::string text) {
  clipboard::writeCopyToPasteboard(text, CopyFormat::plainText);
}

void GdkCopyPasteboard::writeCopy(std::string text, CopyFormat format) {
  clipboard::writeCopyToPasteboard(text, format);
}

}  // namespace kestrow::rendered::ui
