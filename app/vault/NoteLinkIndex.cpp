/*
 * Resolves the written target of a note link to a vault path and records which notes link to
 * which. The title and path maps are rebuilt lazily, when resolve finds that the vault store's
 * names generation has moved on, and a rebuild also prunes the links of notes that are gone.
 * Titles and paths are brought to NFC before they serve as keys, so differently composed spellings
 * of one name meet.
 */
#include "app/vault/NoteLinkIndex.h"

#include <algorithm>
#include <utility>

#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::vault {

using Resolution = formatting::NoteLinkResolution;

NoteLinkIndex::NoteLinkIndex(VaultStore& vaultStore) : vaultStore_(vaultStore) {}

int64_t NoteLinkIndex::generation() const { return vaultStore_.namesGeneration().get(); }

void NoteLinkIndex::rebuildIfNeeded() {
  const int64_t current = vaultStore_.namesGeneration().get();
  // The maps are reused while the generation stands still, so a change to the notes shows here
  // only once it has raised that number.
  if (current == builtGeneration_) return;
  std::unordered_map<kf::Text, std::vector<kf::SharedText>> titles;
  std::unordered_map<kf::Text, kf::SharedText> paths;
  const std::vector<NoteRef>& notes = vaultStore_.notes().get();
  paths.reserve(notes.size());
  titles.reserve(notes.size());
  for (const NoteRef& note : notes) {
    kf::Text path = kf::nfc(note.vaultPath);
    const kf::SharedText shared(path);
    // Notes "a/Plan" and "b/Plan", both titled "Plan", share one entry with two paths, which
    // resolve reports as ambiguous.
    titles[kf::nfc(note.title)].push_back(shared);
    paths.try_emplace(std::move(path), shared);
  }
  titleToPaths_ = std::move(titles);
  knownPaths_ = std::move(paths);
  builtGeneration_ = current;
  // Must follow the swap above, because pruning judges the links by the new paths.
  pruneLinks(knownPaths_);
}

void NoteLinkIndex::removeBacklink(const kf::Text& target, const kf::Text& source) {
  const auto found = backlinks_.find(target);
  if (found == backlinks_.end()) return;
  found->second.erase(source);
  // Dropping the emptied set means that a key in `backlinks_` has at least one source.
  if (found->second.empty()) backlinks_.erase(found);
}

void NoteLinkIndex::pruneLinks(const std::unordered_map<kf::Text, kf::SharedText>& known) {
  for (auto source = outgoing_.begin(); source != outgoing_.end();) {
    if (known.contains(source->first)) {
      ++source;
      continue;
    }
    // The target list tells which backlinks to undo, so it is used before the entry holding it is
    // erased.
    for (const kf::Text& target : source->second) removeBacklink(target, source->first);
    source = outgoing_.erase(source);
  }
  std::erase_if(backlinks_, [&](const auto& entry) { return !known.contains(entry.first); });
}

Resolution NoteLinkIndex::resolve(kf::TextView target) {
  kf::assertMain();
  rebuildIfNeeded();
  const kf::TextView trimmed = kf::trimmedView(target);
  if (trimmed.empty()) return {Resolution::Missing{}};
  // A slash selects the look-up by path; without one only titles are searched, so "Plan" can find
  // "Work/Plan" by its title.
  if (trimmed.find(u'/') != kf::TextView::npos) {
    const auto known = knownPaths_.find(
        pathOfTarget(target, [this](const kf::Text& path) { return knownPaths_.contains(path); }));
    if (known == knownPaths_.end()) return {Resolution::Missing{}};
    return {Resolution::Resolved{.vaultPath = known->second}};
  }
  const kf::Text key = kf::nfc(trimmed);
  const auto found = titleToPaths_.find(key);
  if (found == titleToPaths_.end() || found->second.empty()) return {Resolution::Missing{}};
  if (found->second.size() == 1) return {Resolution::Resolved{.vaultPath = found->second.front()}};
  std::vector<kf::Text> paths(found->second.begin(), found->second.end());
  // Sorting makes the answer independent of the order in which the store lists its notes.
  std::sort(paths.begin(), paths.end(),
            [](const kf::Text& a, const kf::Text& b) { return kf::textLess(a, b); });
  return {Resolution::Ambiguous{.vaultPaths = std::move(paths)}};
}

// The result may name no known note: without a match, or with an empty `isKnownPath`, it is just
// the trimmed text in NFC, and the caller has to look it up.
kf::Text NoteLinkIndex::pathOfTarget(kf::TextView written,
                                     const std::function<bool(const kf::Text&)>& isKnownPath) {
  const kf::TextView trimmed = kf::trimmedView(written);
  // A folder may start with a space (" Work/Plan"): the path as written names that note when
  // there is one, and only then, so "[[ Plan/x ]]" still reaches "Plan/x".
  if (trimmed.size() != written.size()) {
    kf::Text exact = kf::nfc(written);
    if (isKnownPath && isKnownPath(exact)) return exact;
  }
  return kf::nfc(trimmed);
}

void NoteLinkIndex::recordOutgoing(kf::TextView sourcePath, const PathSet& targets) {
  kf::assertMain();
  const kf::Text source = kf::nfc(sourcePath);
  PathSet added;
  for (const kf::Text& target : targets) added.insert(kf::nfc(target));
  const auto stored = outgoing_.find(source);
  const PathSet empty;
  const PathSet& before = stored != outgoing_.end() ? stored->second : empty;
  if (before == added) return;
  // Only the difference touches the backlinks: going from {A, B} to {B, C} removes the source from
  // A, adds it to C and leaves B alone.
  for (const kf::Text& target : before) {
    if (!added.contains(target)) removeBacklink(target, source);
  }
  for (const kf::Text& target : added) {
    if (!before.contains(target)) backlinks_[target].insert(source);
  }
  if (added.empty()) {
    outgoing_.erase(source);
  } else {
    // Comes last because `before` may refer to the stored set that this replaces.
    outgoing_.insert_or_assign(source, std::move(added));
  }
}

}  // namespace kestrow::vault
