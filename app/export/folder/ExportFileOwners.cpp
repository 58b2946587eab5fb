/*
 * Keeps a map from exported file path to note owner key in memory and mirrors it to one JSON file.
 * The constructor loads the map, lookups answer from it without touching the disk, and recording
 * an owner changes it and then rewrites the file as a whole. Lookup and recording turn paths into
 * keys by the same textual normalization, so the two agree.
 */
#include "app/export/folder/ExportFileOwners.h"

#include <system_error>
#include <utility>

#include "platform/base/Fs.h"
#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCompare.h"

namespace kestrow::exporting {

namespace fs = std::filesystem;

namespace {

const kf::Logger& ownersLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// Works on the text alone: "/a/./b.md" and "/a/x/../b.md" both give "/a/b.md", but links are not
// resolved and a relative path stays relative.
std::string keyOf(const fs::path& file) { return file.lexically_normal().string(); }

}  // namespace

ExportFileOwners::ExportFileOwners(fs::path recordFile) : recordFile_(std::move(recordFile)) {
  const auto text = kf::readFile(recordFile_);
  if (!text) return;
  const auto parsed = kf::parseJson(*text);
  if (!parsed) return;
  const kf::JsonObject* object = parsed->ifObject();
  if (object == nullptr) return;
  for (const kf::JsonMember& member : object->members()) {
    // A member whose value is not a string is skipped; the others still load.
    if (const std::string* owner = member.value.ifString()) {
      owners_[member.key] = kf::nfc(kf::toUtf16(*owner));
    }
  }
}

kf::Text exportOwnerKey(kf::TextView title, const std::optional<kf::Text>& notePath) {
  return kf::nfc(notePath ? kf::TextView(*notePath) : title);
}

fs::path ExportFileOwners::defaultRecordFile() {
  return kf::applicationSupportFolder() / "export-file-owners.json";
}

std::optional<kf::Text> ExportFileOwners::ownerOf(const fs::path& file) const {
  const auto found = owners_.find(keyOf(file));
  if (found == owners_.end()) return std::nullopt;
  return found->second;
}

void ExportFileOwners::record(const fs::path& file, kf::TextView owner) {
  const std::string key = keyOf(file);
  const fs::path folder = fs::path(key).parent_path();
  // An entry goes only when the existence check ran without an error, so files that cannot be
  // examined keep their records. The key being recorded is exempt because it is overwritten just
  // below.
  std::erase_if(owners_, [&](const auto& entry) {
    const fs::path recorded(entry.first);
    std::error_code error;
    return entry.first != key && recorded.parent_path() == folder && !fs::exists(recorded, error) &&
           !error;
  });
  owners_[key] = kf::nfc(owner);
  save();
}

void ExportFileOwners::save() const {
  kf::JsonObject object;
  for (const auto& [file, owner] : owners_) object.append(file, kf::Json(kf::TextView(owner)));
  const auto text = kf::writeJson(kf::Json(std::move(object)));
  if (!text) {
    ownersLog().error("Export file record not written: a name is not UTF-8");
    return;
  }
  std::error_code ignored;
  fs::create_directories(recordFile_.parent_path(), ignored);
  if (auto written = kf::writeFileAtomically(recordFile_, *text); !written) {
    ownersLog().error("Export file record not written: {}", kf::priv(written.error().message));
  }
}

}  // namespace kestrow::exporting
