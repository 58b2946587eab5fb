#include "app/themes/linux/GioFolderRevealer.h"

#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace kestrow::platform {
namespace {

const kf::Logger& logger() {
  static const kf::Logger log("FolderRevealer");
  return log;
}

void openFinished(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    logger().error("could not open a folder: {}", error->message);
    g_error_free(error);
  }
}

void openFolder(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, openFinished, nullptr);
}

void showItemsFinished(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  logger().info("no file manager showed the folder ({}); opening it", error->message);
  g_error_free(error);
  openFolder(*uri);
}

}  // namespace

void GioFolderRevealer::revealFolder(const std::filesystem::path& folder) {
  gchar* converted = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (converted == nullptr) {
    logger().error("cannot show a folder that is not an absolute path");
    return;
  }
  auto uri = std::make_unique<std::string>(converted);
  g_free(converted);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    openFolder(*uri);
    return;
  }
  const char* items[] = {uri->c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, showItemsFinished, uri.release());
  g_object_unref(bus);
}

}  // namespace kestrow::platform
