/*
 * Keeps the notes in two forms that must agree: an index by path and a newest-first list. Loading
 * rebuilds both from the files. A single edit changes the index first and then passes the
 * displaced and the new refs to applyMutation, which finds the old ones in the list by the date
 * they were stored with. While a Batch is open these edits collect in pending_, and commitBatch
 * merges them into the list in one pass. The list is set before the generation counters rise, so
 * code reacting to a counter reads the new list.
 */
#include "app/vault/VaultStore.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/vault/NoteFileDates.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {

namespace {

// The stored position of `ref`: searched among the refs of its date only.
std::optional<size_t> storedPosition(const std::vector<NoteRef>& notes, const NoteRef& ref) {
  // Relies on the sort order: the search lands on the first ref of the date and the loop stops at
  // the next date. A ref carrying a date other than the stored one is not found, so callers must
  // pass the old ref, not its successor.
  for (size_t i = datePosition(notes, ref.updatedAt);
       i < notes.size() && notes[i].updatedAt == ref.updatedAt; ++i) {
    if (notes[i].vaultPath == ref.vaultPath) return i;
  }
  return std::nullopt;
}

}  // namespace

// Binary search: everything before `low` is later than `date`, everything from `high` on is not.
// With dates 9, 7, 7, 4 and date 7, `high` falls to 2 and then 1, `low` rises to 1, and the result
// is 1, in front of both refs of that date.
size_t datePosition(const std::vector<NoteRef>& notes, kf::Date date) {
  size_t low = 0;
  size_t high = notes.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (notes[middle].updatedAt > date) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

VaultStore::VaultStore(NoteMetadataStore& metadataStore) : metadataStore_(metadataStore) {}

void VaultStore::raiseGeneration(Names names) {
  // Raised before generation_, so that whoever reacts to generation_ already sees the new names
  // count.
  if (names == Names::mayChange) namesGeneration_.modify([](int64_t& value) { ++value; });
  generation_.modify([](int64_t& value) { ++value; });
}

kf::Expected<int64_t, kf::FsError> VaultStore::load(const VaultManager& manager) {
  auto listed = manager.listNoteFiles();
  if (!listed) return kf::unexpected(listed.error());
  const std::vector<NoteFile> files = std::move(*listed);
  // One instant for the whole load: files without a readable modification date share it and so
  // keep their listed order among themselves.
  const kf::Date now = kf::Date::now();
  std::unordered_map<kf::Text, NoteRef> index;
  index.reserve(files.size());
  std::vector<kf::Text> order;  // first-listed order of the paths, for a stable sort
  order.reserve(files.size());
  for (const NoteFile& file : files) {
    const NoteFileDates dates = readNoteFileDates(file.url);
    const kf::Date updatedAt = dates.modified.value_or(now);
    const kf::Date createdAt = dates.created.value_or(updatedAt);
    kf::Text vaultPath = joinRelativePath(file.relativePath, file.title);
    const NoteMetadataStore::Entry entry = metadataStore_.upsert(vaultPath, createdAt);
    NoteRef ref{.vaultPath = vaultPath,
                .title = file.title,
                .relativePath = file.relativePath,
                .createdAt = createdAt,
                .updatedAt = updatedAt,
                .firstSeenAt = entry.firstSeenAt,
                .contentHash4kb = entry.contentHash4kb};
    // Two files with one vault path (folders differing in outer spaces, names differing in
    // normalisation): the later listed one is kept.
    auto [slot, inserted] = index.insert_or_assign(std::move(vaultPath), std::move(ref));
    // A repeated path replaces the ref but keeps its first place in the order. The key is read
    // back from the map because `vaultPath` has been moved from.
    if (inserted) order.push_back(slot->first);
  }

  std::vector<NoteRef> sorted;
  sorted.reserve(order.size());
  for (const kf::Text& path : order) sorted.push_back(index.at(path));
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const NoteRef& a, const NoteRef& b) { return a.updatedAt > b.updatedAt; });
  // The index goes in before the list is set, so an observer of the list can look up its paths.
  byPath_ = std::move(index);
  notes_.set(std::move(sorted));
  raiseGeneration();

  if (!files.empty()) {
    std::set<kf::Text> loaded;
    for (const auto& [path, ref] : byPath_) loaded.insert(path);
    metadataStore_.pruneOrphans(loaded);
  }
  // Counts files, not notes: two files sharing one vault path count as 2 although the list holds
  // one ref for them.
  return static_cast<int64_t>(files.size());
}

