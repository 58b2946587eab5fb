#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/linux/DesktopGlobalHotKeys.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/hotkeys/HotKeyTestSupport.h"

namespace kestrow::platform {
namespace {

using capture::hotkeys::GlobalHotKeyManager;
using capture::hotkeys::testing::FakeHotKeyBackend;
using capture::hotkeys::testing::FakeHotKeyState;
using shortcuts::AppAction;

// The process's manager is installed once: every case of the port runs over this one backend.
TEST(DesktopGlobalHotKeys, availabilityIsTheBackendsAnswerAndRegistrationsAreTheManagers) {
  kf::markMainThread();
  DesktopGlobalHotKeys hotKeys;
  EXPECT_FALSE(hotKeys.isAvailable()) << "no manager yet";
  EXPECT_FALSE(hotKeys.isRegistered(AppAction::textCapture));

  const auto state = std::make_shared<FakeHotKeyState>();
  GlobalHotKeyManager::installShared(std::make_unique<FakeHotKeyBackend>(state));
  GlobalHotKeyManager& manager = *GlobalHotKeyManager::shared();
  struct Case {
    const char* name;
    bool backendCanGrab;
  };
  for (const Case& c : {Case{"a backend that can grab (X11, a portal offering them)", true},
                        Case{"one that cannot (a portal without them, other displays)", false}}) {
    SCOPED_TRACE(c.name);
    state->canGrab = c.backendCanGrab;
    EXPECT_EQ(hotKeys.isAvailable(), c.backendCanGrab);
  }

  // What the capture controller registered is what the rows read; unregistering goes through.
  ASSERT_TRUE(
      manager.registerHotKey(AppAction::textCapture, 0x31, shortcuts::modifier::option, [] {}));
  EXPECT_TRUE(hotKeys.registerHotKey(
      AppAction::textCapture,
      shortcuts::KeyCombo{.keyCode = 0x31, .modifiers = shortcuts::modifier::option}));
  EXPECT_FALSE(hotKeys.isRegistered(AppAction::clipboardCapture));
  hotKeys.unregister(AppAction::textCapture);
  EXPECT_FALSE(hotKeys.isRegistered(AppAction::textCapture));
  EXPECT_EQ(state->grabbed.size(), 0U);

  // A port made once the manager is there passes on the desktop's later refusals.
  std::vector<AppAction> refused;
  {
    DesktopGlobalHotKeys port;
    port.hotKeyRefused().connect([&](AppAction action) { refused.push_back(action); });
    ASSERT_TRUE(manager.registerHotKey(AppAction::clipboardCapture, 0x32,
                                       shortcuts::modifier::option, [] {}));
    ASSERT_TRUE(state->refusal);
    state->refusal(manager.nextHotKeyId() - 1);
    EXPECT_FALSE(port.isRegistered(AppAction::clipboardCapture));
  }
  EXPECT_EQ(refused, std::vector<AppAction>{AppAction::clipboardCapture});
  // A port gone hears nothing more.
  ASSERT_TRUE(
      manager.registerHotKey(AppAction::textCapture, 0x31, shortcuts::modifier::option, [] {}));
  state->refusal(manager.nextHotKeyId() - 1);
  EXPECT_EQ(refused.size(), 1U);
}

}  // namespace
}  // namespace kestrow::platform
