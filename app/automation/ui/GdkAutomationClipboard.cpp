#include "app/automation/ui/GdkAutomationClipboard.h"

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "app/editor/assist/linux/GdkClipboardReader.h"
#include "platform/base/Stream.h"

namespace kestrow::automation::ui {

namespace {

// How long a read waits for a window of the application to take the focus.
constexpr double focusWaitSeconds = 0.5;
constexpr double focusPollSeconds = 0.05;

bool hasFocusedWindow() {
  GListModel* windows = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(windows);
  for (guint index = 0; index < count; ++index) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, index));
    const bool active = gtk_window_is_active(window);
    g_object_unref(window);
    if (active) return true;
  }
  return false;
}

}  // namespace

kf::Task<std::optional<kf::Text>> GdkAutomationClipboard::readPlainText() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) co_return std::nullopt;
  if (presentWindow_) presentWindow_();
  // Without a window manager no window ever becomes active: the wait is bounded.
  for (double waited = 0; waited < focusWaitSeconds && !hasFocusedWindow();
       waited += focusPollSeconds) {
    if (!co_await kf::sleepFor(focusPollSeconds)) co_return std::nullopt;
  }
  // The reader answers through a callback on the main loop; a one-value stream carries the
  // answer back into this task.
  auto [answers, sender] = kf::makeStream<std::optional<std::string>>();
  auto reader = std::make_shared<platform::GdkClipboardReader>(gdk_display_get_clipboard(display));
  reader->readText(
      [sender, reader](std::optional<std::string> text) { sender.send(std::move(text)); });
  auto answer = co_await answers.next();
  if (!answer || !*answer) co_return std::nullopt;
  co_return kf::toUtf16(**answer);
}

}  // namespace kestrow::automation::ui
