// Arbitrary bytes as "reference-windows.json": reading either refuses the file or gives keys that
// write out as bytes which read back to the same keys, and from then on to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/rendered/reference/ReferenceWindowKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Store = kestrow::rendered::ReferenceWindowRestoration;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entries = Store::decodeSnapshot(bytes);
  if (!entries) return 0;
  const auto written = Store::encodeSnapshot(*entries);
  if (!written) std::abort();
  const auto reread = Store::decodeSnapshot(*written);
  if (!reread || !(*reread == *entries)) std::abort();
  const auto rewritten = Store::encodeSnapshot(*reread);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
