/*
 * Converts smart folders between their JSON document and SmartFolderStore, and holds the rules for
 * ordering, saving and removing them. The load and save functions at the end join that conversion
 * to a VaultStateFile. The vector keeps the file's order throughout, because that order settles
 * ties between equal sort indexes; only the copy made for display is sorted.
 */
#include "app/vault/SmartFolder.h"

#include <algorithm>

#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kf {

// Supplies the element type for the `req<std::vector<SmartFolder>>` call in
// SmartFolderStore::decode. It has to be declared ahead of that call, since C++ requires a
// specialization before the first use that would instantiate the template. The first member that
// fails ends the decoding with its error.
template <>
struct JsonDecode<kestrow::vault::SmartFolder> {
  static JsonResult<kestrow::vault::SmartFolder> decode(const Json& value,
                                                        const std::string& path) {
    auto reader = JsonReader::object(value, path);
    if (!reader) return unexpected(std::move(reader.error()));
    auto id = reader->req<Uuid>("id");
    if (!id) return unexpected(std::move(id.error()));
    auto name = reader->req<Text>("name");
    if (!name) return unexpected(std::move(name.error()));
    auto query = reader->req<Text>("queryString");
    if (!query) return unexpected(std::move(query.error()));
    // A folder without an icon is valid, so the error check here concerns only an icon that is
    // present but cannot be read.
    auto icon = reader->opt<Text>("icon");
    if (!icon) return unexpected(std::move(icon.error()));
    auto sortIndex = reader->req<int64_t>("sortIndex");
    if (!sortIndex) return unexpected(std::move(sortIndex.error()));
    return kestrow::vault::SmartFolder{.id = *id,
                                       .name = std::move(*name),
                                       .queryString = std::move(*query),
                                       .icon = std::move(*icon),
                                       .sortIndex = *sortIndex};
  }
};

}  // namespace kf

namespace kestrow::vault {

kf::Text SmartFolder::shownIcon() const { return icon ? *icon : kf::toUtf16(defaultIcon); }

kf::JsonResult<SmartFolderStore> SmartFolderStore::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  auto folders = reader->req<std::vector<SmartFolder>>("folders");
  if (!folders) return kf::unexpected(std::move(folders.error()));
  return SmartFolderStore{.folders = std::move(*folders)};
}

kf::Expected<std::string, StateFileError> SmartFolderStore::encode() const {
  kf::JsonArray array;
  array.reserve(folders.size());
  for (const auto& folder : folders) {
    kf::JsonObject object{
        {"id", folder.id.string()},
        {"name", kf::TextView(folder.name)},
        {"queryString", kf::TextView(folder.queryString)},
        {"sortIndex", folder.sortIndex},
    };
    // The key is left out, not written as null, when the folder has no icon; decoding then gives
    // nullopt again and the default icon stays a matter of display.
    if (folder.icon) object.set("icon", kf::TextView(*folder.icon));
    array.emplace_back(std::move(object));
  }
  const kf::Json document = kf::JsonObject{{"folders", std::move(array)}};
  // With sorted keys the order in which the members were set above does not show in the file.
  auto bytes = kf::writeJson(
      document, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!bytes) {
    return kf::unexpected(StateFileError{.code = StateFileError::Code::encoding,
                                         .message = "smart folders have no JSON form"});
  }
  return std::move(*bytes);
}

std::vector<SmartFolder> SmartFolderStore::displayOrder() const {
  auto sorted = folders;
  // Stability is what keeps file order among equals: indexes 2, 0, 2 come out as the second
  // folder, the first, then the third.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SmartFolder& a, const SmartFolder& b) {
    return a.sortIndex < b.sortIndex;
  });
  return sorted;
}

bool SmartFolderStore::saveSearch(kf::TextView name, kf::TextView query,
                                  std::optional<kf::Text> icon, kf::Uuid newId) {
  const kf::Text trimmedName = kf::trimmed(name);
  if (trimmedName.empty()) return false;
  // Only the new name is trimmed; a stored name is compared as it stands.
  const auto existing = std::find_if(folders.begin(), folders.end(), [&](const SmartFolder& f) {
    return kf::textEqual(f.name, trimmedName);
  });
  if (existing != folders.end()) {
    existing->queryString = kf::Text(query);
    // Without a new icon the old one stays. The folder's id, name and position are kept in either
    // case, so saving a search again does not move it.
    if (icon) existing->icon = std::move(icon);
    return true;
  }
  int64_t sortIndex = 0;
  if (!folders.empty()) {
    // The whole vector is searched because file order need not follow the indexes: with 4 and 0
    // present the new folder gets 5. The first folder of a vault gets 0.
    const auto highest = std::max_element(
        folders.begin(), folders.end(),
        [](const SmartFolder& a, const SmartFolder& b) { return a.sortIndex < b.sortIndex; });
    // The highest possible index has no successor; the new folder shares it and follows by
    // file order.
    sortIndex = highest->sortIndex == INT64_MAX ? INT64_MAX : highest->sortIndex + 1;
  }
  folders.push_back(SmartFolder{.id = newId,
                                .name = trimmedName,
                                .queryString = kf::Text(query),
                                .icon = std::move(icon),
                                .sortIndex = sortIndex});
  return true;
}

void SmartFolderStore::remove(const kf::Uuid& id) {
  // An unknown id changes nothing. The gap left behind does no harm, as ordering only compares
  // indexes and new ones count from the highest: 0, 1, 2 without 1 is followed by 3.
  std::erase_if(folders, [&](const SmartFolder& folder) { return folder.id == id; });
}

SmartFolderStore loadSmartFolders(const VaultStateFile& file, const kf::Logger& log) {
  const auto bytes = file.read();
  if (!bytes || !*bytes) return SmartFolderStore::empty();
  auto store = SmartFolderStore::decode(**bytes);
  if (store) return std::move(*store);
  log.error("Failed to decode smart folders: {}", kf::pub(store.error().describe()));
  return SmartFolderStore::empty();
}

kf::Expected<void, StateFileError> saveSmartFolders(const VaultStateFile& file,
                                                    const SmartFolderStore& store,
                                                    const kf::Logger& log) {
  // Encoding comes first, so a store without a JSON form returns its error before the file is
  // touched.
  auto bytes = store.encode();
  if (!bytes) return kf::unexpected(std::move(bytes.error()));
  return file.save(
      *bytes,
      [](std::string_view existing) { return SmartFolderStore::decode(existing).has_value(); },
      log);
}

}  // namespace kestrow::vault
