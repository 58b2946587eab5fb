/*
 * Mirrors the vault store's notes into a sorted list and serves the texts and metadata read from
 * their files. Attaching a vault resets the state and runs the first sync, which copies the notes,
 * marks the texts stale and connects to the store; later store changes arm a timer that syncs
 * again. Metadata requests load texts on demand, and a load reads only files without a matching
 * cache entry. Entries are keyed by vault path and matched by the note's date, so a changed note
 * must carry a new date to be read again.
 */
#include "app/notelist/NoteListViewModel.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "app/shell/AppSettings.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/vault/VaultManager.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace kestrow::notelist {

namespace {

// lowest(), because min() of a double is the smallest positive value and not the most negative
// one.
constexpr kf::Date distantPast{.secondsSinceReference = std::numeric_limits<double>::lowest()};

}  // namespace

NoteListViewModel::NoteListViewModel(const kf::Clock& clock, kf::Defaults* settings,
                                     std::optional<kf::Calendar> calendar)
    : clock_(&clock),
      settings_(settings),
      calendar_(std::move(calendar)),
      dayBoundaries_{distantPast, distantPast, distantPast} {}

// The connected slot captures a bare `this`, so a store that outlives the model must not be able
// to call it any more.
NoteListViewModel::~NoteListViewModel() { storeConnection_.disconnect(); }

kf::Defaults& NoteListViewModel::settings() const {
  return settings_ != nullptr ? *settings_ : kf::Defaults::standard();
}

markup::PrefixMapping NoteListViewModel::prefixMapping() const {
  return markup::storedPrefixMapping(settings());
}

void NoteListViewModel::setSelectedVaultPath(std::optional<kf::Text> vaultPath) {
  kf::assertMain();
  selectedVaultPath_.set(std::move(vaultPath));
}

void NoteListViewModel::reloadPins() {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  pinStoreState_ = deps->vaultManager->pinStore().load();
  resortNotesForPins();
  // Raised last, so whoever follows the nonce finds the new pins and the re-sorted list already in
  // place.
  pinChangeNonce.set(pinChangeNonce.get() + 1);
}

void NoteListViewModel::selectFirstNoteOrCreate() {
  kf::assertMain();
  if (!hasVault()) return;
  resyncAfterOwnChange();
  if (const auto& listed = notes(); !listed.empty()) {
    setSelectedVaultPath(listed.front().vaultPath);
    return;
  }
  createNote(std::nullopt);
}

void NoteListViewModel::attachDependencies(std::optional<shell::Dependencies> deps) {
  kf::assertMain();
  // syncNotesFromStore connects only when no connection exists. Without this disconnect the list
  // would go on following the previous store.
  storeConnection_.disconnect();
  pendingSync_.cancel();
  // Loaded before the sync below, which sorts by these pins, and before `deps` is moved away.
  pinStoreState_ = deps && deps->vaultManager != nullptr ? deps->vaultManager->pinStore().load()
                                                         : vault::PinState::empty();
  // Another vault's texts and metadata must not answer for notes of this one.
  cachedRawTexts_.clear();
  cachedMetadata_.clear();
  snippetLines_.clear();
  rawTextsCurrent_ = false;
  deps_.set(std::move(deps));
  loadSmartFolders();
  syncNotesFromStore();
}

void NoteListViewModel::syncNotesFromStore() {
  const auto& deps = deps_.get();
  if (!deps || deps->vaultStore == nullptr) {
    notes_.set({});
    return;
  }
  std::vector<editor::Note> entries;
  const auto& refs = deps->vaultStore->notes().get();
  entries.reserve(refs.size());
  for (const auto& ref : refs) entries.push_back(editor::Note::of(ref));
  // The caches are stale now; their entries of unchanged notes are kept by date. They are marked
  // so before the notes change: whoever follows the change (the browser's search) reads them
  // for the new notes, a renamed one under its new path included.
  rawTextsCurrent_ = false;
  notes_.set(sortedForList(std::move(entries)));
  // The connection outlives each sync, so a repeated sync must not connect again: every extra slot
  // would run on each later change.
  if (!storeConnection_.connected()) {
    storeConnection_ = deps->vaultStore->notes().changed().connect([this] {
      // Several changes within one turn lead to one re-sync on a later turn; the timer dies
      // with the model, so a released model does no work.
      if (pendingSync_.isPending()) return;
      pendingSync_ = kf::MainTimer(kf::mainLoopNow(), [this] { syncNotesFromStore(); });
    });
  }
}

