// Against a real Evolution Data Server on a private session bus with its own XDG folders;
// skipped where the data server is not installed.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <libecal/libecal.h>

#include "app/export/taskclients/RemindersClient.h"
#include "app/export/taskclients/linux/EdsTaskListStore.h"
#include "tests/app/export/taskclients/RunTask.h"

namespace kestrow::platform {
namespace {

// Gives a test an empty home folder and a bus daemon of its own, so it starts without the user's
// task lists and leaves nothing behind. The environment has to be complete before the process
// makes its first session bus connection, since GIO reads the address then and shares that one
// connection.
class EdsTaskListStoreLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/libexec/evolution-source-registry") ||
        !std::filesystem::exists("/usr/libexec/evolution-calendar-factory")) {
      // Skipping returns from SetUp, yet gtest still calls TearDown. At that point busPid_ is 0
      // and home_ is empty, so it has nothing to do.
      GTEST_SKIP() << "Evolution Data Server is not installed";
    }
    char* made = g_dir_make_tmp("kestrow-eds-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    home_ = made;
    g_free(made);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const std::filesystem::path folder = home_ / name;
      std::filesystem::create_directories(folder);
      // The XDG rules ask for a runtime folder that its owner alone can enter; mode 0700 is set
      // for all four.
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      // These must be set before the bus daemon starts: the data server's processes are launched
      // by the bus and inherit its environment.
      g_setenv(name, folder.c_str(), TRUE);
    }
    gchar* output = nullptr;
    gint status = 0;
    // With --fork the daemon detaches, so the synchronous spawn returns while the bus keeps
    // running. Both print options write to descriptor 1, which is captured in output.
    const gchar* argv[] = {"dbus-daemon", "--session", "--fork", "--print-address=1",
                           "--print-pid=1", nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, &output, nullptr, &status, nullptr));
    const std::string lines = output != nullptr ? output : "";
    g_free(output);
    // The first line is the address and the second the process id: from "unix:path=/tmp/x\n4711\n"
    // the address goes into the environment and stoi reads 4711, stopping at the last newline.
    const size_t newline = lines.find('\n');
    ASSERT_NE(newline, std::string::npos) << lines;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", lines.substr(0, newline).c_str(), TRUE);
    busPid_ = std::stoi(lines.substr(newline + 1));
  }

  void TearDown() override {
    if (busPid_ > 0) {
      // The process's session bus connection would end the test process when the bus goes.
      if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // g_bus_get_sync hands out the shared connection, so the flag takes effect on the one used
        // elsewhere in this process. It has to be cleared before the kill below.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
      }
      const std::string kill = "kill " + std::to_string(busPid_);
      (void)g_spawn_command_line_sync(kill.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    // With an error code remove_all doesn't throw if a service is still touching its files while
    // it shuts down.
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  std::filesystem::path home_;
  // 0 means no bus was started. TearDown checks for it because "kill 0" would signal the test's
  // own process group.
  int busPid_ = 0;
};

TEST_F(EdsTaskListStoreLiveTest, writesATodoWithItsParentIntoTheDefaultList) {
  auto store = std::make_shared<EdsTaskListStore>();
  exporting::RemindersClient client(store);
  ASSERT_TRUE(*exporting::test::runTask(client.requestAccess(), 60));
  const auto list = *exporting::test::runTask(store->defaultTaskList(), 60);
  ASSERT_TRUE(list);
  const auto names = *exporting::test::runTask(client.reminderListNames(), 60);
  EXPECT_NE(std::find(names.begin(), names.end(), list->title), names.end());

  // Saves through the client, to show that a reminder without a list name or parent is accepted.
  // Its id isn't used for the child below.
  const auto parent = *exporting::test::runTask(
      client.createReminder({.title = u"Errands"}, std::nullopt, std::nullopt), 60);
  ASSERT_TRUE(parent) << kf::toUtf8(parent.error());
  // Goes to the store directly so that the parent id can be a fixed "p-1", which the check on the
  // stored text then looks for literally.
  const auto child =
      *exporting::test::runTask(store->saveTodo(*list, exporting::TaskListTodo{.summary = u"Milk",
                                                                    .parentId = "p-1"}),
                     60);
  ASSERT_TRUE(child) << kf::toUtf8(child.error());

  // Reads the to-do back through libecal itself, so the checks rest on what the data server holds
  // and not on the store's own view of it.
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  ASSERT_NE(registry, nullptr);
  ESource* source = e_source_registry_ref_source(registry, list->id.c_str());
  EClient* opened =
      e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, 30, nullptr, &error);
  ASSERT_NE(opened, nullptr);
  ICalComponent* component = nullptr;
  // The id returned by saveTodo is the component's UID. The null after it is the recurrence id,
  // which asks for the main object.
  ASSERT_TRUE(e_cal_client_get_object_sync(E_CAL_CLIENT(opened), child->c_str(), nullptr,
                                           &component, nullptr, &error));
  gchar* text = i_cal_component_as_ical_string(component);
  const std::string ical = text;
  // The caller owns the text libical-glib returns; it is copied into ical first so that the
  // failure messages can still print it.
  g_free(text);
  EXPECT_NE(ical.find("SUMMARY:Milk"), std::string::npos) << ical;
  EXPECT_NE(ical.find("RELATED-TO;RELTYPE=PARENT:p-1"), std::string::npos) << ical;
  g_object_unref(component);
  g_object_unref(opened);
  g_object_unref(source);
  g_object_unref(registry);
}

}  // namespace
}  // namespace kestrow::platform
