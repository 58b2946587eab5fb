// Arbitrary bytes as the arguments of a call to the automation interface: the first byte picks
// a method, the rest is read as a value of that method's argument types (as a caller on the
// bus could send it). Reading never fails on a well-typed value other than with a reason, and
// what it gives stays within the limits: texts and identifiers no longer than taken, a line
// only when positive, a format only for GetNoteContent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "app/automation/linux/AutomationIntentsBus.h"

namespace {

using kestrow::automation::AutomationIntentsBus;

// Each method with its argument tuple type, from the interface's own description.
const std::vector<std::pair<std::string, std::string>>& methods() {
  static const auto* all = [] {
    auto* list = new std::vector<std::pair<std::string, std::string>>();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(AutomationIntentsBus::introspection(), nullptr);
    if (node == nullptr) std::abort();
    for (GDBusMethodInfo** method = node->interfaces[0]->methods; *method != nullptr; ++method) {
      std::string type = "(";
      if ((*method)->in_args != nullptr) {
        for (GDBusArgInfo** arg = (*method)->in_args; *arg != nullptr; ++arg) type += (*arg)->signature;
      }
      list->emplace_back((*method)->name, type + ")");
    }
    g_dbus_node_info_unref(node);
    return list;
  }();
  return *all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& [method, type] = methods()[data[0] % methods().size()];
  GBytes* bytes = g_bytes_new(data + 1, size - 1);
  GVariant* value = g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE(type.c_str()), bytes, FALSE));
  g_bytes_unref(bytes);
  // The bus hands calls on in normal form.
  GVariant* normal = g_variant_get_normal_form(value);
  const auto call = AutomationIntentsBus::readCall(method, normal);
  if (call) {
    for (const auto& text : call->texts) {
      if (text.size() > AutomationIntentsBus::textLimit) std::abort();
    }
    if (call->identifiers.size() > AutomationIntentsBus::identifierLimit) std::abort();
    if (call->line && *call->line <= 0) std::abort();
    if (call->format.has_value() != (method == "GetNoteContent")) std::abort();
  } else if (call.error().empty()) {
    std::abort();
  }
  g_variant_unref(normal);
  g_variant_unref(value);
  return 0;
}
