/*
 * Asks the desktop's file manager over the session bus to show an item, and opens a folder with
 * the default application when that fails. Paths become URIs first, then travel in a
 * heap-allocated `ShowRequest` that `showItem` hands to the asynchronous call and
 * `showItemsFinished` takes back.
 */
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

// The last step of the fallback: a failure here is only logged.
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

// What ShowItems names, and what opens where no file manager answers.
struct ShowRequest {
  // Both are URIs, not paths.
  std::string item;
  std::string fallback;
};

void showItemsFinished(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership released in `showItem`, so the request is freed on both ways out.
  const std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  logger().info("no file manager showed the item ({}); opening its folder", error->message);
  g_error_free(error);
  openFolder(request->fallback);
}

std::string uriOf(const std::filesystem::path& path) {
  gchar* converted = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (converted == nullptr) return {};
  std::string uri(converted);
  g_free(converted);
  return uri;
}

void showItem(std::unique_ptr<ShowRequest> request) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    openFolder(request->fallback);
    return;
  }
  // The "^as" format reads a null-terminated array.
  const char* items[] = {request->item.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, showItemsFinished, request.release());
  // Drops only this function's reference; the pending call holds its own.
  g_object_unref(bus);
}

}  // namespace

void GioFolderRevealer::revealFolder(const std::filesystem::path& folder) {
  const std::string uri = uriOf(folder);
  if (uri.empty()) {
    logger().error("cannot show a folder that is not an absolute path");
    return;
  }
  showItem(std::make_unique<ShowRequest>(ShowRequest{.item = uri, .fallback = uri}));
}

// For "/notes/a.md" the item is that file and the fallback is "/notes".
void GioFolderRevealer::revealFile(const std::filesystem::path& file) {
  const std::string uri = uriOf(file);
  const std::string folder = uriOf(file.parent_path());
  if (uri.empty() || folder.empty()) {
    logger().error("cannot show a file that is not an absolute path");
    return;
  }
  showItem(std::make_unique<ShowRequest>(ShowRequest{.item = uri, .fallback = folder}));
}

}  // namespace kestrow::platform
