/*
 * Checks with a real window and web page that keyboard focus requested through the coordinator
 * ends inside the page's editor, not merely on the web view widget. The bridge loads its bundle,
 * and a coroutine waits for the page's ready message on the inbound stream. Focus is then
 * requested twice: once while a text entry holds it, which must change nothing, and once after the
 * window's focus is cleared. GTK's view of the focus and the page's own are checked separately.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/editor/pane/ui/GtkFocus.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Task.h"

namespace kestrow::editor::ui {
namespace {

constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

bool waitFor(const std::function<bool()>& done) {
  return kf::turnMainLoopUntil(done, pageBudget, 0.05);
}

// Whether the page's document has focus inside the editor, as the page itself sees it.
std::optional<bool> pageEditorHasFocus(WebKitWebView* view) {
  struct Answer {
    bool done = false;
    std::optional<bool> value;
  } answer;
  webkit_web_view_evaluate_javascript(
      view,
      "document.hasFocus() && document.activeElement !== null && "
      "document.activeElement.closest('.cm-editor') !== null",
      -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Answer*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        // A failed evaluation leaves the value empty, and an empty optional equals neither false
        // nor true, so both expectations on it fail.
        if (value != nullptr) {
          out->value = jsc_value_to_boolean(value);
          g_object_unref(value);
        }
        // Set on failure too, so the wait ends without using up its budget.
        out->done = true;
      },
      &answer);
  if (!waitFor([&] { return answer.done; })) return std::nullopt;
  return answer.value;
}

TEST(EditorPageFocus, grabbingFocusForTheWebViewGivesThePageDomFocus) {
  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 600, 400);
  auto bridge = std::make_unique<EditorBridge>();
  GtkWidget* entry = gtk_entry_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), entry);
  gtk_widget_set_vexpand(bridge->widget(), TRUE);
  gtk_box_append(GTK_BOX(box), bridge->widget());
  gtk_window_set_child(window, box);
  // Without a window manager a window may stay inactive until it is presented.
  gtk_window_present(window);
  ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(window); }));

  bool ready = false;
  // Started before the bundle loads, so the reader is in place when the page reports that it is
  // ready.
  auto collector =
      kf::spawnMain([&ready, stream = bridge->takeInboundStream()]() mutable -> kf::Task<> {
        while (auto message = co_await stream.next()) {
          if (message->kind() == InboundKind::editorReady) ready = true;
        }
      });
  bridge->loadBundle();
  ASSERT_TRUE(waitFor([&] { return ready; }));

  gtk_widget_grab_focus(entry);
  EXPECT_EQ(pageEditorHasFocus(bridge->webView()), false);

  auto port = std::make_shared<GtkFocusPort>(window);
  auto editor = std::make_shared<GtkFocusableEditor>(GTK_WIDGET(bridge->webView()), port);
  auto coordinator = EditorFocusCoordinator::create(port, false);
  coordinator->attachEditor(editor);
  // The entry is being edited: the coordinator leaves it alone.
  coordinator->requestFocus(EditorFocusCoordinator::Reason::remount);
  for (int i = 0; i < 5; ++i) kf::FakeMainLoopClock::turn();
  EXPECT_FALSE(editor->ownsFocus());

  // Clearing the window's focus takes the entry out of editing, the condition that held the first
  // request back.
  gtk_window_set_focus(window, nullptr);
  coordinator->requestFocus(EditorFocusCoordinator::Reason::windowBecameKey);
  ASSERT_TRUE(waitFor([&] { return editor->ownsFocus(); }));
  // The page runs in a separate web process, so its document may gain focus some turns after the
  // widget does.
  EXPECT_TRUE(waitFor([&] { return pageEditorHasFocus(bridge->webView()) == true; }));

  // The coroutine writes to a local of this test and reads the bridge's stream, so it is cancelled
  // before the bridge goes.
  collector.cancel();
  bridge.reset();
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace kestrow::editor::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
