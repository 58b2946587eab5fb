/*
 * Memoises display texts in an array of entries that is searched through a separate table of
 * slots, each naming an entry by its position. A caller first turns its configuration and
 * directive list into tokens, builds a key from them, looks it up and, after a miss, stores the
 * value it worked out. All the lookup forms end in the hashed lookupShared and all the store forms
 * in storeEntry, which replaces in place or evicts and then inserts. Entries and slots must change
 * together under the one mutex: a slot holds a bare position, so moving an entry means filing the
 * slots again. The methods whose names end in Locked expect that mutex to be held already, while
 * prefetchSlot reads only two atomics.
 */
#include "core/resolution/display/ResolutionDisplayMemo.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "core/markup/PrefixMapping.h"

namespace kestrow::resolution {

namespace {

// Folds `value` into `seed` (the boost::hash_combine recipe widened to 64 bits).
constexpr std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Shared by hashOf, which works from a caller's key, and slotBitsOf, which works from a stored
// entry. Both must yield the same bits for the same key, or an entry would be lost once the table
// is laid out anew. The order of the folds matters, since combine is not symmetric.
std::size_t hashKeyFields(kf::TextView content, std::optional<markup::ItemType> itemType,
                          uint64_t appliedProgramToken, uint64_t configToken) {
  std::size_t hash = std::hash<kf::TextView>{}(content);
  // Absence is its own discriminator so that no type cannot collide with the first type.
  hash = combine(hash, itemType ? 1U + static_cast<std::size_t>(*itemType) : 0U);
  hash = combine(hash, std::hash<uint64_t>{}(appliedProgramToken));
  return combine(hash, std::hash<uint64_t>{}(configToken));
}

// What one entry is taken to cost: its key and value, two words for finding it, and the
// characters of the content and of the display text. The estimate is that of a key owning its
// content, however the stored key holds it.
std::size_t bytesOf(std::size_t contentCharacters,
                    const ResolutionDisplayMemo::SharedDisplay& display) {
  using Memo = ResolutionDisplayMemo;
  // An empty box, which stands for NoMatch, adds no characters.
  const std::size_t characters = contentCharacters + (display ? display->size() : 0);
  // Storing, replacing and evicting all price an entry through this sum, so what is taken off the
  // running total matches what was added. A content of 10 characters with a display of 20 costs 60
  // bytes on top of the fixed part.
  return sizeof(Memo::Key) + sizeof(Memo::Value) + sizeof(uint64_t) + 2 * sizeof(void*) +
         characters * sizeof(char16_t);
}

constexpr std::size_t minimumSlots = 16;

// Takes the value by value so that the text can be moved into the box rather than copied.
ResolutionDisplayMemo::SharedDisplay sharedOf(ResolutionDisplayMemo::Value value) {
  auto* shown = std::get_if<ResolutionDisplayMemo::Display>(&value);
  if (shown == nullptr) return std::nullopt;
  return ResolutionDisplayMemo::SharedDisplay(std::move(shown->text));
}

}  // namespace

// The lower clamp is what lets a full memo always make room: with a capacity of 1 the eviction
// batch is 1 as well, so the single entry goes before the new one arrives.
ResolutionDisplayMemo::ResolutionDisplayMemo(std::size_t capacity, std::size_t byteBudget)
    : capacity_(std::clamp<std::size_t>(capacity, 1, PositionSlots::maxPositions)),
      byteBudget_(byteBudget) {
  assert(capacity >= 1 && "a display memo holds at least one entry");
  // Together with the block check below, this pins an entry at exactly 32 bytes, so a field that
  // changes the size stops the build.
  static_assert(sizeof(Entry) <= 32, "an entry for most items of a long note stays small");
  // A block is one allocation class of its own (32 KiB), so the allocator rounds nothing up.
  static_assert(sizeof(Entry) * EntryBlocks::blockEntries == 32 * 1024,
                "a block of entries fills its allocation");
}

ResolutionDisplayMemo& ResolutionDisplayMemo::shared() {
  // Function-local: made on first use by whichever thread gets there first, thread-safely.
  static ResolutionDisplayMemo memo(sharedCapacity, sharedByteBudget);
  return memo;
}

// The lengths must be compared before the bytes, because memcmp reads the key's length from both
// texts. The test for empty content keeps a possibly null pointer away from memcmp, which does not
// allow one even for zero bytes.
bool ResolutionDisplayMemo::holdsKey(const Entry& entry, const KeyView& key) {
  // The tokens compared at their full width: a key's token past 32 bits equals no entry's. The
  // texts compared as bytes, which the library compares many at a time, where the text
  // comparison steps unit by unit.
  return key.appliedProgramToken == entry.appliedProgramToken &&
         key.configToken == entry.configToken && key.itemType == entry.itemType &&
         key.content.size() == entry.content.size() &&
         (key.content.empty() || std::memcmp(key.content.data(), entry.content.data(),
                                             key.content.size() * sizeof(char16_t)) == 0);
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
  // Built before the lock is taken, so that the mapping's text is not copied while other threads
  // wait.
  ConfigKey key{.prefixMappingRawValue = prefixMapping.rawValue(),
                .inlineFormattingDisabled = inlineFormattingDisabled};
  const std::lock_guard lock(mutex_);
  // Searched before the limit is checked, so asking again for a known configuration never empties
  // anything.
  if (const auto found = configTokens_.find(key); found != configTokens_.end()) {
    return found->second;
  }
  if (configTokens_.size() >= maxConfigTokens) {
    // Entries keyed by the dropped tokens could never be hit again.
    clearStorageLocked();
    configTokens_.clear();
  }
  // The counter runs on when the table is emptied, so a configuration interned again gets a new
  // token rather than one that already meant something else.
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
  // Reached only by a list that matched no record. The 4,097th distinct list empties the table and
  // becomes its only record.
  if (appliedProgramCount_ >= maxAppliedPrograms) {
    appliedPrograms_.clear();
    appliedProgramCount_ = 0;
  }
  AppliedProgramRecord record{.token = nextAppliedProgramToken_++};
  // A negative count is raised to 0 first, since converting it to an unsigned size would ask for
  // an enormous reservation.
  record.directives.reserve(static_cast<std::size_t>(std::max<int64_t>(mask.count, 0)));
  const std::size_t selectable =
      std::min(prepared.size(), ResolutionEntryDisplayEnricher::maxPreparedDirectives);
  for (std::size_t i = 0; i < selectable; ++i) {
    // Position 70, for example, is bit 6 of the second word. Taking the remainder also keeps the
    // shift below 64, past which it would be undefined.
    const uint64_t word = i < 64 ? mask.first : mask.second;
    if ((word >> (i % 64)) & 1U) record.directives.push_back(prepared[i].directive);
  }
  // Read before the record is moved into its bucket.
  const uint64_t token = record.token;
  appliedPrograms_[fingerprint].push_back(std::move(record));
  // Counted apart from the map, whose size is the number of buckets: lists with colliding
  // fingerprints share one bucket but each count towards the limit.
  ++appliedProgramCount_;
  return token;
}

std::size_t ResolutionDisplayMemo::SubsetKeyHash::operator()(const SubsetKey& key) const {
  std::size_t hash = std::hash<uint64_t>{}(key.programToken);
  for (const uint64_t word : key.words) hash = combine(hash, std::hash<uint64_t>{}(word));
  return hash;
}

// A plain scan is enough because at most eight programs are kept. The ninth distinct one clears
// them and is then stored alone.
uint64_t ResolutionDisplayMemo::largeProgramToken(std::span<const PreparedDirective> prepared) {
  const std::lock_guard lock(mutex_);
  for (const LargeProgramRecord& record : largePrograms_) {
    // The fingerprint words differ for almost every other program, so most mismatches are
    // found without comparing a directive.
    if (ResolutionEntryDisplayEnricher::sameEffect(record.prepared, prepared)) {
      return record.token;
    }
  }
  if (largePrograms_.size() >= maxLargePrograms) {
    largePrograms_.clear();
    largeSubsets_.clear();
  }
  // Drawn from the same counter as the applied lists and the subsets, because all of these tokens
  // can fill the same key field and must not coincide.
  const uint64_t token = nextAppliedProgramToken_++;
  largePrograms_.push_back(
      {.token = token,
       .prepared = std::vector<PreparedDirective>(prepared.begin(), prepared.end())});
  return token;
}

// Words are compared with their number included, so a mask of one word and the same mask with a
// zero word appended get different tokens though they select the same positions. That costs a
// second entry, never a wrong display.
uint64_t ResolutionDisplayMemo::largeSubsetToken(uint64_t programToken,
                                                 std::span<const uint64_t> maskWords) {
  SubsetKey key{.programToken = programToken,
                .words = std::vector<uint64_t>(maskWords.begin(), maskWords.end())};
  const std::lock_guard lock(mutex_);
  if (const auto found = largeSubsets_.find(key); found != largeSubsets_.end()) {
    return found->second;
  }
  // Only the names are forgotten here. A subset asked for again gets a fresh token and misses
  // once, while entries under its old token stay until they are evicted.
  if (static_cast<int64_t>(largeSubsets_.size()) >= maxAppliedPrograms) largeSubsets_.clear();
  const uint64_t token = nextAppliedProgramToken_++;
  largeSubsets_.emplace(std::move(key), token);
  return token;
}

std::size_t ResolutionDisplayMemo::hashOf(const KeyView& key) {
  return hashKeyFields(key.content, key.itemType, key.appliedProgramToken, key.configToken);
}

void ResolutionDisplayMemo::prefetchSlot(std::size_t hash) const {
  // Relaxed: a stale pointer or mask only fetches a line nobody reads, and a prefetch never
  // faults, whatever the address.
  const uint32_t* const data = slotData_.load(std::memory_order_relaxed);
  if (data == nullptr) return;
  const std::size_t mask = slotMask_.load(std::memory_order_relaxed);
  // Uses the same low 32 bits of the hash that findLocked and insertLocked pass to the table. With
  // a mask of 15, a hash ending in 0x2A leads to slot 10.
  __builtin_prefetch(data + (static_cast<uint32_t>(hash) & mask));
}

std::optional<ResolutionDisplayMemo::SharedDisplay> ResolutionDisplayMemo::lookupShared(
    const KeyView& key) {
  return lookupShared(key, hashOf(key));
}

// The result has two layers: no outer value is a miss, while an outer value holding an empty box
// is a remembered NoMatch. Testing only the inner box would make callers work out unmatched items
// again.
std::optional<ResolutionDisplayMemo::SharedDisplay> ResolutionDisplayMemo::lookupShared(
    const KeyView& key, std::size_t hash) {
  // Hashes the content again in debug builds only. In a release build a wrong hash goes unnoticed
  // here and can miss an entry that is present.
  assert(hash == hashOf(key) && "the hash of the key looked up");
  const std::lock_guard lock(mutex_);
  const std::size_t position = findLocked(key, hash);
  if (position == npos) {
    ++misses_;
    return std::nullopt;
  }
  ++hits_;
  Entry& found = entries_[position];
  // Taking the next access value may renumber every entry, this one included. Renumbering moves
  // nothing, so the reference stays valid, and the fresh value is written last.
  found.lastAccess = nextAccessLocked();
  return found.display;
}

std::optional<ResolutionDisplayMemo::Value> ResolutionDisplayMemo::lookup(const KeyView& key) {
  // The box returned keeps the text alive without the lock, so the copy of the text below is made
  // after the mutex is released.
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
  // Worked out in a statement of its own: within the call below, the key could be moved from
  // before its content was hashed, as the order of arguments is unspecified.
  const std::size_t hash = hashOf({.content = key.content,
                                   .itemType = key.itemType,
                                   .appliedProgramToken = key.appliedProgramToken,
                                   .configToken = key.configToken});
  storeShared(std::move(key), std::move(display), hash);
}

void ResolutionDisplayMemo::storeShared(SharedKey key, SharedDisplay display) {
  const std::size_t hash = hashOf({.content = key.content,
                                   .itemType = key.itemType,
                                   .appliedProgramToken = key.appliedProgramToken,
                                   .configToken = key.configToken});
  storeShared(std::move(key), std::move(display), hash);
}

void ResolutionDisplayMemo::storeShared(Key key, SharedDisplay display, std::size_t hash) {
  const KeyView view{.content = key.content,
                     .itemType = key.itemType,
                     .appliedProgramToken = key.appliedProgramToken,
                     .configToken = key.configToken};
  // The view reads `key.content`, which the key made last takes over.
  storeEntry(
      view, hash, [&] { return OwnedText(std::move(key.content)); }, std::move(display));
}

void ResolutionDisplayMemo::storeShared(SharedKey key, SharedDisplay display, std::size_t hash) {
  const KeyView view{.content = key.content,
                     .itemType = key.itemType,
                     .appliedProgramToken = key.appliedProgramToken,
                     .configToken = key.configToken};
  storeEntry(
      view, hash,
      [&] {
        // A member reached through a captured reference is not moved implicitly, so without the
        // explicit move the handle would be copied.
        return std::move(key.content);
      },
      std::move(display));
}

// Tries replacement first, then refuses what cannot be kept, then evicts if either bound requires
// it, and inserts last. Both storeShared forms come here and differ only in how the kept content
// is made.
template <class MakeKey>
void ResolutionDisplayMemo::storeEntry(const KeyView& view, std::size_t hash, MakeKey&& makeKey,
                                       SharedDisplay display) {
  assert(hash == hashOf(view) && "the hash of the key stored");
  const std::size_t bytes = bytesOf(view.content.size(), display);
  const std::lock_guard lock(mutex_);
  if (const std::size_t position = findLocked(view, hash); position != npos) {
    Entry& found = entries_[position];
    // Must read the old display before the next line overwrites it. If 1,000 bytes are held and an
    // entry goes from 300 to 340, the total becomes 1,040. This may pass the budget, which is left
    // for the next new entry to correct by evicting.
    entryBytes_ = entryBytes_ - bytesOf(found.content.size(), found.display) + bytes;
    found.display = std::move(display);
    found.lastAccess = nextAccessLocked();
    return;
  }
  // Both refusals come before the eviction, so that no entry is dropped for one that will not be
  // kept. The token check also makes the narrowing casts below lossless: a token of 2^32 would
  // otherwise be kept as 0.
  if (bytes > byteBudget_ || !keepsTokensOf(view)) return;
  if (entries_.size() >= capacity_ || !fitsLocked(bytes)) evictLocked(bytes);
  // Taken after the eviction and before the insertion, so that any renumbering covers just the
  // entries that stay and the new one still ranks as the most recent.
  const uint32_t access = nextAccessLocked();
  // Once makeKey has run, the text behind view.content may have been moved away. The initialisers
  // run in the order written, and those after it read only the view's scalars.
  insertLocked(hash, Entry{.content = makeKey(),
                           .display = std::move(display),
                           .appliedProgramToken = static_cast<uint32_t>(view.appliedProgramToken),
                           .configToken = static_cast<uint32_t>(view.configToken),
                           .lastAccess = access,
                           .itemType = view.itemType});
  entryBytes_ += bytes;
}

std::size_t ResolutionDisplayMemo::entryBytes() const {
  const std::lock_guard lock(mutex_);
  return entryBytes_;
}

std::size_t ResolutionDisplayMemo::evictionBatch() const {
  // Capacities up to 15 give a batch of 1, and 16 gives 2. Without the special case, a capacity
  // below 8 would divide to 0 and nothing would be dropped.
  return capacity_ > 7 ? capacity_ / 8 : 1;
}

// The stored 32-bit tokens widen to the values the key had, as keys with larger tokens are never
// stored, so these are the low bits of the original hash.
uint32_t ResolutionDisplayMemo::slotBitsOf(const Entry& entry) {
  return static_cast<uint32_t>(
      hashKeyFields(kf::TextView(entry.content.data(), entry.content.size()), entry.itemType,
                    entry.appliedProgramToken, entry.configToken));
}

std::size_t ResolutionDisplayMemo::findLocked(const KeyView& view, std::size_t hash) const {
  // Different keys can share these 32 bits, so each candidate position is settled by comparing the
  // whole key.
  return slots_.find(static_cast<uint32_t>(hash), [&](std::size_t position) {
    return holdsKey(entries_[position], view);
  });
}

void ResolutionDisplayMemo::insertLocked(std::size_t hash, Entry entry) {
  // Room is made before the new entry is filed, because growing files the entries already held by
  // hashing them again.
  if (slots_.needsRoomFor(entries_.size() + 1)) {
    slots_.grow(minimumSlots, entries_.size(),
                [&](std::size_t position) { return slotBitsOf(entries_[position]); });
    publishSlotsLocked();
  }
  // The size before the push is the position the entry is about to take, so these two lines cannot
  // change places.
  slots_.insert(static_cast<uint32_t>(hash), entries_.size());
  entries_.push_back(std::move(entry));
}

void ResolutionDisplayMemo::publishSlotsLocked() {
  slotData_.store(slots_.data(), std::memory_order_relaxed);
  slotMask_.store(slots_.mask(), std::memory_order_relaxed);
}

void ResolutionDisplayMemo::clearStorageLocked() {
  entries_.clear();
  slots_.clear();
}

// Stamps each position with its recency, marks the oldest for dropping, then closes the gaps and
// files the slots again. Nothing moves until the marking is done, so the stamped positions stay
// correct throughout it.
void ResolutionDisplayMemo::evictLocked(std::size_t incomingBytes) {
  // Every hit and store takes a fresh access value, so the order below has no ties.
  using Stamped = std::pair<uint32_t, std::size_t>;
  std::vector<Stamped> stamped;
  stamped.reserve(entries_.size());
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    stamped.emplace_back(entries_[position].lastAccess, position);
  }
  const auto oldestFirst = [](const Stamped& a, const Stamped& b) { return a.first < b.first; };
  // The count bound drops a whole batch; the byte bound drops until the entries take at most
  // seven eighths of the budget and the incoming one fits (so that eviction, a pass over every
  // entry, stays rare).
  std::size_t held = entries_.size();
  // A full memo of capacity 16 aims for 14 entries. Below capacity the target is the present
  // count, so the count bound asks for nothing.
  const std::size_t countTarget =
      held >= capacity_ ? capacity_ - std::min(evictionBatch(), capacity_) : held;
  const bool overBudget = !fitsLocked(incomingBytes);
  // With a budget of 800 the target is 700. An incoming entry of 150 still needs the total down to
  // 650, which is why the stopping test checks the fit as well.
  const std::size_t byteTarget = overBudget ? byteBudget_ - byteBudget_ / 8 : entryBytes_;
  const auto done = [&] {
    return held <= countTarget && entryBytes_ <= byteTarget && fitsLocked(incomingBytes);
  };
  std::size_t count = held - countTarget;
  // Entries differ in size, so how many must go is not known beforehand: all of them are sorted
  // and the loop stops once the bounds are met. When only the count matters, it is enough to bring
  // that many of the oldest to the front, in any order among themselves.
  if (overBudget) {
    std::sort(stamped.begin(), stamped.end(), oldestFirst);
    count = stamped.size();
  } else {
    std::nth_element(stamped.begin(), stamped.begin() + static_cast<std::ptrdiff_t>(count),
                     stamped.end(), oldestFirst);
  }
  std::vector<bool> dropped(entries_.size(), false);
  for (std::size_t i = 0; i < count && !done(); ++i) {
    const Entry& entry = entries_[stamped[i].second];
    entryBytes_ -= bytesOf(entry.content.size(), entry.display);
    dropped[stamped[i].second] = true;
    --held;
  }
  // The kept entries close up in their order, and the slots follow them.
  std::vector<std::size_t> moved(entries_.size(), npos);
  std::size_t kept = 0;
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    if (dropped[position]) continue;
    moved[position] = kept;
    // The target never lies ahead of the source, so it is a dropped entry or one already moved
    // down, and no kept entry is overwritten.
    if (kept != position) entries_[kept] = std::move(entries_[position]);
    ++kept;
  }
  // Resets the tail, which releases dropped entries that were not overwritten and gives back the
  // emptied blocks.
  entries_.truncate(kept);
  // Has to follow the closing up, since the callback reads each entry at its new position.
  slots_.refile(slots_.size(), kept,
                [&](std::size_t position) { return slotBitsOf(entries_[position]); });
  publishSlotsLocked();
}

