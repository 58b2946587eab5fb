/*
 * Checks how a window's size and maximized flag are kept in the settings, one entry per scene, and
 * how a kept size becomes the size a window opens with. Some tests store and read back through the
 * two functions, while another writes raw values under the same key to see what reading refuses.
 * The opening size is tested without settings, since it depends only on its arguments.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/WindowFrame.h"
#include "platform/base/Defaults.h"
#include "platform/base/PlistValue.h"

namespace kestrow::shell {
namespace {

using Size = SceneRegistry::Size;

// A store that lives in memory only (its name cannot be saved).
class WindowFrameTest : public ::testing::Test {
 protected:
  // Built anew for each test, so no frame carries over from one to the next.
  kf::Defaults settings{"", {}};
};

TEST_F(WindowFrameTest, keptFrameComesBackPerScene) {
  const WindowFrame main{.width = 1290, .height = 840, .isMaximized = false};
  const WindowFrame reference{.width = 700, .height = 800, .isMaximized = true};
  storeWindowFrame(settings, "main", main);
  storeWindowFrame(settings, "reference", reference);
  EXPECT_EQ(storedWindowFrame(settings, "main"), main);
  EXPECT_EQ(storedWindowFrame(settings, "reference"), reference);
  EXPECT_EQ(storedWindowFrame(settings, "preview"), std::nullopt);
  // Fixes the form of the key, the prefix followed by the scene name. Under another key, frames
  // already kept would no longer be found.
  EXPECT_TRUE(settings.object("windowFrame.main").has_value());

  const WindowFrame resized{.width = 900, .height = 600, .isMaximized = false};
  storeWindowFrame(settings, "main", resized);
  EXPECT_EQ(storedWindowFrame(settings, "main"), resized);
}

TEST_F(WindowFrameTest, writesOnlyRealChanges) {
  std::vector<std::string> changes;
  // Collects the key of each announced change, so a store call that writes nothing leaves no trace
  // here.
  settings.changed.connect([&changes](const std::string& key) { changes.push_back(key); });
  const WindowFrame frame{.width = 800, .height = 500};
  storeWindowFrame(settings, "main", frame);
  storeWindowFrame(settings, "main", frame);
  // A window that never had a size keeps the last real frame.
  storeWindowFrame(settings, "main", WindowFrame{.width = 0, .height = 500});
  storeWindowFrame(settings, "main", WindowFrame{.width = 800, .height = -1});
  // Four calls leave one change: the repeat is equal to what is kept, and the two frames with a
  // side of 0 or -1 are refused.
  EXPECT_EQ(changes, std::vector<std::string>{"windowFrame.main"});
  EXPECT_EQ(storedWindowFrame(settings, "main"), frame);
  // The size is the same as before, so the flag alone is enough to count as a change.
  storeWindowFrame(settings, "main", WindowFrame{.width = 800, .height = 500, .isMaximized = true});
  EXPECT_EQ(changes.size(), 2U);
}

TEST_F(WindowFrameTest, malformedValuesKeepNoFrame) {
  struct Case {
    const char* name;
    kf::PlistValue value;
    std::optional<WindowFrame> expected;
  };
  using D = kf::PlistDictionary;
  // Both sides must be integers above zero that fit an int. 1 << 40 is 1099511627776, far beyond a
  // 32-bit int, and has to be refused and not cut down. The flag is optional: when it is missing
  // or is the integer 1, the size is still used and the window counts as not maximized.
  const std::vector<Case> cases = {
      {.name = "not a dictionary", .value = kf::PlistValue("1300x850"), .expected = std::nullopt},
      {.name = "no height", .value = D{{"width", 800}}, .expected = std::nullopt},
      {.name = "text width",
       .value = D{{"width", "800"}, {"height", 500}},
       .expected = std::nullopt},
      {.name = "fractional width",
       .value = D{{"width", 800.5}, {"height", 500}},
       .expected = std::nullopt},
      {.name = "zero width", .value = D{{"width", 0}, {"height", 500}}, .expected = std::nullopt},
      {.name = "negative height",
       .value = D{{"width", 800}, {"height", -3}},
       .expected = std::nullopt},
      {.name = "beyond an int",
       .value = D{{"width", int64_t{1} << 40}, {"height", 500}},
       .expected = std::nullopt},
      {.name = "no maximized flag",
       .value = D{{"width", 800}, {"height", 500}},
       .expected = WindowFrame{.width = 800, .height = 500}},
      {.name = "maximized not a Boolean",
       .value = D{{"width", 800}, {"height", 500}, {"maximized", 1}},
       .expected = WindowFrame{.width = 800, .height = 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set directly, because storeWindowFrame could not produce these values; each round replaces
    // the one before.
    settings.set("windowFrame.main", c.value);
    EXPECT_EQ(storedWindowFrame(settings, "main"), c.expected);
  }
}

TEST(WindowFrameOpening, keptSizeFitsTheScreen) {
  struct Case {
    const char* name;
    std::optional<WindowFrame> stored;
    std::optional<Size> screen;
    Size expected;
  };
  const Size defaultSize{.width = 600, .height = 400};
  const Size screen{.width = 1400, .height = 900};
  // Each side is limited on its own: 2500x700 on a 1400x900 screen gives 1400x700. The default
  // stands in only when nothing is kept and is no lower limit, so 500x300 stays below 600x400. The
  // maximized flag does not alter the result. A screen of 0x0 is treated like an unknown one, as
  // fitting to it would leave a window without size.
  const std::vector<Case> cases = {
      {.name = "nothing kept", .stored = std::nullopt, .screen = screen, .expected = defaultSize},
      {.name = "inside the screen",
       .stored = WindowFrame{.width = 1290, .height = 840},
       .screen = screen,
       .expected = {1290, 840}},
      {.name = "smaller than the default",
       .stored = WindowFrame{.width = 500, .height = 300},
       .screen = screen,
       .expected = {500, 300}},
      {.name = "wider than the screen",
       .stored = WindowFrame{.width = 2500, .height = 700},
       .screen = screen,
       .expected = {1400, 700}},
      {.name = "larger both ways",
       .stored = WindowFrame{.width = 2560, .height = 1440, .isMaximized = true},
       .screen = screen,
       .expected = {1400, 900}},
      {.name = "no screen known",
       .stored = WindowFrame{.width = 2500, .height = 700},
       .screen = std::nullopt,
       .expected = {2500, 700}},
      {.name = "a screen without area",
       .stored = WindowFrame{.width = 2500, .height = 700},
       .screen = Size{.width = 0, .height = 0},
       .expected = {2500, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openingSize(c.stored, defaultSize, c.screen), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::shell
