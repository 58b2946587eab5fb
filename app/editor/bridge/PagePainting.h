#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrow::editor {

// Where the web pages (the editors', the capture panel's, the PDF views') paint their frames.
// WebKit paints through Skia on the GL the system offers; when that GL is a software rasterizer
// (no GPU render node, or Mesa told to stay in software), every one of Skia's shaders is
// compiled through LLVM before the first frame, which holds a note's first paint back for
// hundreds of milliseconds, while Skia's CPU rasterizer paints the same frame at once.

struct PagePaintingFacts {
  // WEBKIT_SKIA_ENABLE_CPU_RENDERING as the user left it: their choice stands.
  std::optional<std::string_view> userChoice;
  // LIBGL_ALWAYS_SOFTWARE as Mesa reads it.
  std::optional<std::string_view> alwaysSoftware;
  bool hasRenderNode = true;
};

// Whether a DRM render node ("renderD128", ...) is in the device folder (/dev/dri).
[[nodiscard]] bool hasRenderNode(const std::filesystem::path& deviceFolder);

// Whether the pages should paint on the CPU: the GL is known to be software and the user chose
// nothing. Otherwise WebKit keeps its own choice.
[[nodiscard]] bool paintsPagesOnCPU(const PagePaintingFacts& facts);

// Reads the facts of this machine and, for CPU painting, sets WEBKIT_SKIA_ENABLE_CPU_RENDERING
// for the web processes to inherit. It changes the environment: call it first in main, before
// any thread starts and before the first web view.
void choosePagePainting();

}  // namespace kestrow::editor
