/*
 * Keeps one borrowed pasteboard pointer for the process, set and read under a main-thread
 * assertion, so a text copied while none is installed is dropped without any error.
 */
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

void copyToGeneralPasteboard(std::string_view text, CopyFormat format) {
  if (Pasteboard* pasteboard = generalPasteboard())
    pasteboard->writeCopy(std::string(text), format);
}

}  // namespace kestrow::rendered
