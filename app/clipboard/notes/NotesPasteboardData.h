#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrow::clipboard {

// Whether the data persister of a Notes clipboard item names a cache directory, and where.
class CacheDirectoryStrategy {
 public:
  // A cache directory made from `baseURL` and the persister's object identifier.
  [[nodiscard]] static CacheDirectoryStrategy synthetic(std::string baseURL);
  // No cache directory location.
  [[nodiscard]] static CacheDirectoryStrategy suppressed();
  // The file URL of the root folder, "file:///", made once and shared.
  [[nodiscard]] static const CacheDirectoryStrategy& defaultStrategy();

  // The base location; none when suppressed.
  [[nodiscard]] const std::optional<std::string>& base() const { return base_; }

  bool operator==(const CacheDirectoryStrategy&) const = default;

 private:
  explicit CacheDirectoryStrategy(std::optional<std::string> base) : base_(std::move(base)) {}
  std::optional<std::string> base_;
};

// The image and table bytes of a Notes clipboard item, archived as the "ICDataPersister"
// object inside the pasteboard data.
struct NotesDataPersister {
  std::map<std::string, std::string> attachments;         // image identifier to bytes
  std::map<std::string, std::string> tableMergeableData;  // table identifier to gzip data
  CacheDirectoryStrategy cacheDirectoryStrategy = CacheDirectoryStrategy::defaultStrategy();
};

// The root object of the Notes clipboard item ("ICNotePasteboardData"): the note document and,
// through its data persister, the attachments' bytes. Read back by
// NotesClipboardReader::unarchivePayload.
struct NotesPasteboardData {
  std::string protoData;
  std::map<std::string, std::string> attachments;
  std::map<std::string, std::string> tableMergeableData;
  CacheDirectoryStrategy cacheDirectoryStrategy = CacheDirectoryStrategy::defaultStrategy();

  // The keyed archive (a binary property list) of this object as the root object, the bytes
  // put on the clipboard. Each call gives the persister a new object identifier.
  [[nodiscard]] std::string archive() const;
};

}  // namespace kestrow::clipboard
