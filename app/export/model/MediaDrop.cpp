/*
 * Holds one row per drop reason, with its stored name and its English text, and serves both
 * lookups from it. Names are read back by searching the rows of the listed reasons.
 */
#include "app/export/model/MediaDrop.h"

#include "platform/base/L10n.h"

namespace kestrow::exporting {
namespace {

struct ReasonRow {
  std::string_view raw;
  const char* english;
};

// A new reason needs a row here and an entry in allMediaDropReasons; without the entry its name
// would not read back.
ReasonRow rowOf(MediaDrop::Reason reason) {
  switch (reason) {
    case MediaDrop::Reason::oversized:
      return {"oversized", "over the 3 MB limit"};
    case MediaDrop::Reason::unsupportedFormat:
      return {"unsupportedFormat", "unsupported format"};
    case MediaDrop::Reason::missingFile:
      return {"missingFile", "file not found"};
    case MediaDrop::Reason::copyFailed:
      return {"copyFailed", "couldn't be copied to your vault"};
    case MediaDrop::Reason::noFolderAccess:
      return {"noFolderAccess", "no vault folder access"};
    case MediaDrop::Reason::videoUnsupported:
      return {"videoUnsupported", "videos aren't supported"};
    case MediaDrop::Reason::uploadFailed:
      return {"uploadFailed", "upload failed"};
  }
  return {"missingFile", "file not found"};
}

}  // namespace

std::string_view rawValue(MediaDrop::Reason reason) { return rowOf(reason).raw; }

std::optional<MediaDrop::Reason> mediaDropReasonFromRawValue(std::string_view raw) {
  for (const MediaDrop::Reason reason : allMediaDropReasons) {
    if (rowOf(reason).raw == raw) return reason;
  }
  // An unknown name gives nothing, not the missingFile row that rowOf falls back to.
  return std::nullopt;
}

kf::Text MediaDrop::reasonText() const {
  kf::Text text = kf::tr(rowOf(reason).english, "Why a media file was left out of an export");
  // An uploadFailed drop with a detail reads "upload failed (over the 20 MB limit)" in English.
  if (!detail.empty()) text += u" (" + detail + u")";
  return text;
}

}  // namespace kestrow::exporting
