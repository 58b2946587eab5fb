#include "core/highlighting/RouterCache.h"

#include <algorithm>
#include <string>

#include "platform/base/Fnv1a.h"

namespace kestrow::highlighting {

size_t RouteKeyHash::operator()(const RouteKey& key) const {
  size_t hash = std::hash<uint64_t>{}(key.contentHash);
  if (key.hint) hash ^= std::hash<kf::Text>{}(*key.hint) + 0x9e3779b97f4a7c15ULL + (hash << 6);
  return hash;
}

RouterCache& RouterCache::shared() {
  static RouterCache instance;
  return instance;
}

uint64_t RouterCache::contentHash(kf::TextView code) {
  // Encoding the whole block would cost time proportional to its length; a prefix of
  // hashedPrefixBytes code units always yields at least hashedPrefixBytes UTF-8 bytes (each
  // unit gives one or more), unless the cut splits a surrogate pair, so keep one unit more.
  const size_t units = std::min(code.size(), hashedPrefixBytes + 1);
  std::string bytes = kf::toUtf8(code.substr(0, units));
  if (bytes.size() > hashedPrefixBytes) bytes.resize(hashedPrefixBytes);
  return kf::fnv1a64(bytes);
}

std::optional<Plan> RouterCache::plan(const RouteKey& key) const {
  std::lock_guard guard(lock_);
  if (auto found = storage_.find(key); found != storage_.end()) return found->second;
  return std::nullopt;
}

void RouterCache::setPlan(Plan plan, const RouteKey& key) {
  std::lock_guard guard(lock_);
  if (storage_.size() > maximumEntries) storage_.clear();
  storage_.insert_or_assign(key, std::move(plan));
}

void RouterCache::reset() {
  std::lock_guard guard(lock_);
  storage_.clear();
}

size_t RouterCache::count() const {
  std::lock_guard guard(lock_);
  return storage_.size();
}

}  // namespace kestrow::highlighting
