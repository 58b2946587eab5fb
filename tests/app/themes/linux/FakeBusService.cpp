/*
 * Runs a D-Bus service on its own thread so that a test can call it from the main thread. The
 * constructor starts serve() and waits until it reports that setup is finished; serve() then runs
 * a main loop in which GDBus passes method calls through onMethodCall to the handler. The
 * destructor ends that loop and joins the thread, and serve() releases the loop, connection and
 * context on its way out.
 */
#include "FakeBusService.h"

#include <future>
#include <utility>

namespace kestrow::platform {

FakeBusService::FakeBusService(std::string busName, std::string objectPath,
                               const char* introspectionXml, Handler handle)
    : busName_(std::move(busName)), objectPath_(std::move(objectPath)), handle_(std::move(handle)) {
  std::promise<void> ready;
  auto owned = ready.get_future();
  thread_ = std::thread([this, introspectionXml, &ready] {
    serve(introspectionXml, [&ready] { ready.set_value(); });
  });
  // Until this returns, context_, loop_, bus_ and interfaceName_ may be unset, and emit() and the
  // destructor read them from the caller's thread.
  owned.wait();
}

FakeBusService::~FakeBusService() {
  // Queues the quit on the service's own context. If the loop has not started yet, the request
  // waits for it, whereas a direct quit before g_main_loop_run would be lost.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void FakeBusService::emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, objectPath_.c_str(), interfaceName_.c_str(), signal,
                                parameters, nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void FakeBusService::serve(const char* introspectionXml, std::function<void()> ready) {
  context_ = g_main_context_new();
  // Must come before the object is registered, since GDBus delivers method calls in the context
  // that is the thread default at registration.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bus_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspectionXml, nullptr);
  // Copied into a string because the node is released below. Only the first interface in the XML
  // is served.
  interfaceName_ = node->interfaces[0]->name;
  static const GDBusInterfaceVTable vtable{.method_call = &FakeBusService::onMethodCall};
  g_dbus_connection_register_object(bus_, objectPath_.c_str(), node->interfaces[0], &vtable, this,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // The name is requested after the object is registered, so a client that sees the name also
  // finds the object.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", busName_.c_str(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  ready();
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void FakeBusService::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                  const char* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<FakeBusService*>(self)->handle_(method, parameters, invocation);
}

}  // namespace kestrow::platform
