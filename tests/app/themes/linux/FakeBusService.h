#pragma once

#include <functional>
#include <string>
#include <thread>

#include <gio/gio.h>

namespace kestrow::platform {

// A D-Bus service for tests: one object with one interface, owning a well-known name on the
// session bus (a private one under dbus-run-session). It is served from a thread of its own, on
// a connection of its own, so that code under test may call it synchronously from the main
// thread. `handle` runs on the service's thread and must answer the invocation.
class FakeBusService {
 public:
  using Handler = std::function<void(const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation)>;

  // Returns once the name is owned.
  FakeBusService(std::string busName, std::string objectPath, const char* introspectionXml,
                 Handler handle);
  ~FakeBusService();
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  // Emits `signal` of the service's interface from its object (takes a floating `parameters`)
  // and flushes it to the bus.
  void emit(const char* signal, GVariant* parameters);

 private:
  void serve(const char* introspectionXml, std::function<void()> ready);
  static void onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);

  std::string busName_;
  std::string objectPath_;
  std::string interfaceName_;
  Handler handle_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace kestrow::platform
