/*
 * Parses an introspection text, registers its first interface at a path, and holds the
 * registration id with a counted reference to the connection, which the destructor needs to
 * withdraw the object.
 */
#include "app/automation/linux/BusObjectExport.h"

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace kestrow::automation {

BusObjectExport::~BusObjectExport() {
  if (connection_ == nullptr) return;
  // Unregistering comes before the unref, as ours may be the last reference keeping the connection
  // alive.
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

bool BusObjectExport::exportOn(GDBusConnection* connection, const char* introspectionXML,
                               const char* objectPath, const GDBusInterfaceVTable& vtable,
                               void* self, const kf::Logger& log, std::string_view what) {
  if (connection == nullptr || registration_ != 0) return false;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspectionXML, &error);
  if (node == nullptr) {
    log.error("{}: {}", kf::pub(what), error->message);
    g_error_free(error);
    return false;
  }
  registration_ = g_dbus_connection_register_object(connection, objectPath, node->interfaces[0],
                                                    &vtable, self, nullptr, &error);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go whether or not registering succeeded.
  g_dbus_node_info_unref(node);
  // GIO's ids start above 0; 0 means failure with `error` set.
  if (registration_ == 0) {
    log.error("{} not exported: {}", kf::pub(what), error->message);
    g_error_free(error);
    return false;
  }
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return true;
}

}  // namespace kestrow::automation