void VaultStore::applyMutation(const std::vector<NoteRef>& remove,
                               const std::optional<NoteRef>& insert) {
  if (batchDepth_ > 0) {
    recordInBatch(remove, insert);
    return;
  }
  // Edited as a copy and set once, so observers never meet a half-edited list.
  std::vector<NoteRef> notes = notes_.get();
  if (remove.size() == 1 && insert) {
    if (const auto i = storedPosition(notes, remove.front())) {
      const kf::Date date = insert->updatedAt;
      // Equal dates count as fitting. In a list dated 9, 7, 4 the middle ref may become 8 and stay
      // where it is; at 10 it would stand after an older ref, so it takes the removal and
      // insertion below.
      const bool fitsAfterPrevious = *i == 0 || !(notes[*i - 1].updatedAt < date);
      const bool fitsBeforeNext = *i + 1 == notes.size() || !(date < notes[*i + 1].updatedAt);
      if (fitsAfterPrevious && fitsBeforeNext) {
        // Must be worked out before the next line overwrites the stored ref.
        const bool sameName =
            notes[*i].vaultPath == insert->vaultPath && notes[*i].title == insert->title;
        notes[*i] = *insert;
        notes_.set(std::move(notes));
        raiseGeneration(sameName ? Names::kept : Names::mayChange);
        return;
      }
    }
  }
  // Stays false unless the single removed ref is found and shares path and title with the new one,
  // so plain insertions, removals and renames count as changes of names.
  bool sameName = false;
  for (const NoteRef& ref : remove) {
    if (const auto i = storedPosition(notes, ref)) {
      sameName = remove.size() == 1 && insert && ref.vaultPath == insert->vaultPath &&
                 ref.title == insert->title;
      // Erasing shifts the later positions, so each ref is searched for anew instead of collecting
      // positions first.
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(*i));
    }
  }
  if (insert) {
    const size_t at = datePosition(notes, insert->updatedAt);
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(at), *insert);
  }
  notes_.set(std::move(notes));
  raiseGeneration(sameName ? Names::kept : Names::mayChange);
}

VaultStore::Batch::Batch(VaultStore& store) : store_(store) { ++store_.batchDepth_; }

VaultStore::Batch::~Batch() {
  // The depth is already 0 when the commit notifies, so a mutation made by an observer is applied
  // directly instead of being recorded.
  if (--store_.batchDepth_ == 0) store_.commitBatch();
}

void VaultStore::recordInBatch(const std::vector<NoteRef>& remove,
                               const std::optional<NoteRef>& insert) {
  PendingBatch& pending = pending_;
  // Set even when the records cancel out: a note added and removed within one batch still raises
  // the generation at the commit.
  pending.changed = true;
  // A ref of the same path and date that replaces one still in the list keeps its place.
  if (remove.size() == 1 && insert && remove.front().vaultPath == insert->vaultPath &&
      remove.front().updatedAt == insert->updatedAt &&
      !pending.insertedAt.contains(insert->vaultPath)) {
    // If an earlier record already drops the stored ref of this path and date, there is nothing
    // left to replace in place, and the ref is recorded as an insertion below.
    const auto removed = pending.removed.find(insert->vaultPath);
    if (removed == pending.removed.end() || !(removed->second == insert->updatedAt)) {
      pending.replaced.insert_or_assign(insert->vaultPath, *insert);
      return;
    }
  }
  // A note stored with date 5 and then saved with 6 and 7 first records removal 5 and slot 0. The
  // second save empties slot 0 and fills slot 1, while the recorded removal stays at 5, the date
  // the list still holds.
  for (const NoteRef& ref : remove) {
    if (const auto at = pending.insertedAt.find(ref.vaultPath);
        at != pending.insertedAt.end() &&
        pending.inserted[at->second]->updatedAt == ref.updatedAt) {
      // Never reached the list: forgetting the insertion is the removal.
      pending.inserted[at->second].reset();
      pending.insertedAt.erase(at);
      continue;
    }
    if (const auto replaced = pending.replaced.find(ref.vaultPath);
        replaced != pending.replaced.end() && replaced->second.updatedAt == ref.updatedAt) {
      pending.replaced.erase(replaced);
    }
    // A dropped replacement had the date of the ref it stood for, so this date still matches the
    // one in the list.
    pending.removed.insert_or_assign(ref.vaultPath, ref.updatedAt);
  }
  if (insert) {
    if (const auto at = pending.insertedAt.find(insert->vaultPath);
        at != pending.insertedAt.end()) {
      // Slots are emptied, not erased, because insertedAt holds positions in this vector.
      pending.inserted[at->second].reset();
    }
    // The size before the append is the position of the new slot, so this line must come before
    // the next.
    pending.insertedAt.insert_or_assign(insert->vaultPath, pending.inserted.size());
    pending.inserted.emplace_back(*insert);
  }
}

