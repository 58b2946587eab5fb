/*
 * Hands links to the desktop's default application and asks a file manager over the session bus to
 * show files. Opening a link is one asynchronous launch whose result arrives in launchFinished.
 * Revealing works out the containing folder first, then calls ShowItems; showItemsFinished opens
 * that folder if the call fails, and a missing session bus leads straight to the same fallback.
 * The callbacks work only on what they are passed, never on the opener.
 */
#include "app/rendered/settings/linux/GioExternalURLOpener.h"

#include <filesystem>
#include <memory>
#include <utility>

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace kestrow::platform {
namespace {

const kf::Logger& logger() {
  static const kf::Logger log("ExternalURL");
  return log;
}

// A launch context for startup notification, or null without a display. The caller owns it.
GAppLaunchContext* launchContext(GdkDisplay* display) {
  if (display == nullptr) return nullptr;
  return G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
}

void launchFinished(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  // The finish call sets the error exactly when it returns false, so the message can be read here
  // without a null check.
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    logger().error("could not open a link: {}", error->message);
    g_error_free(error);
  }
}

void launch(const std::string& uri, GAppLaunchContext* context) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, launchFinished, nullptr);
}

// What a reveal needs once the file manager has answered; the opener may be gone by then.
struct RevealRequest {
  std::string folderURI;
  GAppLaunchContext* context = nullptr;  // owned

  ~RevealRequest() {
    if (context != nullptr) g_object_unref(context);
  }
};

void openFolderInstead(const RevealRequest& request) {
  if (!request.folderURI.empty()) launch(request.folderURI, request.context);
}

void showItemsFinished(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the request that revealFile released into the call, so both ways out of this
  // callback free it.
  const std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  logger().info("no file manager showed the file ({}); opening its folder", error->message);
  g_error_free(error);
  openFolderInstead(*request);
}

}  // namespace

GioExternalURLOpener::GioExternalURLOpener(GdkDisplay* display) : display_(display) {}

void GioExternalURLOpener::openURI(const std::string& uri) {
  GAppLaunchContext* context = launchContext(display_);
  launch(uri, context);
  if (context != nullptr) g_object_unref(context);
}

void GioExternalURLOpener::revealFile(const std::string& fileURI) {
  auto request = std::make_unique<RevealRequest>(RevealRequest{
      .folderURI = containingFolderURI(fileURI).value_or(""), .context = launchContext(display_)});
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    openFolderInstead(*request);
    return;
  }
  // The "^as" part of the format reads a null-terminated array and copies its strings while the
  // variant is built, so a local array is enough.
  const char* items[] = {fileURI.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, showItemsFinished, request.release());
  // Drops only this function's reference; the pending call holds its own on the connection.
  g_object_unref(bus);
}

std::optional<std::string> containingFolderURI(const std::string& fileURI) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(fileURI.c_str(), &host, nullptr);
  const bool isLocal =
      path != nullptr && (host == nullptr || std::string_view(host) == "localhost");
  // The path is copied before g_free releases it, and the empty string stands in because a null
  // pointer can't build a path.
  const std::filesystem::path file(isLocal ? path : "");
  g_free(path);
  g_free(host);
  if (!isLocal || !file.has_relative_path()) return std::nullopt;
  gchar* folder = g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr);
  if (folder == nullptr) return std::nullopt;
  std::string uri(folder);
  g_free(folder);
  if (!uri.ends_with('/')) uri += '/';
  return uri;
}

}  // namespace kestrow::platform