// The sync below already takes in whatever the waiting timer was armed for, so that timer is
// dropped rather than left to repeat the work.
void NoteListViewModel::resyncAfterOwnChange() {
  pendingSync_.cancel();
  syncNotesFromStore();
}

// Only whether a note is pinned counts here, not its place among the pins; pinnedNotesInOrder
// applies that.
std::vector<editor::Note> NoteListViewModel::sortedForList(std::vector<editor::Note> notes) const {
  const auto& entries = pinStoreState_.entries;
  std::stable_sort(notes.begin(), notes.end(), [&](const editor::Note& a, const editor::Note& b) {
    const bool aPinned = vault::PinState::isPinned(a.vaultPath, entries);
    const bool bPinned = vault::PinState::isPinned(b.vaultPath, entries);
    if (aPinned != bPinned) return aPinned;
    return a.updatedAt > b.updatedAt;
  });
  return notes;
}

// ---- Caches.

void NoteListViewModel::loadRawTextsIfNeeded() {
  const auto& deps = deps_.get();
  if (rawTextsCurrent_ || !deps || deps->vaultManager == nullptr) return;
  // Set before the reading starts and left set when files fail, so an unreadable file is not tried
  // again at every metadata request but only after the flag is next cleared.
  rawTextsCurrent_ = true;
  std::unordered_map<kf::Text, Dated<std::unique_ptr<search::SearchableText>>> texts;
  texts.reserve(notes_.get().size());
  for (const auto& note : notes_.get()) {
    // Dates are compared for equality, so a note set back to an earlier date is read again too. A
    // kept entry moves over as a whole node, with its searchable text staying at the same address;
    // whatever remains in the old map, such as texts of deleted notes, goes when the map is
    // replaced.
    if (auto kept = cachedRawTexts_.find(note.vaultPath);
        kept != cachedRawTexts_.end() && kept->second.updatedAt == note.updatedAt) {
      texts.insert(cachedRawTexts_.extract(kept));
      continue;
    }
    const vault::SplitPath split = vault::splitRelativePath(note.vaultPath);
    // Counted before the attempt, so failed reads are included.
    ++rawTextReads_;
    auto text =
        kf::CoordinatedFileIO::readString(deps->vaultManager->fileURL(split.name, split.folder));
    if (!text) continue;
    texts.emplace(note.vaultPath,
                  Dated<std::unique_ptr<search::SearchableText>>{
                      note.updatedAt, std::make_unique<search::SearchableText>(std::move(*text))});
  }
  cachedRawTexts_ = std::move(texts);
  // Snippets are found in these texts: a new generation of them starts without any.
  snippetLines_.clear();
}

const kf::Text* NoteListViewModel::cachedRawText(const kf::Text& vaultPath) const {
  const search::SearchableText* searchable = searchableText(vaultPath);
  return searchable == nullptr ? nullptr : &searchable->text();
}

// The cache owns the result: the pointer is valid until a later load drops or replaces the entry
// or another attach clears the map. Null means the text was not loaded or could not be read.
search::SearchableText* NoteListViewModel::searchableText(const kf::Text& vaultPath) const {
  const auto found = cachedRawTexts_.find(vaultPath);
  return found == cachedRawTexts_.end() ? nullptr : found->second.value.get();
}

NoteListViewModel::MetadataReading NoteListViewModel::metadataReading() const {
  if (shell::loadDisabledPrefixes(settings()).contains(markup::ItemType::metadata)) {
    return {.disabled = true, .prefix = std::nullopt};
  }
  // Metadata lines need a prefix of exactly one character.
  kf::Text prefix = prefixMapping().prefixForType(markup::ItemType::metadata);
  // One character means one grapheme, which may take several UTF-16 units. An emoji of two units
  // has its first boundary at 2, equal to the size, and is accepted; "::" has it at 1 and is
  // refused.
  if (prefix.empty() ||
      kf::nextGraphemeBoundary(prefix, 0) != static_cast<int64_t>(prefix.size())) {
    return {.disabled = false, .prefix = std::nullopt};
  }
  return {.disabled = false, .prefix = std::move(prefix)};
}