void VaultStore::commitBatch() {
  // Taken out and reset before anything notifies, so a batch opened by an observer starts with
  // empty records.
  PendingBatch pending = std::move(pending_);
  pending_ = PendingBatch();
  if (!pending.changed) return;

  // Inserted refs newest first; of one date the later recorded first, as inserting them one
  // by one before the refs of their date would leave them.
  std::vector<size_t> order;
  order.reserve(pending.inserted.size());
  // Walks backwards to put later records first: slots dated 5, 7, 5 give 2, 1, 0 here and 1, 2, 0
  // after the stable sort.
  for (size_t i = pending.inserted.size(); i-- > 0;) {
    if (pending.inserted[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return pending.inserted[a]->updatedAt > pending.inserted[b]->updatedAt;
  });

  const std::vector<NoteRef>& current = notes_.get();
  std::vector<NoteRef> notes;
  notes.reserve(current.size() + order.size());
  size_t next = 0;
  for (const NoteRef& ref : current) {
    // Inserted refs go first on equal dates: 9, 5 with a new 5 becomes 9, new 5, old 5. Refs about
    // to be dropped may take part in the comparison, since they stand in date order too.
    while (next < order.size() && !(pending.inserted[order[next]]->updatedAt < ref.updatedAt)) {
      notes.push_back(std::move(*pending.inserted[order[next++]]));
    }
    if (const auto removed = pending.removed.find(ref.vaultPath);
        removed != pending.removed.end() && removed->second == ref.updatedAt) {
      continue;
    }
    if (const auto replaced = pending.replaced.find(ref.vaultPath);
        replaced != pending.replaced.end() && replaced->second.updatedAt == ref.updatedAt) {
      notes.push_back(std::move(replaced->second));
      continue;
    }
    notes.push_back(ref);
  }
  while (next < order.size()) notes.push_back(std::move(*pending.inserted[order[next++]]));
  notes_.set(std::move(notes));
  // Names are not compared here, so a batch that only refreshed dates raises namesGeneration_ as
  // well.
  raiseGeneration();
}

void VaultStore::upsert(const NoteRef& ref) {
  std::vector<NoteRef> displaced;
  if (auto found = byPath_.find(ref.vaultPath); found != byPath_.end()) {
    // The old ref is saved before being overwritten: its date is what finds it in the list.
    displaced.push_back(std::move(found->second));
    found->second = ref;
  } else {
    byPath_.emplace(ref.vaultPath, ref);
  }
  applyMutation(displaced, ref);
}

void VaultStore::remove(const kf::Text& vaultPath) {
  auto found = byPath_.find(vaultPath);
  if (found == byPath_.end()) return;
  NoteRef ref = std::move(found->second);
  byPath_.erase(found);
  applyMutation({ref}, std::nullopt);
}

void VaultStore::renameNote(const kf::Text& oldPath, const kf::Text& newPath) {
  if (oldPath == newPath) return;
  auto found = byPath_.find(oldPath);
  if (found == byPath_.end()) return;
  NoteRef old = std::move(found->second);
  byPath_.erase(found);

  SplitPath split = splitRelativePath(newPath);
  NoteRef renamed{.vaultPath = newPath,
                  .title = std::move(split.name),
                  .relativePath = std::move(split.folder),
                  .createdAt = old.createdAt,
                  .updatedAt = old.updatedAt,
                  .firstSeenAt = old.firstSeenAt,
                  .contentHash4kb = old.contentHash4kb};
  // With nothing displaced, the unchanged date lets applyMutation rename the ref in place. With a
  // note displaced there are two refs to remove, and the renamed one is inserted before the others
  // of its date.
  std::vector<NoteRef> removed{old};
  if (auto taken = byPath_.find(newPath); taken != byPath_.end()) {
    removed.push_back(std::move(taken->second));
    taken->second = renamed;
  } else {
    byPath_.emplace(newPath, renamed);
  }
  metadataStore_.renameEntry(oldPath, newPath);
  // Set before the list and the counters, so code reacting to those can already read which rename
  // caused them.
  lastRename_.set(RenameEvent{.from = oldPath, .to = newPath});
  applyMutation(removed, renamed);
}

std::optional<NoteRef> VaultStore::refMatchingTitle(kf::TextView title) const {
  const kf::Text wanted = kf::nfc(title);
  // The list is newest first, so the first match is the newest. During a batch this still searches
  // the earlier list.
  for (const NoteRef& ref : notes_.get()) {
    if (kf::nfc(ref.title) == wanted) return ref;
  }
  return std::nullopt;
}

}  // namespace kestrow::vault
