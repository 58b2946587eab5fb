// Arbitrary bytes as a vault's resume-state file: they fail to decode, or the state they give
// is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/VaultStateStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::VaultState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = VaultState::decode(text);
  if (!state) return 0;
  // A lone surrogate escape in the path decodes but has no UTF-8 form to write.
  const auto written = state->encode();
  if (!written) return 0;
  const auto reread = VaultState::decode(*written);
  if (!reread || !(*reread == *state)) std::abort();
  return 0;
}