void ResolutionDisplayMemo::renumberAccessesLocked() {
  // Every access value is distinct, so the order has no ties; the entries keep it, from 1 up.
  std::vector<std::pair<uint32_t, std::size_t>> stamped;
  stamped.reserve(entries_.size());
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    stamped.emplace_back(entries_[position].lastAccess, position);
  }
  // Pairs compare by their first member, here the old recency. Values 7, 90 and 12 become 1, 3 and
  // 2, and the sequence resumes from 3.
  std::sort(stamped.begin(), stamped.end());
  uint32_t access = 0;
  for (const auto& [old, position] : stamped) entries_[position].lastAccess = ++access;
  accessSequence_ = access;
}

void ResolutionDisplayMemo::setAccessLimit(uint32_t limit) {
  // With a capacity of 4 and a limit of 5, four entries renumber to 1 through 4 and the next
  // access takes 5. A limit no greater than the capacity could leave the sequence at the limit
  // right after renumbering.
  assert(limit > capacity_ && "room in the sequence for every entry's recency and more");
  const std::lock_guard lock(mutex_);
  accessLimit_ = limit;
  if (accessSequence_ >= accessLimit_) renumberAccessesLocked();
}

void ResolutionDisplayMemo::clearEntries() {
  const std::lock_guard lock(mutex_);
  clearStorageLocked();
  entryBytes_ = 0;
}

std::size_t ResolutionDisplayMemo::entryRoom() const {
  const std::lock_guard lock(mutex_);
  // Counted in whole blocks: 1,025 entries stored into an empty memo occupy two blocks, which
  // gives 2,048.
  return entries_.room();
}

ResolutionDisplayMemo::Statistics ResolutionDisplayMemo::statistics() const {
  const std::lock_guard lock(mutex_);
  // Read under one lock, so the figures belong to the same moment. Large programs and their
  // subsets are not part of the applied program count.
  return {.entryCount = entries_.size(),
          .hits = hits_,
          .misses = misses_,
          .configCount = configTokens_.size(),
          .appliedProgramCount = appliedProgramCount_};
}

}  // namespace kestrow::resolution
