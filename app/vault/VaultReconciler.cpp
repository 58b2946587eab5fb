#include "app/vault/VaultReconciler.h"

#include <unordered_set>
#include <utility>

#include "app/vault/NoteFileDates.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Sha256.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {

namespace {

constexpr size_t hashedPrefix = 4096;
// A file rewritten within this many seconds of its stored date is the echo of our own save.
constexpr double echoWindowSeconds = 2.0;

std::string prefixDigest(std::string_view bytes) {
  return kf::sha256(bytes.substr(0, std::min(bytes.size(), hashedPrefix)));
}

}  // namespace

VaultReconciler::VaultReconciler(const VaultManager& vaultManager, VaultStore& vaultStore,
                                 ParsedNoteEviction* cache, VaultReconcilerHooks hooks)
    : vaultManager_(vaultManager),
      vaultStore_(vaultStore),
      cache_(cache),
      hooks_(std::move(hooks)) {}

std::optional<kf::Text> VaultReconciler::storedKey(const kf::Text& nfcPath) const {
  const auto& byPath = vaultStore_.byPath();
  if (byPath.contains(nfcPath)) return nfcPath;
  if (passKeys_ != nullptr) {
    auto found = passKeys_->find(nfcPath);
    if (found != passKeys_->end() && byPath.contains(found->second)) return found->second;
    return std::nullopt;
  }
  // Keys are NFC unless a caller stored another form; only those can match here.
  for (const auto& [key, ref] : byPath) {
    if (!kf::isNfc(key) && kf::nfc(key) == nfcPath) return key;
  }
  return std::nullopt;
}

kf::Expected<std::vector<VaultReconciler::Outcome>, kf::FsError> VaultReconciler::resolve(
    const kf::Text& title, const std::optional<kf::Text>& relativePath,
    const std::filesystem::path& url, ChangeEvidence evidence) {
  auto content = readNoteFile(url);
  if (!content) return kf::unexpected(std::move(content.error()));
  const std::string& bytes = content->bytes;
  if (!kf::isValidUtf8(bytes)) {
    return kf::unexpected(kf::FsError{.domain = kf::FsErrorDomain::file,
                                      .code = kf::FsError::fileReadInapplicableStringEncoding,
                                      .message = "not UTF-8: " + url.string()});
  }
  const NoteFileDates& dates = content->dates;
  const kf::Date modified = dates.modified.value_or(kf::Date::now());
  const kf::Date created = dates.created.value_or(modified);
  const std::optional<kf::Text> folder = VaultManager::normalizedFolder(relativePath);
  // Listed titles are NFC already: no copy then.
  std::optional<kf::Text> composedTitle;
  if (!kf::isNfc(title)) composedTitle = kf::nfc(title);
  const kf::Text& nfcTitle = composedTitle ? *composedTitle : title;
  const kf::Text vaultPath = joinRelativePath(folder, nfcTitle);

  const std::optional<kf::Text> key = storedKey(vaultPath);
  // Digested only when needed: an unchanged note's date settles the question first.
  std::optional<std::string> digest;
  const auto hash = [&]() -> const std::string& {
    if (!digest) digest = prefixDigest(bytes);
    return *digest;
  };
  std::vector<Outcome> outcomes;
  const NoteRef* existing = nullptr;
  if (!key) {
    outcomes.push_back({.kind = OutcomeKind::added, .vaultPath = vaultPath});
  } else {
    existing = &vaultStore_.byPath().at(*key);
    const bool contentChanged = [&] {
      switch (evidence) {
        case ChangeEvidence::established:
          return true;
        case ChangeEvidence::datesMoved:
          // Without a stored digest the watcher's word stands: its first bytes are as before.
          return existing->contentHash4kb && *existing->contentHash4kb != hash();
        case ChangeEvidence::inferred:
          break;
      }
      return modified.secondsSince(existing->updatedAt) > echoWindowSeconds &&
             existing->contentHash4kb != hash();
    }();
    if (contentChanged) outcomes.push_back({.kind = OutcomeKind::updated, .vaultPath = vaultPath});
    if (!kf::textEqual(existing->title, nfcTitle)) {
      outcomes.push_back({.kind = OutcomeKind::titleAdjusted, .vaultPath = vaultPath});
    }
    const bool sameFolder = existing->relativePath.has_value() == folder.has_value() &&
                            (!folder || kf::textEqual(*existing->relativePath, *folder));
    if (!sameFolder) {
      outcomes.push_back({.kind = OutcomeKind::relocated, .vaultPath = vaultPath});
    }
    if (outcomes.empty()) {
      if (evidence == ChangeEvidence::datesMoved && cache_ != nullptr) cache_->dropEntry(*key);
      return std::vector<Outcome>{{.kind = OutcomeKind::unchanged, .vaultPath = vaultPath}};
    }
  }

  // Taken before the store changes: `existing` points into it.
  const kf::Date createdAt = existing ? existing->createdAt : created;
  NoteMetadataStore& metadata = vaultStore_.metadataStore();
  if (key && *key != vaultPath) {
    // Stored under another normal form: the note moves to its NFC key with its bookkeeping.
    if (!metadata.entries().contains(vaultPath) && metadata.entries().contains(*key)) {
      metadata.renameEntry(*key, vaultPath);
    }
    vaultStore_.remove(*key);
    if (cache_ != nullptr) cache_->dropEntry(*key);
  }
  const NoteMetadataStore::Entry entry = metadata.upsert(vaultPath, createdAt);
  if (entry.contentHash4kb != hash()) metadata.updateContentHash(hash(), vaultPath, createdAt);
  vaultStore_.upsert(NoteRef{.vaultPath = vaultPath,
                             .title = nfcTitle,
                             .relativePath = folder,
                             .createdAt = createdAt,
                             .updatedAt = modified,
                             .firstSeenAt = entry.firstSeenAt,
                             .contentHash4kb = hash()});
  if (cache_ != nullptr) cache_->dropEntry(vaultPath);
  return outcomes;
}

