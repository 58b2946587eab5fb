/*
 * Keeps a vault's recent-notes list in memory and mirrors it to a JSON file whose name comes from
 * the vault folder's path. The constructor settles the file path and then loads: the bytes are
 * decoded, the version is checked and the entries are normalized. Saving goes the other way: the
 * list is encoded on the calling thread, and from there on only finished bytes are handled,
 * written directly or through one serial queue. Both kinds of save keep their order because the
 * direct one drains the queue first. Without a file path, loading gives an empty list and saving
 * does nothing.
 */
#include "app/switcher/NoteMRUStore.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/base/Exec.h"
#include "platform/base/Fs.h"
#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"

namespace kestrow::switcher {

// Restores the list's rules on entries of any origin. With [a, b, a, c], capacity 3 gives [a, b,
// c] and capacity 2 gives [a, b]; a capacity of zero or less counts as 1.
NoteMRUList NoteMRUList::normalized(const std::vector<kf::Text>& entries, int64_t capacity) {
  NoteMRUList list{.entries = {}, .capacity = std::max<int64_t>(capacity, 1)};
  std::unordered_set<kf::Text> taken;
  for (const kf::Text& entry : entries) {
    if (static_cast<int64_t>(list.entries.size()) >= list.capacity) break;
    if (taken.insert(entry).second) list.entries.push_back(entry);
  }
  return list;
}

// Erasing before inserting means the size grows only for a path not yet listed. At capacity 3, [a,
// b, c] becomes [c, a, b] after recording c, and [d, a, b] after recording d instead. `path` must
// not refer to an element of `entries`, which the erase shifts.
void NoteMRUList::record(const kf::Text& path) {
  if (const auto found = std::find(entries.begin(), entries.end(), path); found != entries.end()) {
    entries.erase(found);
  }
  entries.insert(entries.begin(), path);
  if (static_cast<int64_t>(entries.size()) > capacity) {
    // The lower bound keeps the path just recorded even if `capacity` was set to zero, and keeps a
    // negative value from turning into a huge size.
    entries.resize(static_cast<size_t>(std::max<int64_t>(capacity, 1)));
  }
}

// When both paths are listed, the note keeps the more recent of the two places: in [a, b, c],
// renaming c to a gives [a, b], and renaming a to c gives [c, b].
void NoteMRUList::rename(const kf::Text& oldPath, const kf::Text& newPath) {
  if (oldPath == newPath) return;
  if (std::find(entries.begin(), entries.end(), oldPath) == entries.end()) return;
  std::vector<kf::Text> renamed;
  std::unordered_set<kf::Text> taken;
  for (const kf::Text& entry : entries) {
    const kf::Text& path = entry == oldPath ? newPath : entry;
    if (taken.insert(path).second) renamed.push_back(path);
  }
  entries = std::move(renamed);
}

// Stops at the first error. The version is passed on unjudged and the entries may still hold
// duplicates; `load` deals with both.
kf::JsonResult<NoteMRUState> NoteMRUState::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto document = kf::JsonReader::object(*json);
  if (!document) return kf::unexpected(std::move(document.error()));
  auto version = document->req<int64_t>("version");
  if (!version) return kf::unexpected(std::move(version.error()));
  auto entries = document->req<std::vector<kf::Text>>("entries");
  if (!entries) return kf::unexpected(std::move(entries.error()));
  auto vaultPath = document->opt<kf::Text>("vaultPath");
  if (!vaultPath) return kf::unexpected(std::move(vaultPath.error()));
  return NoteMRUState{
      .version = *version, .entries = std::move(*entries), .vaultPath = std::move(*vaultPath)};
}

// An unset vault path leaves its key out altogether.
std::optional<std::string> NoteMRUState::encode() const {
  kf::JsonArray paths;
  paths.reserve(entries.size());
  for (const kf::Text& entry : entries) paths.emplace_back(kf::toUtf8(entry));
  kf::JsonObject document{{"entries", std::move(paths)}, {"version", version}};
  if (vaultPath) document.set("vaultPath", kf::toUtf8(*vaultPath));
  auto bytes = kf::writeJson(kf::Json(std::move(document)), {.style = kf::JsonStyle::pretty,
                                                             .keyOrder = kf::JsonKeyOrder::sorted});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// `weakly_canonical` also accepts a path whose last parts don't exist; if it fails, the path is
// only tidied as text, with links left unresolved. "/notes/work/" ends up as "/notes/work", while
// a bare root has no relative part and stays as it is.
std::filesystem::path NoteMRUStore::resolvedVaultFolder(const std::filesystem::path& vaultURL) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(vaultURL, error);
  if (error) resolved = vaultURL.lexically_normal();
  // A trailing separator would give the same folder another file.
  if (resolved.has_relative_path() && !resolved.has_filename()) resolved = resolved.parent_path();
  return resolved;
}

