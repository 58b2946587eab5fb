#include "core/document/CompactTextSharing.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <functional>

namespace kestrow::document {

namespace {

// Slots by the text's hash, each the last text made under it: a slot a text up to this many,
// which takes the distinct prefixes and nearly all repeated lines of a long note in 64 KiB for
// the build's span.
constexpr std::size_t maxSharingSlots = 8192;

// The units a compact text holds inline, which share nothing: its eight bytes less the unit of
// the tag.
constexpr std::size_t compactInlineUnits = sizeof(CompactText) / sizeof(char16_t) - 1;
static_assert(sizeof(CompactText) == 8, "a compact text holds three units inline");

thread_local CompactTextSharing* innermostSharing = nullptr;

}  // namespace

CompactTextSharing::CompactTextSharing(std::size_t texts)
    : slots_(std::bit_ceil(std::clamp<std::size_t>(texts, 16, maxSharingSlots))),
      outer_(innermostSharing) {
  innermostSharing = this;
}

CompactTextSharing::~CompactTextSharing() {
  assert(innermostSharing == this && "scopes end in the reverse order of their start");
  innermostSharing = outer_;
}

CompactText CompactTextSharing::compact(kf::TextView text) {
  CompactTextSharing* sharing = innermostSharing;
  if (sharing == nullptr || text.size() <= compactInlineUnits) return CompactText(text);
  std::vector<CompactText>& slots = sharing->slots_;
  CompactText& slot = slots[std::hash<kf::TextView>{}(text) & (slots.size() - 1)];
  if (slot.view() != text) slot.assign(text);
  return slot;
}

}  // namespace kestrow::document
