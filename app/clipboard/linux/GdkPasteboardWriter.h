#pragma once

#include <vector>

#include "app/clipboard/rich/CopyDispatch.h"

namespace kestrow::clipboard {

// Copies on the clipboard of the default display: one content provider per flavour, joined
// into a union in the flavours' order, so a paste target lists them richest first. The plain
// text is offered as bytes (`newTextContentProvider`), which the X11 and Wayland text targets
// see and which GTK serves asynchronously whatever its size. Without a display nothing is
// written. Main thread.
class GdkPasteboardWriter final : public PasteboardWriter {
 public:
  void write(std::vector<PasteboardFlavour> flavours) override;
};

}  // namespace kestrow::clipboard
