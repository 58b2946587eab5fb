/*
 * Runs the global hot key manager against a live X server, with key events sent by xdotool. The
 * fixture starts GTK once; each test then builds a manager over a backend made from GTK's default
 * display and turns the main loop until the effect shows. A second Xlib connection plays a rival
 * client, whose grab must make registration fail and be logged.
 */
#include <cstdlib>
#include <string>
#include <vector>

// The test framework comes before Xlib, whose "None" macro would clash with its own None.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/capture/hotkeys/linux/X11HotKeyBackend.h"
#include "app/shortcuts/KeyCombo.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::platform {
namespace {

using capture::hotkeys::GlobalHotKeyManager;
using shortcuts::AppAction;

constexpr uint32_t f12 = 0x6F;
constexpr uint32_t f11 = 0x67;
constexpr uint32_t ctrlAlt = shortcuts::modifier::command | shortcuts::modifier::option;
// The server itself takes Ctrl+Alt+F-keys (switching consoles): presses use Ctrl+Shift.
constexpr uint32_t ctrlShift = shortcuts::modifier::command | shortcuts::modifier::shift;

// Keys separated by spaces are pressed one after another. A failed ASSERT_EQ leaves only this
// helper, so the calling test carries on to its own wait.
void pressKeys(const std::string& keys) {
  ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0);
}

class X11HotKeyBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kf::markMainThread();
    gtk_init();
  }
};

TEST_F(X11HotKeyBackendTest, aGrabbedCombinationRunsItsHandlerWithAndWithoutNumLock) {
  GlobalHotKeyManager manager(makeHotKeyBackend(gdk_display_get_default()));
  int presses = 0;
  ASSERT_TRUE(manager.registerHotKey(AppAction::textCapture, f12, ctrlShift, [&] { ++presses; }));
  pressKeys("ctrl+shift+F12");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return presses == 1; }, 20));
  pressKeys("Num_Lock ctrl+shift+F12 Num_Lock");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return presses == 2; }, 20));
  // Another modifier set is not the combination.
  manager.unregister(AppAction::textCapture);
  // The count stands at 2 and the new handler adds 10, so one matching press of the two sent gives
  // 12.
  ASSERT_TRUE(
      manager.registerHotKey(AppAction::textCapture, f12, ctrlShift, [&] { presses += 10; }));
  pressKeys("ctrl+F12 ctrl+shift+F12");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return presses >= 12; }, 20));
  EXPECT_EQ(presses, 12);
}

TEST_F(X11HotKeyBackendTest, aCombinationAnotherClientHoldsFailsWithItsStatus) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Must name the same key as f11, or the two grabs would not collide.
  const int keycode = 87 + 8;  // F11: its evdev code plus 8
  XGrabKey(other, keycode, ControlMask | Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync,
           GrabModeAsync);
  // Xlib buffers requests; the sync makes the server act on the grab before the manager tries its
  // own.
  XSync(other, False);

  GlobalHotKeyManager manager(makeHotKeyBackend(gdk_display_get_default()));
  kf::LogCapture logs;
  EXPECT_FALSE(manager.registerHotKey(AppAction::textCapture, f11, ctrlAlt, [] {}));
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"Global hot key grab failed with status " +
                                     std::to_string(BadAccess) + " for action textCapture"});
  // Once the other client lets go, the combination can be had.
  XCloseDisplay(other);
  // The server handles the closed connection in its own time, so the predicate retries the
  // registration until it succeeds.
  EXPECT_TRUE(kf::turnMainLoopUntil(
      [&] { return manager.registerHotKey(AppAction::textCapture, f11, ctrlAlt, [] {}); }, 20));
}

}  // namespace
}  // namespace kestrow::platform
