/*
 * Checks how a CaptureController turns the bindings of a ShortcutStore into global hot keys and a
 * press into a call on the capture bar. The controller registers with a real GlobalHotKeyManager
 * whose backend is a fake, so a press travels from the shared FakeHotKeyState through the manager
 * and a later main loop turn to FakeBar, which records what it was told. Refusals, changed
 * bindings and log captures have to be in place before the construction or setUp() call that
 * should see them.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/capture/hotkeys/CaptureController.h"
#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/hotkeys/HotKeyTestSupport.h"

namespace kestrow::capture::hotkeys {
namespace {

namespace fs = std::filesystem;
using shortcuts::AppAction;
using shortcuts::KeyCombo;
using testing::FakeHotKeyBackend;
using testing::FakeHotKeyState;

// The fake display server compares key code and modifiers exactly, so space and shiftSpace, which
// share a key and differ by the bit 0x200, are two separate combinations.
constexpr KeyCombo space{.keyCode = 49, .modifiers = 0x800};
constexpr KeyCombo shiftSpace{.keyCode = 49, .modifiers = 0xA00};
constexpr KeyCombo ctrlAltF12{.keyCode = 0x6F, .modifiers = 0x900};

class FakeBar final : public CaptureBar {
 public:
  bool panel = true;
  bool visible = false;
  std::vector<std::string> calls;

  [[nodiscard]] bool hasPanel() const override { return panel; }
  [[nodiscard]] bool isVisible() const override { return visible; }
  void showBar() override {
    calls.emplace_back("show");
    visible = true;
  }
  void hideBar() override {
    calls.emplace_back("hide");
    visible = false;
  }
  void captureClipboard() override { calls.emplace_back("clipboard"); }
};

class CaptureControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at the same time apart; the
    // settings member below has to build the same path.
    kf::Defaults::setStorageFolder(fs::temp_directory_path() /
                                   ("kestrow-hotkeys-" + std::to_string(::getpid())));
  }
  void SetUp() override { kf::markMainThread(); }

  std::unique_ptr<CaptureController> make(bool isBackground = false, bool atConstruction = true) {
    return std::make_unique<CaptureController>(store, manager, bar, isBackground, atConstruction);
  }
  void press(KeyCombo combo) {
    state->press(combo.keyCode, combo.modifiers);
    // The manager runs a handler on a later turn, so without settling the loop bar.calls would
    // still be unchanged.
    kf::FakeMainLoopClock::settle();
  }

  kf::Defaults settings{
      "capture-controller",
      fs::temp_directory_path() / ("kestrow-hotkeys-" + std::to_string(::getpid()))};
  shortcuts::ShortcutStore store{settings};
  // The manager owns the backend, so the state is shared to let a test inspect and steer it from
  // outside.
  std::shared_ptr<FakeHotKeyState> state = std::make_shared<FakeHotKeyState>();
  GlobalHotKeyManager manager{std::make_unique<FakeHotKeyBackend>(state)};
  FakeBar bar;
  kf::FakeMainLoopClock clock;
};

TEST_F(CaptureControllerTest, withoutBindingsTheBuiltInCombinationsToggleAndCapture) {
  const auto controller = make();
  ASSERT_TRUE(state->held(space.keyCode, space.modifiers));
  ASSERT_TRUE(state->held(shiftSpace.keyCode, shiftSpace.modifiers));
  press(space);
  press(space);
  press(shiftSpace);
  // The second press hides because showBar() set visible, which the toggle reads.
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"show", "hide", "clipboard"}));
}

TEST_F(CaptureControllerTest, aRebindingMovesTheGrabAndARemovalUnregisters) {
  const auto controller = make();
  store.setBinding(ctrlAltF12, AppAction::textCapture);
  store.setBinding(std::nullopt, AppAction::clipboardCapture);
  controller->setUp();
  EXPECT_FALSE(state->held(space.keyCode, space.modifiers));
  EXPECT_FALSE(state->held(shiftSpace.keyCode, shiftSpace.modifiers));
  EXPECT_FALSE(manager.registrations().contains(AppAction::clipboardCapture));
  press(space);
  press(ctrlAltF12);
  EXPECT_EQ(bar.calls, std::vector<std::string>{"show"});
}

TEST_F(CaptureControllerTest, aRefusedCombinationLogsAndTheOtherStillRegisters) {
  // Set before make(), since the controller grabs while it is being constructed.
  state->refused.insert({space.keyCode, space.modifiers});
  kf::LogCapture logs;
  const auto controller = make();
  EXPECT_TRUE(manager.registrations().contains(AppAction::clipboardCapture));
  const auto messages = logs.messages();
  // The manager logs its own line for the failed grab too, so the controller's message is searched
  // for instead of comparing the whole list.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      std::string(CaptureController::textCaptureFailure)),
            messages.end());
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       std::string(CaptureController::clipboardCaptureFailure)),
            0);
  EXPECT_EQ(CaptureController::textCaptureFailure,
            "Text Capture global hotkey could not be registered (likely claimed by another "
            "app). Rebind it in Settings → Shortcuts → Global.");
}

TEST_F(CaptureControllerTest, aBackgroundRunRegistersNothingAlsoAfterChanges) {
  const auto controller = make(/*isBackground=*/true);
  store.setBinding(ctrlAltF12, AppAction::textCapture);
  controller->setUp();
  EXPECT_TRUE(state->grabbed.empty());
  // No handler was installed either, so the manager was not even asked: its first registration
  // attempt would have installed one.
  EXPECT_EQ(state->handlerInstalls, 0);
}

TEST_F(CaptureControllerTest, underTheHarnessOnlyAChangeRegisters) {
  const auto controller = make(false, /*atConstruction=*/false);
  EXPECT_TRUE(state->grabbed.empty());
  controller->setUp();
  EXPECT_EQ(state->grabbed.size(), 2u);
}

TEST_F(CaptureControllerTest, withoutAPanelTheToggleDoesNothingAndAGoneControllerIgnoresKeys) {
  auto controller = make();
  bar.panel = false;
  press(space);
  EXPECT_TRUE(bar.calls.empty());
  // The panel comes back first, so the silence after the reset can only be due to the missing
  // controller.
  bar.panel = true;
  controller.reset();
  press(space);
  EXPECT_TRUE(bar.calls.empty());
}

}  // namespace
}  // namespace kestrow::capture::hotkeys
