#include "core/search/RewriteTailCache.h"

#include <functional>
#include <string_view>
#include <utility>

namespace kestrow::search::FindReplaceEngine {

RewriteTailCache::RewriteTailCache(const std::vector<markup::FindDirective>& directives,
                                   const EngineSettings& settings, std::size_t capacity)
    : directives_(directives), settings_(settings), capacity_(capacity) {}

RewriteTailCache::State RewriteTailCache::State::of(kf::TextView text, bool displayOnly,
                                                    std::optional<markup::ItemType> type,
                                                    uint32_t position,
                                                    std::span<const uint64_t> reaching) {
  State state{.text = kf::Text(text),
              .displayOnly = displayOnly,
              .type = type ? static_cast<int>(*type) : -1,
              .position = position};
  const std::size_t firstWord = position / 64;
  if (firstWord < reaching.size()) {
    state.reachingFrom.assign(reaching.begin() + std::ptrdiff_t(firstWord), reaching.end());
    state.reachingFrom.front() &= ~uint64_t{0} << (position % 64);
  }
  return state;
}

std::size_t RewriteTailCache::StateHash::operator()(const State& state) const {
  std::size_t hash = std::hash<std::u16string_view>{}(state.text);
  const auto mix = [&hash](uint64_t value) {
    hash ^= std::size_t(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(uint64_t(state.position) << 8 | uint64_t(state.type + 1) << 1 | uint64_t(state.displayOnly));
  for (const uint64_t word : state.reachingFrom) mix(word);
  return hash;
}

std::shared_ptr<const kf::Text> RewriteTailCache::find(const State& state) {
  const auto found = entries_.find(state);
  if (found == entries_.end()) return nullptr;
  ++hits_;
  return found->second;
}

void RewriteTailCache::store(std::vector<State> states,
                             const std::shared_ptr<const kf::Text>& display) {
  if (capacity_ == 0) return;
  for (State& state : states) {
    if (entries_.size() >= capacity_) entries_.clear();
    entries_.insert_or_assign(std::move(state), display);
  }
}

}  // namespace kestrow::search::FindReplaceEngine
