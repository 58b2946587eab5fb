/*
 * Keeps the alias lists of a vault's notes in step with the store while reading as few files as
 * possible. A rebuild sorts the notes into unchanged, available from the parsed-note cache, and
 * still to be read; the last group goes to a background task whose entries come back through
 * `applyLoadedEntries`. Watermarks record the note date an alias list was taken from, and the
 * epoch tells a load for the present vault from one for an earlier binding. Waiting completions
 * survive a load that is replaced by a newer one and run when that one hands back.
 */
#include "app/switcher/NoteAliasIndex.h"

#include <thread>
#include <utility>

#include "app/switcher/NoteMRUStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::switcher {

namespace {

// A long load lets other work onto its worker this often.
constexpr size_t loadYieldInterval = 32;

}  // namespace

// No manager gives an empty token, so two bindings without a manager count as the same vault.
kf::Text vaultTokenOf(const vault::VaultManager* vaultManager) {
  if (!vaultManager) return {};
  return kf::toUtf16(NoteMRUStore::resolvedVaultFolder(vaultManager->vaultURL()).string());
}

std::shared_ptr<NoteAliasIndex> NoteAliasIndex::create(
    vault::VaultStore& vaultStore, std::shared_ptr<vault::VaultManager> vaultManager,
    std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
    std::optional<kf::Text> metadataPrefix) {
  // The constructor is private, which `std::make_shared` could not reach. Shared ownership is
  // required, since `startLoad` calls `weak_from_this`.
  return std::shared_ptr<NoteAliasIndex>(new NoteAliasIndex(
      vaultStore, std::move(vaultManager), std::move(parsedNoteCache), std::move(metadataPrefix)));
}

NoteAliasIndex::NoteAliasIndex(vault::VaultStore& vaultStore,
                               std::shared_ptr<vault::VaultManager> vaultManager,
                               std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                               std::optional<kf::Text> metadataPrefix)
    : vaultStore_(vaultStore),
      vaultManager_(std::move(vaultManager)),
      parsedNoteCache_(std::move(parsedNoteCache)),
      metadataPrefix_(std::move(metadataPrefix)),
      vaultToken_(vaultTokenOf(vaultManager_.get())) {}

NoteAliasIndex::~NoteAliasIndex() { buildTask_.cancel(); }

void NoteAliasIndex::rebind(std::shared_ptr<vault::VaultManager> vaultManager,
                            std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                            std::optional<kf::Text> metadataPrefix) {
  kf::assertMain();
  // Both the token and the comparison must be taken before the moves below replace the old values.
  kf::Text token = vaultTokenOf(vaultManager.get());
  const bool changed = token != vaultToken_ || metadataPrefix != metadataPrefix_;
  vaultManager_ = std::move(vaultManager);
  parsedNoteCache_ = std::move(parsedNoteCache);
  metadataPrefix_ = std::move(metadataPrefix);
  vaultToken_ = std::move(token);
  // With the same vault and prefix the new manager and cache are still adopted, but the aliases
  // and a running load are kept.
  if (!changed) return;
  ++epoch_;
  buildTask_.cancel();
  buildTask_ = {};
  aliasesByID_.clear();
  watermarks_.clear();
  // Without this, a store whose generation equals the last one built would be taken for up to date
  // and the emptied index would stay empty.
  builtGeneration_ = -1;
  flushPendingCompletions();
}

void NoteAliasIndex::rebuild(std::function<void()> completion) {
  kf::assertMain();
  const int64_t generation = vaultStore_.generation().get();
  if (generation == builtGeneration_) {
    // The generation is recorded when a build starts, not when it ends, so a repeated call during
    // the load joins it instead of starting another. With no load running, the completion is
    // dropped.
    if (buildTask_ && completion) pendingCompletions_.push_back(std::move(completion));
    return;
  }
  builtGeneration_ = generation;
  // Fresh maps are filled rather than the old ones edited, so notes that left the store drop out
  // by themselves.
  std::unordered_map<kf::Text, std::vector<kf::Text>> aliases;
  std::unordered_map<kf::Text, kf::Date> watermarks;
  std::vector<vault::NoteRef> toLoad;
  for (const vault::NoteRef& ref : vaultStore_.notes().get()) {
    const kf::Text& path = ref.vaultPath;
    if (const auto mark = watermarks_.find(path);
        mark != watermarks_.end() && mark->second == ref.updatedAt) {
      // A watermark without an alias entry means the note was read and has none; it is carried
      // over so that the note is not read again.
      watermarks.emplace(path, mark->second);
      if (const auto known = aliasesByID_.find(path); known != aliasesByID_.end()) {
        aliases.emplace(path, known->second);
      }
      continue;
    }
    if (const auto parsed = parsedNoteCache_ ? parsedNoteCache_->freshNote(path) : nullptr) {
      // Set even when no aliases are found, for the same reason.
      watermarks.insert_or_assign(path, ref.updatedAt);
      if (metadataPrefix_) {
        if (auto list = parseAliases(parsed->rawText, *metadataPrefix_); !list.empty()) {
          aliases.insert_or_assign(path, std::move(list));
        }
      }
      continue;
    }
    toLoad.push_back(ref);
  }
  // Notes in `toLoad` have neither aliases nor a watermark from here on. If their load is
  // cancelled, the next rebuild for a new generation therefore picks them up again.
  aliasesByID_ = std::move(aliases);
  watermarks_ = std::move(watermarks);
  buildTask_.cancel();
  if (!metadataPrefix_ || toLoad.empty()) {
    buildTask_ = {};
    // Runs completions left from the load just cancelled; the one passed to this call is not among
    // them.
    flushPendingCompletions();
    return;
  }
  if (completion) pendingCompletions_.push_back(std::move(completion));
  startLoad(std::move(toLoad));
}

