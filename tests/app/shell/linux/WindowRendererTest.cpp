/*
 * Checks the choice between cairo and the toolkit's default renderer at two levels. A table feeds
 * made-up facts to the pure decision, which needs no display. The display tests then let the
 * choice read the real environment and GL, and look at its effect on the display and on windows
 * realized afterwards.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/linux/WindowRenderer.h"

namespace kestrow::platform {
namespace {

// Cairo is expected when the GL renderer is a software one and the user has set nothing. A user's
// choice leads to toolkitDefault even when it names cairo, since GTK follows that variable by
// itself.
TEST(WindowRenderer, drawsWithCairoOnlyOnASoftwareGLTheUserLeftAlone) {
  struct Case {
    const char* name;
    WindowRendererFacts facts;
    WindowRenderer chosen;
  };
  // Mentioning LLVM is not enough: the Radeon string contains "LLVM 15.0.6" and keeps the default,
  // while the zink string has llvmpipe nested in its parentheses and gets cairo.
  const std::vector<Case> cases = {
      {.name = "llvmpipe",
       .facts = {.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)"},
       .chosen = WindowRenderer::cairo},
      {.name = "softpipe", .facts = {.glRenderer = "softpipe"}, .chosen = WindowRenderer::cairo},
      {.name = "classic swrast",
       .facts = {.glRenderer = "Software Rasterizer"},
       .chosen = WindowRenderer::cairo},
      {.name = "GL over Vulkan over llvmpipe",
       .facts = {.glRenderer = "zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))"},
       .chosen = WindowRenderer::cairo},
      {.name = "a GPU driver built on LLVM",
       .facts = {.glRenderer = "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-amd64)"},
       .chosen = WindowRenderer::toolkitDefault},
      {.name = "an Intel GPU",
       .facts = {.glRenderer = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
       .chosen = WindowRenderer::toolkitDefault},
      {.name = "NVIDIA's driver",
       .facts = {.glRenderer = "NVIDIA GeForce GTX 1080/PCIe/SSE2"},
       .chosen = WindowRenderer::toolkitDefault},
      {.name = "no GL on the display", .facts = {}, .chosen = WindowRenderer::toolkitDefault},
      {.name = "the user asked for GL on llvmpipe",
       .facts = {.userChoice = "gl", .glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)"},
       .chosen = WindowRenderer::toolkitDefault},
      {.name = "the user's empty setting on llvmpipe",
       .facts = {.userChoice = "", .glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)"},
       .chosen = WindowRenderer::toolkitDefault},
      {.name = "the user asked for cairo on a GPU",
       .facts = {.userChoice = "cairo", .glRenderer = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
       .chosen = WindowRenderer::toolkitDefault},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(windowRenderer(testCase.facts), testCase.chosen);
  }
}

// The display cases run under Xvfb, whose GL is Mesa's llvmpipe.
class VirtualDisplay : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so the tests can use display_
  // without checking it.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    display_ = gdk_display_get_default();
    ASSERT_NE(display_, nullptr);
  }
  // The variable belongs to the whole process, so a value set by one test would otherwise reach
  // the next.
  void TearDown() override { g_unsetenv("GSK_RENDERER"); }

  GdkDisplay* display_ = nullptr;
};

TEST_F(VirtualDisplay, theUsersRendererStandsWithoutAskingTheGL) {
  g_setenv("GSK_RENDERER", "gl", TRUE);
  EXPECT_EQ(chooseWindowRenderer(display_), WindowRenderer::toolkitDefault);
  EXPECT_STREQ(g_getenv("GSK_RENDERER"), "gl");
  // Nothing named on the display, which GTK would ask before the user's variable.
  EXPECT_EQ(g_object_get_data(G_OBJECT(display_), "gsk-renderer"), nullptr);
}

TEST_F(VirtualDisplay, aWindowRealizedAfterTheChoiceDrawsWithCairo) {
  // Clears a value the process may have been started with, which would count as the user's choice.
  g_unsetenv("GSK_RENDERER");
  const std::optional<std::string> glRenderer = displayGLRenderer(display_);
  ASSERT_TRUE(glRenderer.has_value());
  ASSERT_TRUE(isSoftwareRasterizer(*glRenderer)) << *glRenderer;

  EXPECT_EQ(chooseWindowRenderer(display_), WindowRenderer::cairo);
  // The choice is the display's: the process's environment stays as it was.
  EXPECT_EQ(g_getenv("GSK_RENDERER"), nullptr);
  // Every window realized after it draws with cairo, the first and a later one alike.
  for (int window = 0; window < 2; ++window) {
    SCOPED_TRACE(window);
    GtkWidget* shown = gtk_window_new();
    // Realizing is enough to create the renderer; the window need not be shown.
    gtk_widget_realize(shown);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(shown));
    // Must be fatal, because the failure message below reads the type name from the renderer.
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(GSK_IS_CAIRO_RENDERER(renderer)) << G_OBJECT_TYPE_NAME(renderer);
    gtk_window_destroy(GTK_WINDOW(shown));
  }
}

}  // namespace
}  // namespace kestrow::platform
