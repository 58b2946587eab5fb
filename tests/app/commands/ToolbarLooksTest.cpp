/*
 * Checks two looks of the toolbar: the opacity a card takes from its active and hovered state, and
 * a copy flash whose flag a delayed task clears on a fake clock.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/commands/CopyFlashModifier.h"
#include "app/commands/TintedCardModifier.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::commands {
namespace {

TEST(TintedCardModifier, opacityTellsActiveHoveredAndIdleApart) {
  struct Case {
    bool isActive;
    bool isHovered;
    double opacity;
  };
  // Active wins over hovered: an active card stays at 1.0 either way, and hovering only lifts an
  // inactive one from 0.4 to 0.8.
  for (const Case c : {Case{true, false, 1.0}, Case{true, true, 1.0}, Case{false, false, 0.4},
                       Case{false, true, 0.8}}) {
    SCOPED_TRACE(testing::Message() << c.isActive << c.isHovered);
    EXPECT_EQ(TintedCardModifier{.isActive = c.isActive}.opacity(c.isHovered), c.opacity);
  }
}

TEST(CopyFlashModifier, theFlashEndsAfterItsDelayOrAtOnceWhenCancelled) {
  kf::FakeMainLoopClock clock;
  auto flash = std::make_shared<bool>(true);
  const auto setFlag = [flash](bool value) { *flash = value; };
  kf::spawnMain(CopyFlashModifier::clearFlashAfterDelay(setFlag, 0.4));
  // The two advances stop at 0.39 and 0.41, on either side of the delay of 0.4.
  clock.advance(0.39);
  EXPECT_TRUE(*flash);
  clock.advance(0.02);
  EXPECT_FALSE(*flash);

  *flash = true;
  const kf::TaskHandle task = kf::spawnMain(CopyFlashModifier::clearFlashAfterDelay(setFlag, 0.4));
  clock.advance(0.1);
  task.cancel();
  // Only 0.1 of the 0.4 has passed, so the flag is cleared by the cancelled task as it ends and
  // not by the delay. Without that, a flash cut short would stay on.
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(*flash);
}

}  // namespace
}  // namespace kestrow::commands
