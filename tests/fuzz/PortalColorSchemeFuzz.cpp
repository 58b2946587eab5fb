// Arbitrary bytes as the serialised variant a settings portal sends for "color-scheme": reading
// it never crashes, and wrapping the value in one more variant (as older portals do) never
// changes the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <glib.h>

#include "app/themes/linux/PortalSystemAppearance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* value =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARIANT, bytes, FALSE));
  g_bytes_unref(bytes);
  GVariant* wrapped = g_variant_ref_sink(g_variant_new_variant(value));
  const bool dark = kestrow::platform::colorSchemeIsDark(value);
  if (dark != kestrow::platform::colorSchemeIsDark(wrapped)) std::abort();
  g_variant_unref(wrapped);
  g_variant_unref(value);
  return 0;
}