// The name depends on every byte of the path, so callers pass the resolved folder. Changing the
// hash, its length or the path's form would make existing files unfindable.
std::string NoteMRUStore::fileName(std::string_view vaultPath) {
  const std::string digest = kf::sha256(vaultPath);
  return kf::hexLower(std::string_view(digest).substr(0, 8)) + ".json";
}

NoteMRUStore::NoteMRUStore(const std::filesystem::path& vaultURL) {
  const std::string path = resolvedVaultFolder(vaultURL).string();
  vaultPath_ = kf::toUtf16(path);
  // No fallback folder: without an application support folder the list stays in memory.
  if (const std::filesystem::path support = kf::applicationSupportFolder(); !support.empty()) {
    url_ = support / "note-mru" / fileName(path);
  }
  // Must come last, since `load` reads `url_`.
  list = load();
}

// Does not touch `list`. A missing file is normal for a new vault and is not logged; a failed
// existence check counts as missing too.
NoteMRUList NoteMRUStore::load() const {
  const NoteMRUList empty{.entries = {}, .capacity = NoteMRUList::defaultCapacity};
  if (!url_) return empty;
  std::error_code missing;
  if (!std::filesystem::exists(*url_, missing)) return empty;
  const auto bytes = kf::readFile(*url_);
  if (!bytes) {
    logger_.error("Failed to decode note-mru file: {}; starting empty",
                  kf::pub(bytes.error().message));
    return empty;
  }
  const auto state = NoteMRUState::decode(*bytes);
  if (!state) {
    logger_.error("Failed to decode note-mru file: {}; starting empty",
                  kf::pub(state.error().describe()));
    return empty;
  }
  // Older versions pass and only newer ones are refused: with a current version of 1, a file
  // marked 2 is left unread.
  if (state->version > NoteMRUState::currentVersion) {
    logger_.error("note-mru file is version {}, expected ≤ {}; ignoring", state->version,
                  NoteMRUState::currentVersion);
    return empty;
  }
  return NoteMRUList::normalized(state->entries, NoteMRUList::defaultCapacity);
}

namespace {

// One queue for every store: two writes of a file never race, and the last asked for lands
// last. Destroyed at exit, after the writes still queued have landed.
kf::SerialQueue& saveQueue() {
  static kf::SerialQueue queue("com.norv.Kestrow.NoteMRUSave");
  return queue;
}

// Works only on its arguments, so it can run on the queue without reaching into a store.
void writeSaved(const std::filesystem::path& url, const std::string& bytes,
                const kf::Logger& logger) {
  if (auto written = kf::writeFileAtomically(url, bytes); !written) {
    logger.error("Failed to save note-mru file: {}", written.error().message);
  }
}

}  // namespace

// Runs on the caller's thread, so the bytes hold the list as it is at the call. The folder is
// created on each save; one that already exists is no error. A result also guarantees that `url_`
// is set, which both callers rely on.
std::optional<std::string> NoteMRUStore::encodedForSave() const {
  if (!url_) return std::nullopt;
  const NoteMRUState state{
      .version = NoteMRUState::currentVersion, .entries = list.entries, .vaultPath = vaultPath_};
  std::error_code error;
  std::filesystem::create_directories(url_->parent_path(), error);
  if (error) {
    logger_.error("Failed to save note-mru file: {}", error.message());
    return std::nullopt;
  }
  auto bytes = state.encode();
  if (!bytes) {
    logger_.error("Failed to save note-mru file: {}", std::string("the list has no JSON form"));
    return std::nullopt;
  }
  return bytes;
}

void NoteMRUStore::save() const {
  const std::optional<std::string> bytes = encodedForSave();
  if (!bytes) return;
  // A write still queued holds an older list: it must not land over this one.
  waitForSaves();
  writeSaved(*url_, *bytes, logger_);
}

void NoteMRUStore::saveSoon() const {
  std::optional<std::string> bytes = encodedForSave();
  if (!bytes) return;
  // The task owns its path, bytes and logger, so the store may change or be destroyed before the
  // write runs.
  saveQueue().submit([url = *url_, bytes = std::move(*bytes), logger = logger_] {
    writeSaved(url, bytes, logger);
  });
}

// Queues a marker behind the pending writes and waits for it; as the queue runs one task at a time
// in order, the marker's turn means they are done. On the queue's own thread the marker could
// never start.
void NoteMRUStore::waitForSaves() {
  std::promise<void> landed;
  std::future<void> done = landed.get_future();
  saveQueue().submit([&landed] { landed.set_value(); });
  done.wait();
}

// Comparing with the earlier list avoids a disk write when the renamed note isn't listed.
void NoteMRUStore::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  const NoteMRUList before = list;
  list.rename(oldPath, newPath);
  if (list != before) save();
}

}  // namespace kestrow::switcher
