#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Text.h"

// One media file of the vault as the media browser found it. Read by the browser's views, its
// preview and, through the selected item, the window's panes.
namespace kestrow::mediabrowser {

// A note whose items reference a media file, as the vault store's NoteRef names it.
struct MediaReferencingNote {
  kf::Text vaultPath;
  kf::Text noteTitle;
  bool operator==(const MediaReferencingNote&) const = default;
};

// The earliest date there is: files whose dates cannot be read sort before every real one.
inline constexpr kf::Date distantPast{.secondsSinceReference = -63113904000.0};

// Identified by `id`; a record, deliberately without equality of its own (two loads may find
// the same file with other notes).
struct MediaFileItem {
  // The path relative to the media folder it was found in, components joined by "/"; unique
  // within one load and the key for selection, thumbnails and references.
  std::string id;
  // The file as the folder walk found it.
  std::filesystem::path url;
  // The last component of `id`, its case kept.
  std::string filename;
  // Bytes; 0 when unreadable.
  int64_t fileSize = 0;
  kf::Date createdDate = distantPast;
  kf::Date modifiedDate = distantPast;
  // When the file came into its folder; else its creation date; else the distant past.
  kf::Date addedDate = distantPast;
  bool isVideo = false;
  // Width / height for display: 16/9 for every video, the picture's own for an image, 1 when
  // its size cannot be read.
  double aspectRatio = 1.0;
  // One pair per referencing occurrence, in the vault store's note order; empty for an orphan.
  std::vector<MediaReferencingNote> referencingNotes;

  [[nodiscard]] bool isOrphaned() const { return referencingNotes.empty(); }
};

}  // namespace kestrow::mediabrowser