kf::Expected<VaultReconciler::Counts, kf::FsError> VaultReconciler::reconcile() {
  auto listed = vaultManager_.listNoteFiles();
  if (!listed) return kf::unexpected(listed.error());
  const std::vector<NoteFile> files = std::move(*listed);

  // NFC path -> stored key, for every note stored when the pass starts.
  std::unordered_map<kf::Text, kf::Text> known;
  std::unordered_map<kf::Text, kf::Text> otherForms;
  known.reserve(vaultStore_.byPath().size());
  for (const auto& [key, ref] : vaultStore_.byPath()) {
    if (kf::isNfc(key)) {
      known.emplace(key, key);
    } else {
      known.emplace(kf::nfc(key), key);
      otherForms.emplace(kf::nfc(key), key);
    }
  }
  passKeys_ = &otherForms;
  // One rebuild of the note list for the whole pass: a first bind adds every note.
  const VaultStore::Batch batch(vaultStore_);

  std::unordered_set<kf::Text> seen;
  seen.reserve(files.size());
  Counts counts;
  for (const NoteFile& file : files) {
    auto outcomes = resolve(file.title, file.relativePath, file.url);
    if (!outcomes) {
      const kf::FsError& error = outcomes.error();
      logger_.error("Failed to resolve vault file '{}': {}", file.title, error.message);
      if (hooks_.captureError) hooks_.captureError(error, {{"site", "VaultReconciler.resolve"}});
      // A file that vanished since the listing is gone; one that is there but unreadable
      // keeps its note: removing it would hide a file the user still has.
      if (!error.isNotFound()) {
        seen.insert(joinRelativePath(VaultManager::normalizedFolder(file.relativePath),
                                     kf::nfc(file.title)));
      }
      continue;
    }
    for (const Outcome& outcome : *outcomes) {
      seen.insert(outcome.vaultPath);
      switch (outcome.kind) {
        case OutcomeKind::added:
          ++counts.added;
          break;
        case OutcomeKind::updated:
          ++counts.updated;
          break;
        case OutcomeKind::relocated:
          ++counts.relocated;
          break;
        case OutcomeKind::titleAdjusted:
        case OutcomeKind::unchanged:
          break;
      }
    }
  }
  passKeys_ = nullptr;

  for (const auto& [path, key] : known) {
    if (seen.contains(path)) continue;
    vaultStore_.remove(key);
    if (cache_ != nullptr) cache_->dropEntry(key);
    if (hooks_.deindex) hooks_.deindex("note:" + kf::toUtf8(key));
    ++counts.removed;
  }
  return counts;
}

}  // namespace kestrow::vault
