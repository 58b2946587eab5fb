// Arbitrary bytes as a note-mru file: they fail to decode, or the list they give holds at most
// 100 distinct paths, and the state is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "app/switcher/NoteMRUStore.h"

namespace {

// A lone surrogate escape decodes but has no UTF-8 form to write back.
bool survivesUtf8(const kf::Text& text) { return kf::toUtf16(kf::toUtf8(text)) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::switcher::NoteMRUList;
  using kestrow::switcher::NoteMRUState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = NoteMRUState::decode(text);
  if (!state) return 0;
  const auto list = NoteMRUList::normalized(state->entries, NoteMRUList::defaultCapacity);
  if (list.entries.size() > 100) std::abort();
  const std::unordered_set<kf::Text> distinct(list.entries.begin(), list.entries.end());
  if (distinct.size() != list.entries.size()) std::abort();
  for (const kf::Text& entry : state->entries) {
    if (!survivesUtf8(entry)) return 0;
  }
  if (state->vaultPath && !survivesUtf8(*state->vaultPath)) return 0;
  const auto written = state->encode();
  if (!written) std::abort();
  const auto reread = NoteMRUState::decode(*written);
  if (!reread || !(*reread == *state)) std::abort();
  return 0;
}
