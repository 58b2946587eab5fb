#include "app/shell/linux/WindowRenderer.h"

#include <array>

#include <epoxy/gl.h>
#include <gdk/gdk.h>

#include "platform/base/Environment.h"
#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

constexpr const char* displayRendererKey = "gsk-renderer";

}  // namespace

bool isSoftwareRasterizer(std::string_view glRenderer) {
  // Mesa's names: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe" and "Software Rasterizer" (the
  // classic swrast). A GPU driver built on LLVM says "LLVM" too, never "llvmpipe".
  constexpr std::array<std::string_view, 3> names = {"llvmpipe", "softpipe", "Software Rasterizer"};
  for (const std::string_view name : names) {
    if (glRenderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

WindowRenderer windowRenderer(const WindowRendererFacts& facts) {
  if (facts.userChoice || !facts.glRenderer) return WindowRenderer::toolkitDefault;
  return isSoftwareRasterizer(*facts.glRenderer) ? WindowRenderer::cairo
                                                 : WindowRenderer::toolkitDefault;
}

std::optional<std::string> displayGLRenderer(GdkDisplay* display) {
  GError* error = nullptr;
  GdkGLContext* context = gdk_display_create_gl_context(display, &error);
  if (context == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> renderer;
  if (gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    if (const GLubyte* name = glGetString(GL_RENDERER); name != nullptr) {
      renderer = std::string(reinterpret_cast<const char*>(name));
    }
    gdk_gl_context_clear_current();
  }
  g_clear_error(&error);
  g_object_unref(context);
  return renderer;
}

WindowRenderer chooseWindowRenderer(GdkDisplay* display) {
  const std::optional<std::string_view> userChoice = kf::environmentValue("GSK_RENDERER");
  // The user's choice is known without asking the GL.
  if (userChoice || display == nullptr) return WindowRenderer::toolkitDefault;
  const std::optional<std::string> glRenderer = displayGLRenderer(display);
  const WindowRenderer chosen =
      windowRenderer({.userChoice = userChoice, .glRenderer = glRenderer});
  if (chosen == WindowRenderer::cairo) {
    // GTK asks the display's "gsk-renderer" before GSK_RENDERER each time it makes a window's
    // renderer: the choice holds for every window of the display, and the process's environment,
    // which GLib's threads read, is left alone.
    g_object_set_data(G_OBJECT(display), displayRendererKey, const_cast<char*>("cairo"));
    kf::Logger("WindowRenderer")
        .info("The windows draw with cairo: the GL is a software rasterizer ({})",
              kf::pub(*glRenderer));
  }
  return chosen;
}

}  // namespace kestrow::platform
