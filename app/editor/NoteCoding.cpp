/*
 * Turns a note into a JSON record and back. Both functions spell out the same key names, so a key
 * or type changed in one must change in the other. Decoding reads field by field and returns the
 * first error, so a caller never gets a half-filled note.
 */
#include "app/editor/NoteCoding.h"

#include "platform/base/Base64.h"
#include "platform/base/Data.h"

namespace kestrow::editor {

kf::Json encodeNote(const Note& note) {
  kf::JsonObject record;
  record.append("title", kf::Json(kf::TextView(note.title)));
  record.append("rawText", kf::Json(kf::TextView(note.rawText)));
  record.append("createdAt", note.createdAt.secondsSinceReference);
  record.append("updatedAt", note.updatedAt.secondsSinceReference);
  if (note.relativePath) record.append("relativePath", kf::Json(kf::TextView(*note.relativePath)));
  record.append("vaultPath", kf::Json(kf::TextView(note.vaultPath)));
  record.append("firstSeenAt", note.firstSeenAt.secondsSinceReference);
  // The digest is raw bytes, which need not be valid text, hence Base64 in the JSON string.
  if (note.contentHash4kb) record.append("contentHash4kb", kf::base64Encode(*note.contentHash4kb));
  return record;
}

kf::JsonResult<Note> decodeNote(const kf::Json& value) {
  auto reader = kf::JsonReader::object(value);
  if (!reader) return kf::unexpected(reader.error());
  Note note;
  // Assigns the date only after a successful read; the error goes back to the caller, which has to
  // return it itself.
  const auto readDate = [&](std::string_view key, kf::Date& date) -> kf::JsonResult<void> {
    auto seconds = reader->req<double>(key);
    if (!seconds) return kf::unexpected(seconds.error());
    date = kf::Date{.secondsSinceReference = *seconds};
    return {};
  };
  auto title = reader->req<kf::Text>("title");
  if (!title) return kf::unexpected(title.error());
  note.title = std::move(*title);
  auto rawText = reader->req<kf::Text>("rawText");
  if (!rawText) return kf::unexpected(rawText.error());
  note.rawText = std::move(*rawText);
  if (auto read = readDate("createdAt", note.createdAt); !read) return kf::unexpected(read.error());
  if (auto read = readDate("updatedAt", note.updatedAt); !read) return kf::unexpected(read.error());
  // Two layers: the outer result fails on a bad value, while the inner optional is empty when the
  // field is absent, which is no error.
  auto relativePath = reader->opt<kf::Text>("relativePath");
  if (!relativePath) return kf::unexpected(relativePath.error());
  note.relativePath = std::move(*relativePath);
  auto vaultPath = reader->req<kf::Text>("vaultPath");
  if (!vaultPath) return kf::unexpected(vaultPath.error());
  // Taken as read: it is not checked against the folder and title.
  note.vaultPath = std::move(*vaultPath);
  if (auto read = readDate("firstSeenAt", note.firstSeenAt); !read) {
    return kf::unexpected(read.error());
  }
  auto digest = reader->opt<kf::Data>("contentHash4kb");
  if (!digest) return kf::unexpected(digest.error());
  if (*digest) note.contentHash4kb = std::move((*digest)->bytes);
  return note;
}

}  // namespace kestrow::editor
