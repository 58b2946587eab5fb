#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/export/model/MediaDrop.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {

// Everything the Notes rich clipboard item needs for one note: its plain text, the note
// document, the image bytes by image identifier, the compressed table data by table identifier,
// and the media files that were left out (in line order).
struct NotesClipboardPayload {
  kf::Text plainText;
  std::string protoData;
  std::map<std::string, std::string> attachments;
  std::map<std::string, std::string> tableMergeableData;
  std::vector<exporting::MediaDrop> mediaDrops;

  bool operator==(const NotesClipboardPayload&) const = default;
};

}  // namespace kestrow::clipboard