markup::MetadataValues NoteListViewModel::metadataForNote(const editor::Note& note) {
  return metadataFor(note, metadataReading());
}

markup::MetadataValues NoteListViewModel::metadataFor(const editor::Note& note,
                                                      const MetadataReading& reading) {
  if (reading.disabled) return {};
  // Cached values were parsed with the former prefix, so a change of prefix empties the whole
  // cache, not just this note's entry.
  if (reading.prefix != cachedMetadataPrefix_) {
    cachedMetadata_.clear();
    cachedMetadataPrefix_ = reading.prefix;
  }
  // Checked before the texts are loaded, so a hit never touches a file, even while the texts are
  // marked stale.
  if (const auto cached = cachedMetadata_.find(note.vaultPath);
      cached != cachedMetadata_.end() && cached->second.updatedAt == note.updatedAt) {
    return cached->second.value;
  }
  loadRawTextsIfNeeded();
  const kf::Text* text = cachedRawText(note.vaultPath);
  // This empty result is not cached, so a note whose text becomes readable later gets its metadata
  // then.
  if (text == nullptr || !reading.prefix) return {};
  markup::MetadataValues values = parseMetadataLines(*text, *reading.prefix);
  cachedMetadata_.insert_or_assign(note.vaultPath,
                                   Dated<markup::MetadataValues>{note.updatedAt, values});
  return values;
}

markup::MetadataValues NoteListViewModel::parseMetadataLines(kf::TextView text,
                                                             kf::TextView prefixCharacter) {
  std::vector<kf::Text> lines;
  const size_t prefixLength = prefixCharacter.size();
  size_t start = 0;
  // `<=` lets a start at the very end yield one last empty line, and the step past it ends the
  // loop. For "@ a\nb" with prefix "@", start goes 0, 4, 6: the first line gives "a", the second
  // nothing, and 6 exceeds the size of 5.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) end = text.size();
    const kf::TextView line = text.substr(start, end - start);
    // The prefix character, then a space, and the value after them; no indentation.
    if (prefixLength > 0 && line.size() > prefixLength && line.starts_with(prefixCharacter) &&
        line[prefixLength] == u' ') {
      // The value may be empty: the prefix and a space alone pass the length test and add an empty
      // line.
      lines.emplace_back(line.substr(prefixLength + 1));
    }
    start = end + 1;
  }
  return markup::MetadataValues::parseLines(lines);
}

// ---- Renames and titles.

void NoteListViewModel::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  kf::assertMain();
  // Changes the list's copy only; nothing is written or re-sorted here. Cached texts and metadata
  // stay under the old path, so the note is read anew under its new one.
  pinStoreState_ = vault::PinState::migrate(oldPath, newPath, clock_->now(), pinStoreState_);
  if (const auto selected = selectedVaultPath_.get();
      selected && kf::textEqual(*selected, oldPath)) {
    setSelectedVaultPath(newPath);
  }
}

kf::Text NoteListViewModel::uniqueTitle(const kf::Text& base,
                                        const std::vector<kf::Text>& takenTitles) {
  // With "Plan" and "Plan (2)" taken, "Plan" becomes "Plan (3)". A number already in `base` is not
  // counted up: a taken "Plan (2)" alone becomes "Plan (2) (2)". The loop ends because the taken
  // titles are finite.
  const std::unordered_set<kf::Text> taken(takenTitles.begin(), takenTitles.end());
  if (!taken.contains(base)) return base;
  for (int64_t number = 2;; ++number) {
    kf::Text candidate = base + u" (" + kf::toUtf16(std::to_string(number)) + u")";
    if (!taken.contains(candidate)) return candidate;
  }
}

std::vector<kf::Text> NoteListViewModel::displayedVaultPaths() {
  std::vector<kf::Text> paths;
  // The list is built anew at every call. The grouping branch also adds to listPasses_ and may
  // load note texts, so the call is no plain getter.
  if (isSearching.get()) {
    for (const auto& note : filteredNotes()) paths.push_back(note.vaultPath);
    return paths;
  }
  for (const auto& group : groupNotesIntoSections()) {
    for (const auto& note : group.notes) paths.push_back(note.vaultPath);
  }
  return paths;
}

}  // namespace kestrow::notelist