// Needs `metadataPrefix_` to be set, which `rebuild` checks. The task holds its own copies of the
// prefix, the epoch and the manager pointer, so a rebind cannot change them midway.
void NoteAliasIndex::startLoad(std::vector<vault::NoteRef> notes) {
  std::weak_ptr<NoteAliasIndex> weak = weak_from_this();
  buildTask_ = kf::spawnMain([weak, notes = std::move(notes), manager = vaultManager_,
                              prefix = *metadataPrefix_, epoch = epoch_]() -> kf::Task<void> {
    auto entries = co_await kf::onBackground(
        kf::TaskPriority::utility, [&notes, &manager, &prefix](const kf::CancellationToken& stop) {
          return loadEntries(notes, *manager, prefix, stop);
        });
    // A cancelled load must stop here: applying it would reset `buildTask_`, which may already
    // hold its successor, and run completions that wait for that one.
    if (kf::isCurrentTaskCancelled()) co_return;
    if (const auto index = weak.lock()) index->applyLoadedEntries(entries, epoch);
  });
}

void NoteAliasIndex::flushPendingCompletions() {
  // Taken out first, because a completion may call `rebuild` and add to the list while this loop
  // runs.
  std::vector<std::function<void()>> completions = std::move(pendingCompletions_);
  pendingCompletions_.clear();
  for (const auto& completion : completions) completion();
}

void NoteAliasIndex::applyLoadedEntries(const std::vector<LoadedEntry>& entries, int64_t epoch) {
  kf::assertMain();
  buildTask_ = {};
  if (epoch == epoch_) {
    const auto& byPath = vaultStore_.byPath();
    for (const LoadedEntry& entry : entries) {
      const auto ref = byPath.find(kf::nfc(entry.vaultPath));
      // A note removed or changed since the load began is skipped and gets no watermark, so its
      // outdated aliases are not recorded as current.
      if (ref == byPath.end() || !(ref->second.updatedAt == entry.updatedAt)) continue;
      watermarks_.insert_or_assign(entry.vaultPath, entry.updatedAt);
      if (entry.aliases.empty()) {
        aliasesByID_.erase(entry.vaultPath);
      } else {
        aliasesByID_.insert_or_assign(entry.vaultPath, entry.aliases);
      }
    }
  }
  // Runs even when the epoch differs and the entries were dropped.
  flushPendingCompletions();
}

std::vector<NoteAliasIndex::LoadedEntry> NoteAliasIndex::loadEntries(
    const std::vector<vault::NoteRef>& notes, const vault::VaultManager& vaultManager,
    kf::TextView prefix, const kf::CancellationToken& stop) {
  std::vector<LoadedEntry> entries;
  for (size_t index = 0; index < notes.size(); ++index) {
    if (stop.isCancelled()) break;
    if (index % loadYieldInterval == 0) std::this_thread::yield();
    const vault::NoteRef& note = notes[index];
    const kf::Text path = kf::nfc(note.vaultPath);
    std::optional<kf::Text> folder;
    // Splits at the last slash: "a/b/c" gives folder "a/b" and title "c", while "c" and "/c" both
    // give title "c" without a folder.
    kf::Text title = path;
    if (const size_t slash = path.rfind(u'/'); slash != kf::Text::npos) {
      if (slash > 0) folder = path.substr(0, slash);
      title = path.substr(slash + 1);
    }
    auto text = kf::CoordinatedFileIO::readString(vaultManager.fileURL(title, folder));
    if (!text) continue;
    // Carries the path as the store spells it, not the NFC form used for the file, so that the
    // index keys agree with those of `rebuild`.
    entries.push_back({.vaultPath = note.vaultPath,
                       .updatedAt = note.updatedAt,
                       .aliases = parseAliases(*text, prefix)});
  }
  return entries;
}

std::vector<kf::Text> NoteAliasIndex::parseAliases(kf::TextView text, kf::TextView prefix) {
  std::vector<kf::Text> contents;
  size_t start = 0;
  // `<=` lets a last line without a line break, or an empty text, still pass through once.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) end = text.size();
    const kf::TextView line = text.substr(start, end - start);
    // With prefix "%", the line "% x" yields "x", "% " yields an empty content, and "%" or "%%"
    // yields nothing. An empty prefix matches no line.
    if (!prefix.empty() && line.size() > prefix.size() && line.substr(0, prefix.size()) == prefix &&
        line[prefix.size()] == u' ') {
      contents.emplace_back(line.substr(prefix.size() + 1));
    }
    start = end + 1;
  }
  if (contents.empty()) return {};
  return markup::MetadataValues::parseLines(contents).aliases();
}

}  // namespace kestrow::switcher
