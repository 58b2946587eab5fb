// Arbitrary bytes as "display-preferences.json": reading either refuses the file or gives entries
// that write out as bytes which read back to the same entries. The bytes of a write are a fixed
// point from the second write on: the first may hold "-0", which reads back as 0 (equal to -0.0)
// and is written "0" from then on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/DisplayPreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Store = kestrow::vault::DisplayPreferenceStore;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entries = Store::decodeSnapshot(bytes);
  if (!entries) return 0;
  const auto written = Store::encodeSnapshot(*entries);
  if (!written) std::abort();
  const auto reread = Store::decodeSnapshot(*written);
  if (!reread || !(*reread == *entries)) std::abort();
  const auto rewritten = Store::encodeSnapshot(*reread);
  if (!rewritten) std::abort();
  const auto rereread = Store::decodeSnapshot(*rewritten);
  if (!rereread || !(*rereread == *reread)) std::abort();
  const auto third = Store::encodeSnapshot(*rereread);
  if (!third || *third != *rewritten) std::abort();
  return 0;
}
