/*
 * Gives tests a pasteboard that moves each write's flavours into a public vector, where their
 * number, order and bytes can be checked.
 */
#pragma once

#include <vector>

#include "app/clipboard/rich/CopyDispatch.h"

namespace kestrow::exporting::test {

// Keeps every write, newest last.
class RecordingPasteboard final : public clipboard::PasteboardWriter {
 public:
  void write(std::vector<clipboard::PasteboardFlavour> flavours) override {
    writes.push_back(std::move(flavours));
  }

  std::vector<std::vector<clipboard::PasteboardFlavour>> writes;
};

}  // namespace kestrow::exporting::test
