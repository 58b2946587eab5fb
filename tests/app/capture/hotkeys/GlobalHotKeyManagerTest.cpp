/*
 * Checks the bookkeeping of GlobalHotKeyManager against a fake backend. Each registration attempt
 * takes the next id, starting at 1, and a success enters the action in registrations() and its id
 * in idToAction(); replacement, removal and a later refusal have to clear both together with the
 * grab. A press comes back from the backend as a bare id and runs the action's handler on a later
 * main loop turn, so the tests settle the loop before they read ran.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/hotkeys/HotKeyTestSupport.h"

namespace kestrow::capture::hotkeys {
namespace {

using shortcuts::AppAction;
using testing::FakeHotKeyBackend;
using testing::FakeHotKeyState;

class GlobalHotKeyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }

  std::shared_ptr<FakeHotKeyState> state = std::make_shared<FakeHotKeyState>();
  GlobalHotKeyManager manager{std::make_unique<FakeHotKeyBackend>(state)};
  kf::FakeMainLoopClock clock;
  std::vector<std::string> ran;

  std::function<void()> recorder(std::string name) {
    // The name is copied, but ran is reached through this, so a recorder must not run once the
    // fixture is gone.
    return [this, name] { ran.push_back(name); };
  }
};

TEST(FourCharCode, packsUpToFourBytesFirstByteHighest) {
  // The bytes are K 0x4B, E 0x45, S 0x53 and T 0x54, each pushing the earlier ones up by eight
  // bits.
  EXPECT_EQ(fourCharCode("KEST"), 0x4B455354u);
  EXPECT_EQ(fourCharCode(""), 0u);
  // A short string is not padded: its one byte ends up lowest.
  EXPECT_EQ(fourCharCode("K"), 0x4Bu);
  // Bytes after the fourth are dropped; shifting them in as well would leave the code of TROW.
  EXPECT_EQ(fourCharCode("KESTROW"), 0x4B455354u);
  EXPECT_EQ(GlobalHotKeyManager::signature, 0x4B455354u);
}

TEST_F(GlobalHotKeyManagerTest, aFailedRegistrationLogsAndStillUsesUpItsId) {
  state->refused.insert({49, 0x800});
  kf::LogCapture logs;
  EXPECT_FALSE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("text")));
  EXPECT_TRUE(manager.registerHotKey(AppAction::clipboardCapture, 49, 0xA00, recorder("clip")));
  ASSERT_EQ(state->grabbed.size(), 1u);
  // The refused attempt spent id 1, so an id is not given out twice even when nothing was grabbed
  // for it.
  EXPECT_EQ(state->grabbed[0].second.id, 2u);
  EXPECT_EQ(manager.idToAction(),
            (std::map<uint32_t, AppAction>{{2, AppAction::clipboardCapture}}));
  EXPECT_FALSE(manager.registrations().contains(AppAction::textCapture));
  EXPECT_EQ(
      logs.messages(),
      std::vector<std::string>{"Global hot key grab failed with status 10 for action textCapture"});
  // Two attempts, one install: the event handler is set once and serves all ids.
  EXPECT_EQ(state->handlerInstalls, 1);
}

TEST_F(GlobalHotKeyManagerTest, registeringAgainReplacesTheEarlierHotKey) {
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("first")));
  const uint64_t firstRef = state->grabbed.at(0).first;
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 0x60, 0x900, recorder("second")));
  // Exactly the first grab is released, and the replacement has id 2, so a late event for id 1
  // finds nothing.
  EXPECT_EQ(state->ungrabbed, std::vector<uint64_t>{firstRef});
  EXPECT_EQ(manager.registrations().size(), 1u);
  EXPECT_EQ(manager.idToAction(), (std::map<uint32_t, AppAction>{{2, AppAction::textCapture}}));
  state->press(0x60, 0x900);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(GlobalHotKeyManagerTest, aFailedReplacementLeavesTheActionWithoutAHotKey) {
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("first")));
  state->refused.insert({50, 0x800});
  kf::LogCapture logs;
  EXPECT_FALSE(manager.registerHotKey(AppAction::textCapture, 50, 0x800, recorder("second")));
  EXPECT_TRUE(manager.registrations().empty());
  EXPECT_TRUE(manager.idToAction().empty());
  // The first grab is gone although the second failed: the old combination is not brought back.
  EXPECT_TRUE(state->grabbed.empty());
}

// The desktop refuses a grab after answering it: the action is left without a hot key, as after
// a refused grab; a refusal of an id replaced since changes nothing.
TEST_F(GlobalHotKeyManagerTest, aLaterRefusalLeavesTheActionWithoutAHotKey) {
  // These take the ids 1, 2 and 3, and the second replaces the first, so id 1 is already stale
  // when it is refused below.
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("first")));
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 50, 0x800, recorder("text")));
  ASSERT_TRUE(manager.registerHotKey(AppAction::clipboardCapture, 51, 0x800, recorder("clip")));
  ASSERT_TRUE(state->refusal);
  std::vector<AppAction> refused;
  manager.hotKeyRefused().connect([&](AppAction action) {
    EXPECT_FALSE(manager.registrations().contains(action)) << "told once it is unregistered";
    refused.push_back(action);
  });
  kf::LogCapture logs;
  state->refusal(1);
  EXPECT_EQ(manager.registrations().size(), 2u) << "the first id was replaced";
  EXPECT_TRUE(logs.messages().empty());
  EXPECT_TRUE(refused.empty());

  state->refusal(2);
  EXPECT_FALSE(manager.registrations().contains(AppAction::textCapture));
  EXPECT_TRUE(manager.registrations().contains(AppAction::clipboardCapture));
  EXPECT_EQ(manager.idToAction(),
            (std::map<uint32_t, AppAction>{{3, AppAction::clipboardCapture}}));
  EXPECT_FALSE(state->held(50, 0x800)) << "the refused grab is let go";
  EXPECT_EQ(logs.messages(), std::vector<std::string>{
                                 "The desktop refused the global hot key of action textCapture"});
  EXPECT_EQ(refused, std::vector<AppAction>{AppAction::textCapture});
  state->press(50, 0x800);
  state->press(51, 0x800);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran, std::vector<std::string>{"clip"});
}

TEST_F(GlobalHotKeyManagerTest, aSuccessWithoutAReferenceIsNoHotKeyAndNotLogged) {
  // The fake gives this answer once. With no reference there is nothing to ungrab later, so the
  // manager keeps no entry, yet id 1 is spent and the next is 2.
  state->nextAnswer = HotKeyBackend::Grab{.status = 0};
  kf::LogCapture logs;
  EXPECT_FALSE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("text")));
  EXPECT_TRUE(logs.messages().empty());
  EXPECT_TRUE(manager.registrations().empty());
  EXPECT_EQ(manager.nextHotKeyId(), 2u);
}

TEST_F(GlobalHotKeyManagerTest, unregisteringAnAbsentActionCallsNothing) {
  manager.unregister(AppAction::textCapture);
  EXPECT_TRUE(state->ungrabbed.empty());
  EXPECT_EQ(state->handlerInstalls, 0);
}

TEST_F(GlobalHotKeyManagerTest, handlersRunOnALaterTurnAndOnlyForLiveIds) {
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, 49, 0x800, recorder("text")));
  EXPECT_EQ(manager.handleHotKeyEvent(1), GlobalHotKeyManager::noErr);
  EXPECT_TRUE(ran.empty());  // never inside the display server's callback
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran, std::vector<std::string>{"text"});

  // Removed between the press and the turn that would run it.
  EXPECT_EQ(manager.handleHotKeyEvent(1), GlobalHotKeyManager::noErr);
  manager.unregister(AppAction::textCapture);
  // An unknown id counts as handled and runs nothing; only an event without an id is reported as
  // not handled.
  EXPECT_EQ(manager.handleHotKeyEvent(7), GlobalHotKeyManager::noErr);
  EXPECT_EQ(manager.handleHotKeyEvent(std::nullopt), GlobalHotKeyManager::eventNotHandledErr);
  kf::FakeMainLoopClock::settle();
  // Still one entry: the second press of id 1 was queued, but its hot key was gone by the turn
  // that would have run it.
  EXPECT_EQ(ran, std::vector<std::string>{"text"});
}

}  // namespace
}  // namespace kestrow::capture::hotkeys
