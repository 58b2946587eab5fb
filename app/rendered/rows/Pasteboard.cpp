#include "app/rendered/rows/Pasteboard.h"

#include <string>

#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

Pasteboard* installedPasteboard = nullptr;

}  // namespace

void setGeneralPasteboard(Pasteboard* pasteboard) {
  kf::assertMain();
  installedPasteboard = pasteboard;
}

Pasteboard* generalPasteboard() {
  kf::assertMain();
  return installedPasteboard;
}

void writeCopyToPasteboard(std::string_view text, CopyFormat format, Pasteboard& pasteboard) {
  pasteboard.writeCopy(std::string(text), format);
}

void writeCopyToPasteboard(std::string_view text, CopyFormat format) {
  if (Pasteboard* pasteboard = generalPasteboard())
    writeCopyToPasteboard(text, format, *pasteboard);
}

}  // namespace kestrow::rendered
