// Arbitrary bytes as ".kestrow/spelling.json": they fail to decode, or the words they give are
// written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/SpellingIgnoreStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::SpellingIgnoreState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = SpellingIgnoreState::decode(text);
  if (!state) return 0;
  // A lone surrogate escape decodes but has no UTF-8 form to write.
  const auto written = state->encode();
  if (!written) return 0;
  const auto reread = SpellingIgnoreState::decode(*written);
  if (!reread || !(*reread == *state)) std::abort();
  return 0;
}
