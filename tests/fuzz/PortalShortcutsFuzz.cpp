// Arbitrary bytes as the results a desktop portal sends with its answer to a global-shortcuts
// request: reading the session handle and the bound shortcuts never crashes, reads the same
// twice, and finds no more shortcuts than the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <glib.h>

#include "app/capture/hotkeys/linux/PortalHotKeyBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* results =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, FALSE));
  g_bytes_unref(bytes);
  const auto shortcuts = kestrow::platform::boundShortcuts(results);
  if (shortcuts.size() > size) std::abort();
  if (shortcuts != kestrow::platform::boundShortcuts(results)) std::abort();
  if (kestrow::platform::sessionHandleOf(results) != kestrow::platform::sessionHandleOf(results)) {
    std::abort();
  }
  g_variant_unref(results);
  return 0;
}
