#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/NoteRenameParticipant.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::switcher {

// Vault paths, most recently opened first, without duplicates, at most `capacity` (at least 1).
struct NoteMRUList {
  static constexpr int64_t defaultCapacity = 100;

  std::vector<kf::Text> entries;
  int64_t capacity = defaultCapacity;
  bool operator==(const NoteMRUList&) const = default;

  // The first occurrence of each entry, at most `capacity` of them.
  [[nodiscard]] static NoteMRUList normalized(const std::vector<kf::Text>& entries,
                                              int64_t capacity);
  // `path` moves to the front; the oldest entries beyond capacity are dropped.
  void record(const kf::Text& path);
  // Every `oldPath` becomes `newPath`, keeping the first occurrence of each path. Nothing
  // changes when the two are equal or `oldPath` is not listed.
  void rename(const kf::Text& oldPath, const kf::Text& newPath);
};

// The content of a note-mru file.
struct NoteMRUState {
  static constexpr int64_t currentVersion = 1;

  int64_t version = currentVersion;
  std::vector<kf::Text> entries;
  std::optional<kf::Text> vaultPath;
  bool operator==(const NoteMRUState&) const = default;

  // "version" and "entries" are required; other keys are ignored.
  [[nodiscard]] static kf::JsonResult<NoteMRUState> decode(std::string_view bytes);
  // Pretty-printed with sorted keys; none when a text has no JSON form.
  [[nodiscard]] std::optional<std::string> encode() const;
};

// The vault's recently opened notes, kept in "note-mru/<16 hex digits>.json" in the application
// support folder, one file per vault folder (after symbolic links are resolved). Without an
// application support folder it works in memory only. Main thread only.
class NoteMRUStore final : public editor::NoteRenameParticipant {
 public:
  explicit NoteMRUStore(const std::filesystem::path& vaultURL);

  // Writes `list` atomically; a failure is logged and changes nothing in memory. Writes queued by
  // `saveSoon` land first.
  void save() const;
  // The same write of `list` as it is now, done on a queue of its own: the file follows the list
  // without the main thread waiting for the disk (a note opened must not wait for it). Writes of
  // every store land in the order they were asked for.
  void saveSoon() const;
  // Returns once every write `saveSoon` queued has landed. Any thread but the queue's.
  static void waitForSaves();
  // The list in the file, or an empty one (missing, unreadable or newer file).
  [[nodiscard]] NoteMRUList load() const;

  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  [[nodiscard]] const std::optional<std::filesystem::path>& url() const { return url_; }
  [[nodiscard]] const std::optional<kf::Text>& vaultPath() const { return vaultPath_; }

  // Read and changed by its users directly; they call `save` or `saveSoon` after a change.
  NoteMRUList list;

  // The vault folder's path, standardised with symbolic links resolved.
  [[nodiscard]] static std::filesystem::path resolvedVaultFolder(
      const std::filesystem::path& vaultURL);
  // "<first 8 bytes of SHA-256 of the UTF-8 path, lower-case hex>.json".
  [[nodiscard]] static std::string fileName(std::string_view vaultPath);

 private:
  // The file's bytes for `list`; none (logged) when there is nothing to write.
  [[nodiscard]] std::optional<std::string> encodedForSave() const;

  std::optional<std::filesystem::path> url_;
  std::optional<kf::Text> vaultPath_;
  kf::Logger logger_{"NoteMRUStore"};
};

}  // namespace kestrow::switcher
