#include "core/resolution/display/ResolutionDisplayMemo.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <utility>

#include "core/markup/PrefixMapping.h"

namespace kestrow::resolution {

namespace {

// The storage reserves no more than this up front, so a large capacity costs nothing until it
// fills.
constexpr std::size_t maxInitialReservation = 1024;

// Folds `value` into `seed` (the boost::hash_combine recipe widened to 64 bits).
constexpr std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hashKeyFields(kf::TextView content, std::optional<markup::ItemType> itemType,
                          uint64_t appliedProgramToken, uint64_t configToken) {
  std::size_t hash = std::hash<kf::TextView>{}(content);
  // Absence is its own discriminator so that no type cannot collide with the first type.
  hash = combine(hash, itemType ? 1U + static_cast<std::size_t>(*itemType) : 0U);
  hash = combine(hash, std::hash<uint64_t>{}(appliedProgramToken));
  return combine(hash, std::hash<uint64_t>{}(configToken));
}

// What one entry is taken to cost: the hash node (its key and value, the link and the bucket
// slot) and the characters of the content and of the display text. The estimate is that of a
// key owning its content, however the stored key holds it.
std::size_t bytesOf(std::size_t contentCharacters,
                    const ResolutionDisplayMemo::SharedDisplay& display) {
  using Memo = ResolutionDisplayMemo;
  const std::size_t characters = contentCharacters + (display ? display->size() : 0);
  return sizeof(Memo::Key) + sizeof(Memo::Value) + sizeof(uint64_t) + 2 * sizeof(void*) +
         characters * sizeof(char16_t);
}

ResolutionDisplayMemo::SharedDisplay sharedOf(ResolutionDisplayMemo::Value value) {
  auto* shown = std::get_if<ResolutionDisplayMemo::Display>(&value);
  if (shown == nullptr) return std::nullopt;
  return ResolutionDisplayMemo::SharedDisplay(std::move(shown->text));
}

}  // namespace

ResolutionDisplayMemo::ResolutionDisplayMemo(std::size_t capacity, std::size_t byteBudget)
    : capacity_(std::max<std::size_t>(capacity, 1)), byteBudget_(byteBudget) {
  assert(capacity >= 1 && "a display memo holds at least one entry");
  storage_.reserve(std::min(capacity_, maxInitialReservation));
}

ResolutionDisplayMemo& ResolutionDisplayMemo::shared() {
  // Function-local: made on first use by whichever thread gets there first, thread-safely.
  static ResolutionDisplayMemo memo(sharedCapacity, sharedByteBudget);
  return memo;
}

std::size_t ResolutionDisplayMemo::KeyHash::operator()(const KeyView& key) const {
  return hashKeyFields(key.content, key.itemType, key.appliedProgramToken, key.configToken);
}

bool ResolutionDisplayMemo::KeyEqual::operator()(const KeyView& a, const StoredKey& b) const {
  return a.appliedProgramToken == b.appliedProgramToken && a.configToken == b.configToken &&
         a.itemType == b.itemType && a.content == *b.content;
}

std::size_t ResolutionDisplayMemo::ConfigKeyHash::operator()(const ConfigKey& key) const {
  return combine(std::hash<kf::Text>{}(key.prefixMappingRawValue),
                 key.inlineFormattingDisabled ? 1U : 0U);
}

std::size_t ResolutionDisplayMemo::FingerprintHash::operator()(
    const AppliedFingerprint& fingerprint) const {
  // The words are already well mixed.
  return combine(combine(fingerprint.first, fingerprint.second),
                 static_cast<std::size_t>(fingerprint.count));
}

uint64_t ResolutionDisplayMemo::configToken(const markup::PrefixMapping& prefixMapping,
                                            bool inlineFormattingDisabled) {
  ConfigKey key{.prefixMappingRawValue = prefixMapping.rawValue(),
                .inlineFormattingDisabled = inlineFormattingDisabled};
  const std::lock_guard lock(mutex_);
  if (const auto found = configTokens_.find(key); found != configTokens_.end()) {
    return found->second;
  }
  if (configTokens_.size() >= maxConfigTokens) {
    // Entries keyed by the dropped tokens could never be hit again.
    storage_.clear();
    configTokens_.clear();
  }
  const uint64_t token = nextConfigToken_++;
  configTokens_.emplace(std::move(key), token);
  return token;
}

uint64_t ResolutionDisplayMemo::appliedProgramToken(const AppliedFingerprint& fingerprint,
                                                    const AppliedMask& mask,
                                                    std::span<const PreparedDirective> prepared) {
  const std::lock_guard lock(mutex_);
  if (const auto bucket = appliedPrograms_.find(fingerprint); bucket != appliedPrograms_.end()) {
    for (const AppliedProgramRecord& record : bucket->second) {
      if (ResolutionEntryDisplayEnricher::appliedDirectivesMatch(record.directives, mask,
                                                                 prepared)) {
        return record.token;
      }
    }
  }
  if (appliedProgramCount_ >= maxAppliedPrograms) {
    appliedPrograms_.clear();
    appliedProgramCount_ = 0;
  }
  AppliedProgramRecord record{.token = nextAppliedProgramToken_++};
  record.directives.reserve(static_cast<std::size_t>(std::max<int64_t>(mask.count, 0)));
  const std::size_t selectable =
      std::min(prepared.size(), ResolutionEntryDisplayEnricher::maxPreparedDirectives);
  for (std::size_t i = 0; i < selectable; ++i) {
    const uint64_t word = i < 64 ? mask.first : mask.second;
    if ((word >> (i % 64)) & 1U) record.directives.push_back(prepared[i].directive);
  }
  const uint64_t token = record.token;
  appliedPrograms_[fingerprint].push_back(std::move(record));
  ++appliedProgramCount_;
  return token;
}

std::size_t ResolutionDisplayMemo::SubsetKeyHash::operator()(const SubsetKey& key) const {
  std::size_t hash = std::hash<uint64_t>{}(key.programToken);
  for (const uint64_t word : key.words) hash = combine(hash, std::hash<uint64_t>{}(word));
  return hash;
}

uint64_t ResolutionDisplayMemo::largeProgramToken(std::span<const PreparedDirective> prepared) {
  const std::lock_guard lock(mutex_);
  for (const LargeProgramRecord& record : largePrograms_) {
    // The fingerprint words differ for almost every other program, so most mismatches are
    // found without comparing a directive.
    if (std::equal(record.prepared.begin(), record.prepared.end(), prepared.begin(),
                   prepared.end())) {
      return record.token;
    }
  }
  if (largePrograms_.size() >= maxLargePrograms) {
    largePrograms_.clear();
    largeSubsets_.clear();
  }
  const uint64_t token = nextAppliedProgramToken_++;
  largePrograms_.push_back(
      {.token = token,
       .prepared = std::vector<PreparedDirective>(prepared.begin(), prepared.end())});
  return token;
}

uint64_t ResolutionDisplayMemo::largeSubsetToken(uint64_t programToken,
                                                 std::span<const uint64_t> maskWords) {
  SubsetKey key{.programToken = programToken,
                .words = std::vector<uint64_t>(maskWords.begin(), maskWords.end())};
  const std::lock_guard lock(mutex_);
  if (const auto found = largeSubsets_.find(key); found != largeSubsets_.end()) {
    return found->second;
  }
  if (static_cast<int64_t>(largeSubsets_.size()) >= maxAppliedPrograms) largeSubsets_.clear();
  const uint64_t token = nextAppliedProgramToken_++;
  largeSubsets_.emplace(std::move(key), token);
  return token;
}

std::optional<ResolutionDisplayMemo::SharedDisplay> ResolutionDisplayMemo::lookupShared(
    const KeyView& key) {
  const std::lock_guard lock(mutex_);
  const auto found = storage_.find(key);
  if (found == storage_.end()) {
    ++misses_;
    return std::nullopt;
  }
  ++hits_;
  found->second.lastAccess = nextAccessLocked();
  return found->second.display;
}

std::optional<ResolutionDisplayMemo::Value> ResolutionDisplayMemo::lookup(const KeyView& key) {
  const auto display = lookupShared(key);
  if (!display) return std::nullopt;
  if (!*display) return NoMatch{};
  return Display{.text = **display};
}

std::optional<ResolutionDisplayMemo::Value> ResolutionDisplayMemo::lookup(const Key& key) {
  return lookup(KeyView{.content = key.content,
                        .itemType = key.itemType,
                        .appliedProgramToken = key.appliedProgramToken,
                        .configToken = key.configToken});
}

void ResolutionDisplayMemo::store(Key key, Value value) {
  storeShared(std::move(key), sharedOf(std::move(value)));
}

void ResolutionDisplayMemo::storeShared(Key key, SharedDisplay display) {
  const KeyView view{.content = key.content,
                     .itemType = key.itemType,
                     .appliedProgramToken = key.appliedProgramToken,
                     .configToken = key.configToken};
  // The view reads `key.content`, which the key made last takes over.
  storeEntry(
      view,
      [&] {
        return StoredKey{.content = std::make_shared<const kf::Text>(std::move(key.content)),
                         .itemType = key.itemType,
                         .appliedProgramToken = key.appliedProgramToken,
                         .configToken = key.configToken};
      },
      std::move(display));
}

void ResolutionDisplayMemo::storeShared(SharedKey key, SharedDisplay display) {
  assert(key.content != nullptr && "a shared key holds a text");
  const KeyView view{.content = *key.content,
                     .itemType = key.itemType,
                     .appliedProgramToken = key.appliedProgramToken,
                     .configToken = key.configToken};
  storeEntry(
      view,
      [&] {
        return StoredKey{.content = std::move(key.content),
                         .itemType = key.itemType,
                         .appliedProgramToken = key.appliedProgramToken,
                         .configToken = key.configToken};
      },
      std::move(display));
}

template <class MakeKey>
void ResolutionDisplayMemo::storeEntry(const KeyView& view, MakeKey&& makeKey,
                                       SharedDisplay display) {
  const std::size_t bytes = bytesOf(view.content.size(), display);
  const std::lock_guard lock(mutex_);
  if (const auto found = storage_.find(view); found != storage_.end()) {
    entryBytes_ =
        entryBytes_ - bytesOf(found->first.content->size(), found->second.display) + bytes;
    found->second.display = std::move(display);
    found->second.lastAccess = nextAccessLocked();
    return;
  }
  if (bytes > byteBudget_) return;
  if (storage_.size() >= capacity_ || !fitsLocked(bytes)) evictLocked(bytes);
  const uint64_t access = nextAccessLocked();
  storage_.emplace(makeKey(), Node{.display = std::move(display), .lastAccess = access});
  entryBytes_ += bytes;
}

std::size_t ResolutionDisplayMemo::entryBytes() const {
  const std::lock_guard lock(mutex_);
  return entryBytes_;
}

std::size_t ResolutionDisplayMemo::evictionBatch() const {
  return capacity_ > 7 ? capacity_ / 8 : 1;
}

void ResolutionDisplayMemo::evictLocked(std::size_t incomingBytes) {
  // Every hit and store takes a fresh access value, so the order below has no ties.
  using Stamped = std::pair<uint64_t, decltype(storage_)::const_iterator>;
  std::vector<Stamped> stamped;
  stamped.reserve(storage_.size());
  for (auto it = storage_.cbegin(); it != storage_.cend(); ++it) {
    stamped.emplace_back(it->second.lastAccess, it);
  }
  const auto oldestFirst = [](const Stamped& a, const Stamped& b) { return a.first < b.first; };
  // The count bound drops a whole batch; the byte bound drops until the entries take at most
  // seven eighths of the budget and the incoming one fits (so that eviction, a pass over every
  // entry, stays rare).
  const std::size_t countTarget = storage_.size() >= capacity_
                                      ? capacity_ - std::min(evictionBatch(), capacity_)
                                      : storage_.size();
  const bool overBudget = !fitsLocked(incomingBytes);
  const std::size_t byteTarget = overBudget ? byteBudget_ - byteBudget_ / 8 : entryBytes_;
  const auto done = [&] {
    return storage_.size() <= countTarget && entryBytes_ <= byteTarget && fitsLocked(incomingBytes);
  };
  std::size_t count = storage_.size() - countTarget;
  if (overBudget) {
    std::sort(stamped.begin(), stamped.end(), oldestFirst);
    count = stamped.size();
  } else {
    std::nth_element(stamped.begin(), stamped.begin() + static_cast<std::ptrdiff_t>(count),
                     stamped.end(), oldestFirst);
  }
  for (std::size_t i = 0; i < count && !done(); ++i) {
    entryBytes_ -=
        bytesOf(stamped[i].second->first.content->size(), stamped[i].second->second.display);
    storage_.erase(stamped[i].second);
  }
}

void ResolutionDisplayMemo::clearEntries() {
  const std::lock_guard lock(mutex_);
  storage_.clear();
  entryBytes_ = 0;
}

ResolutionDisplayMemo::Statistics ResolutionDisplayMemo::statistics() const {
  const std::lock_guard lock(mutex_);
  return {.entryCount = storage_.size(),
          .hits = hits_,
          .misses = misses_,
          .configCount = configTokens_.size(),
          .appliedProgramCount = appliedProgramCount_};
}

}  // namespace kestrow::resolution
