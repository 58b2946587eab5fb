/*
 * Judges whether notifications can be shown by asking the session bus if anyone owns the
 * notification service's name, and opens the desktop's notification settings. The query is
 * asynchronous: checkDenied hands a heap-allocated record to the bus call, and nameOwnerAnswered
 * takes it back and answers. A weak pointer to alive_ lets the answer be dropped when the object
 * has gone in the meantime.
 */
#include "app/settings/linux/DbusNotificationPermission.h"

#include <utility>

#include <gio/gio.h>

namespace kestrow::platform {

namespace {

struct PendingCheck {
  std::weak_ptr<bool> alive;
  std::function<void(bool)> answer;
};

// Owns the record from its first line, so it is freed on every path. A failed or timed-out call
// leaves owned false and is therefore reported as denied, the same as a name without an owner.
void nameOwnerAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  bool owned = false;
  if (reply != nullptr) {
    gboolean hasOwner = FALSE;
    g_variant_get(reply, "(b)", &hasOwner);
    owned = hasOwner != FALSE;
    g_variant_unref(reply);
  }
  if (error != nullptr) g_error_free(error);
  if (pending->alive.lock() && pending->answer) pending->answer(!owned);
}

}  // namespace

DbusNotificationPermission::DbusNotificationPermission() = default;
DbusNotificationPermission::~DbusNotificationPermission() = default;

// With no bus the answer comes before this function returns; otherwise it comes later from the
// main loop. Callers must cope with both.
void DbusNotificationPermission::checkDenied(std::function<void(bool denied)> answer) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    // No session bus: nothing could show a notification.
    if (error != nullptr) g_error_free(error);
    if (answer) answer(true);
    return;
  }
  // The callback takes the check back and frees it.
  auto pending =
      std::make_unique<PendingCheck>(PendingCheck{.alive = alive_, .answer = std::move(answer)});
  // Waits at most 2000 milliseconds. The pending call keeps its own reference to the connection,
  // so ours can be dropped straight away.
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nameOwnerAnswered, pending.release());
  g_object_unref(bus);
}

// Empty when the program is not on the path, which openSettings turns into false.
std::optional<std::vector<std::string>> DbusNotificationPermission::settingsCommand() const {
  gchar* program = g_find_program_in_path("gnome-control-center");
  if (program == nullptr) return std::nullopt;
  std::vector<std::string> command{program, "notifications"};
  g_free(program);
  return command;
}

bool DbusNotificationPermission::openSettings() {
  const auto command = settingsCommand();
  if (!command) return false;
  // Holds pointers into command's strings, so command must stay alive and unchanged until the
  // launch. The list has to end with a null.
  std::vector<const gchar*> argv;
  for (const std::string& part : *command) argv.push_back(part.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error);
  if (process == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  // Gives up our handle without ending the program. True means that it was started, not that its
  // window appeared.
  g_object_unref(process);
  return true;
}

}  // namespace kestrow::platform
