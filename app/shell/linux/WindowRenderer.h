#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _GdkDisplay GdkDisplay;

namespace kestrow::platform {

// Which of GTK's renderers draws the program's windows. On a GL that is a software rasterizer
// (Mesa's llvmpipe, softpipe or swrast: a virtual display, a machine without a GPU driver) GTK's
// GL renderer rasterizes every frame on the CPU, and where the GL cannot tell it what the last
// frame left on screen (no buffer age) each frame is the whole window; its glyph caches and
// textures stay in main memory. GTK's cairo renderer draws the same widgets, only the region the
// frame changed, with no shaders to compile. On a real GPU the toolkit's own choice stands.

enum class WindowRenderer { toolkitDefault, cairo };

struct WindowRendererFacts {
  // GSK_RENDERER as the user left it: their choice stands, whatever it names.
  std::optional<std::string_view> userChoice;
  // GL_RENDERER of a GL context made on the display; none when the display offers no GL, where
  // GTK draws with cairo on its own.
  std::optional<std::string_view> glRenderer;
};

// Whether a GL_RENDERER string names one of Mesa's software rasterizers, also under a layer
// that names its device in parentheses ("zink (llvmpipe ...)").
[[nodiscard]] bool isSoftwareRasterizer(std::string_view glRenderer);

[[nodiscard]] WindowRenderer windowRenderer(const WindowRendererFacts& facts);

// GL_RENDERER of a GL context made on the display for the question and released again; none
// when the display has no GL (GDK_DEBUG=gl-disable, no driver). Main thread.
[[nodiscard]] std::optional<std::string> displayGLRenderer(GdkDisplay* display);

// Reads the facts and, for cairo, names the cairo renderer on `display` (its "gsk-renderer"
// data, which GTK reads before GSK_RENDERER whenever it makes a window's renderer), leaving the
// process's environment as it is. Call it on the main thread once the toolkit has opened the
// display and before any window is realized. Returns the renderer chosen.
WindowRenderer chooseWindowRenderer(GdkDisplay* display);

}  // namespace kestrow::platform
