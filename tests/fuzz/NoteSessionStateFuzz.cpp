// Arbitrary bytes as the session state file: the reader either refuses them or gives a snapshot
// that, merged into a state, written and read back into a fresh state, gives the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/editor/NoteSessionState.h"
#include "app/editor/NoteSessionStateFile.h"
#include "platform/base/Clock.h"

namespace {

using kestrow::editor::NoteSessionState;

const kf::FakeClock& fixedClock() {
  static const kf::FakeClock clock(kf::Date{.secondsSinceReference = 800'000'000});
  return clock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto snapshot = kestrow::editor::decodeNoteSessionSnapshot(text);
  if (!snapshot) return 0;
  const auto first = NoteSessionState::create(std::nullopt, fixedClock());
  first->applySnapshot(*snapshot);
  const auto written = kestrow::editor::encodeNoteSessionSnapshot(first->makeSnapshot());
  if (!written) std::abort();
  const auto reread = kestrow::editor::decodeNoteSessionSnapshot(*written);
  if (!reread) std::abort();
  const auto second = NoteSessionState::create(std::nullopt, fixedClock());
  second->applySnapshot(*reread);
  if (!(second->makeSnapshot() == first->makeSnapshot())) std::abort();
  if (second->recencyOrder() != first->recencyOrder()) std::abort();
  return 0;
}
