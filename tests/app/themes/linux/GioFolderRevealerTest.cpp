/*
 * Checks that revealing a folder sends its URI to the file manager's ShowItems method over D-Bus.
 * A fake file manager records the URIs of each call on the service's thread, and the test turns
 * the main loop until a record appears. A mutex guards the record because both threads use it.
 */
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeBusService.h"
#include "app/themes/linux/GioFolderRevealer.h"
#include "platform/base/MainLoop.h"

namespace kestrow::platform {
namespace {

constexpr const char* fileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A file manager that records what it was asked to show.
class FakeFileManager {
 public:
  FakeFileManager()
      : service_("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", fileManagerXml,
                 [this](const char*, GVariant* parameters, GDBusMethodInvocation* invocation) {
                   // Children fetched from a GVariant come with a reference of their own, so this
                   // one and each `uri` are released after use.
                   GVariant* uris = g_variant_get_child_value(parameters, 0);
                   std::vector<std::string> items;
                   for (gsize index = 0; index < g_variant_n_children(uris); ++index) {
                     GVariant* uri = g_variant_get_child_value(uris, index);
                     items.emplace_back(g_variant_get_string(uri, nullptr));
                     g_variant_unref(uri);
                   }
                   g_variant_unref(uris);
                   {
                     // Recorded before the reply goes out, so a caller that has its answer can
                     // already see the call in calls().
                     const std::lock_guard lock(mutex_);
                     calls_.push_back(std::move(items));
                   }
                   g_dbus_method_invocation_return_value(invocation, nullptr);
                 }) {}

  std::vector<std::vector<std::string>> calls() {
    const std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the test can inspect it while the service goes on
    // recording.
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  FakeBusService service_;  // last: it stops serving before the record goes
};

TEST(GioFolderRevealer, asksTheFileManagerToShowTheFolderItself) {
  FakeFileManager fileManager;
  GioFolderRevealer revealer;
  revealer.revealFolder("/home/a/My Notes/.kestrow/themes");
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !fileManager.calls().empty(); }, 5));
  // Exactly one call with one URI, naming the themes folder and not its parent, and with the space
  // written as %20.
  EXPECT_EQ(fileManager.calls(),
            (std::vector<std::vector<std::string>>{{"file:///home/a/My%20Notes/.kestrow/themes"}}));
}

}  // namespace
}  // namespace kestrow::platform
