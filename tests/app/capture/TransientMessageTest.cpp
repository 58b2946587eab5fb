/*
 * Checks a helper that watches an optional text property and sets it back to nullopt once a delay
 * has passed. The tests set the property, move a fake main loop forward by hand and read the
 * property again, so no real time passes.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/capture/TransientMessage.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"

namespace kestrow::capture {
namespace {

class TransientMessageTest : public ::testing::Test {
 protected:
  TransientMessageTest() { kf::markMainThread(); }

  kf::FakeMainLoopClock loop;
  kf::Property<std::optional<kf::Text>> message;
  // Declared after the property it watches and given a delay of 5, which the steps in the tests
  // are measured against.
  TransientMessage line{message, 5};
};

TEST_F(TransientMessageTest, AMessageClearsItselfAfterTheDelay) {
  message.set(u"PDF export failed");
  loop.advance(4.9);
  EXPECT_EQ(message.get(), std::optional<kf::Text>(u"PDF export failed"));
  loop.advance(0.2);
  EXPECT_EQ(message.get(), std::nullopt);
}

TEST_F(TransientMessageTest, ANewMessageGetsAFullDelayOfItsOwn) {
  message.set(u"first");
  loop.advance(3);
  // The second message is set at 3 and is due at 8. It must survive 6, when the first one's delay
  // has already run out, and be gone at 8.5.
  message.set(u"second");
  loop.advance(3);
  EXPECT_EQ(message.get(), std::optional<kf::Text>(u"second"));
  loop.advance(2.5);
  EXPECT_EQ(message.get(), std::nullopt);
}

TEST_F(TransientMessageTest, AMessageTheOwnerClearedOrReplacedIsLeftAlone) {
  message.set(u"first");
  loop.advance(2);
  message.set(std::nullopt);
  loop.advance(2);
  // The same text set again counts as a new message.
  message.set(u"first");
  // The text was set again at 4, so it is due at 9. At 8 it still shows, although the first delay
  // would have ended at 5.
  loop.advance(4);
  EXPECT_EQ(message.get(), std::optional<kf::Text>(u"first"));
  int clears = 0;
  // Connected after the last set, so the one change counted is the clearing itself.
  message.changed().connect([&clears] { ++clears; });
  loop.advance(1.5);
  EXPECT_EQ(message.get(), std::nullopt);
  EXPECT_EQ(clears, 1);
}

TEST(TransientMessage, AMessageAlreadySetWhenMadeIsClearedToo) {
  kf::markMainThread();
  kf::FakeMainLoopClock loop;
  kf::Property<std::optional<kf::Text>> message(std::optional<kf::Text>(u"early"));
  // The text was set before anything watched the property, so no change announces it. The
  // constructor has to look at the current value and start the delay itself.
  TransientMessage line(message, 5);
  loop.advance(5.1);
  EXPECT_EQ(message.get(), std::nullopt);
}

}  // namespace
}  // namespace kestrow::capture
