/*
 * Asks GIO whether the desktop has a default handler for a URL's scheme and launches that handler,
 * releasing each GLib object on the path that obtained it.
 */
#include "app/export/linux/GioUrlOpener.h"

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace kestrow::platform {
namespace {

const kf::Logger& openerLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

}  // namespace

GioUrlOpener::GioUrlOpener(GdkDisplay* display) : display_(display) {}

bool GioUrlOpener::hasApplicationFor(const std::string& url) const {
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  // A text without a scheme counts as having no handler.
  if (scheme == nullptr) return false;
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
  g_free(scheme);
  if (handler == nullptr) return false;
  g_object_unref(handler);
  return true;
}

bool GioUrlOpener::open(const std::string& url) {
  // The default display is looked up on each call. With no display at all the launch still goes
  // ahead, only without a context and so without startup notification.
  GdkDisplay* display = display_ != nullptr ? display_ : gdk_display_get_default();
  GAppLaunchContext* context =
      display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                         : nullptr;
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  if (context != nullptr) g_object_unref(context);
  if (!launched) {
    openerLog().debug("the desktop refused a URL: {}", error != nullptr ? error->message : "");
    g_clear_error(&error);
  }
  return launched;
}

}  // namespace kestrow::platform
