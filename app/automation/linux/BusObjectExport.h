#pragma once

#include <string_view>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusInterfaceVTable GDBusInterfaceVTable;

namespace kf {
class Logger;
}  // namespace kf

namespace kestrow::automation {

// One of our objects on a bus connection: the first interface of an introspection text,
// exported at a path and withdrawn when this goes. Main thread.
class BusObjectExport {
 public:
  BusObjectExport() = default;
  BusObjectExport(const BusObjectExport&) = delete;
  BusObjectExport& operator=(const BusObjectExport&) = delete;
  ~BusObjectExport();

  // Exports the interface at `objectPath` on `connection` (kept while exported), its calls
  // going to `vtable` with `self`. False when already exported, and, logged under `what`, when
  // the text does not read or the bus refuses the object.
  bool exportOn(GDBusConnection* connection, const char* introspectionXML,
                const char* objectPath, const GDBusInterfaceVTable& vtable, void* self,
                const kf::Logger& log, std::string_view what);

 private:
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace kestrow::automation
