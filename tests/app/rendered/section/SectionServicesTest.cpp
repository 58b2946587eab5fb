/*
 * Checks the timing and colour of the copy flash under a fake main loop clock, and the loading of
 * callout definitions from stored defaults in a temporary folder.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/section/SectionServices.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

// The second copy comes at 0.3, which moves the end of the flash to 0.7. The checks fall at 0.5,
// 0.69 and 0.71, so a reset left over from the first copy, due at 0.4, would fail the first of
// them.
TEST(CopyFlashState, aFlashEndsPointFourSecondsAfterTheLatestCopy) {
  kf::FakeMainLoopClock clock;
  int switches = 0;
  CopyFlashState flash([&] { ++switches; });
  flash.start();
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.3);
  // A second copy: the first copy's reset must not cut it short.
  flash.start();
  clock.advance(0.2);
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.19);
  EXPECT_TRUE(flash.isFlashing());
  clock.advance(0.02);
  EXPECT_FALSE(flash.isFlashing());
  // The callback runs once for going on and once for going off; the restart in between does not
  // count as a switch.
  EXPECT_EQ(switches, 2);

  flash.start();
  // Cancelling ends the flash at once, without waiting for the clock.
  flash.cancel();
  EXPECT_FALSE(flash.isFlashing());
  clock.advance(1);
  EXPECT_FALSE(flash.isFlashing());
}

TEST(CopyFlashFill, isTheThemesColourAtAQuarterOfItsOpacity) {
  struct Case {
    kf::Rgba theme;
    double alpha;
  };
  const Case cases[] = {{{.green = 1}, 0.25}, {{.red = 1, .alpha = 0.5}, 0.125}, {{.alpha = 0}, 0}};
  for (const Case& c : cases) {
    const kf::Rgba fill = copyFlashFill(c.theme);
    EXPECT_EQ(fill, c.theme.withAlpha(c.alpha));
  }
}

TEST(CopyFlashState, aDestroyedFlashDropsItsReset) {
  kf::FakeMainLoopClock clock;
  {
    CopyFlashState flash;
    flash.start();
  }
  clock.advance(1);  // the reset would touch freed memory under the sanitizer
}

TEST(StoredCalloutStore, fallsBackToTheBuiltInsUnlessTheStoredTextDecodes) {
  const auto folder = std::filesystem::temp_directory_path() / "kestrow-callout-store-test";
  std::filesystem::remove_all(folder);
  kf::Defaults defaults("test.callouts", folder);
  EXPECT_EQ(storedCalloutStore(defaults), markup::CalloutStore::defaultStore());
  defaults.set(std::string(markup::calloutDefinitionsKey), "not json");
  EXPECT_EQ(storedCalloutStore(defaults), markup::CalloutStore::defaultStore());
  // An empty list is valid stored text, so it yields an empty store and not the built-ins.
  defaults.set(std::string(markup::calloutDefinitionsKey), "[]");
  EXPECT_TRUE(storedCalloutStore(defaults).definitions().empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrow::rendered
