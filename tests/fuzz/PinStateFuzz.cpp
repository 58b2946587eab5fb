// Arbitrary bytes as ".kestrow/pins.json": they fail to decode, or the pins they give are
// written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/PinState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::PinState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = PinState::decode(text);
  if (!state) return 0;
  // A lone surrogate escape decodes but has no UTF-8 form to write.
  const auto written = state->encode();
  if (!written) return 0;
  const auto reread = PinState::decode(*written);
  if (!reread || !(*reread == *state)) std::abort();
  return 0;
}
