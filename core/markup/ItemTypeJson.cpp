/*
 * Writes an item type as its raw value text and reads it back through the text decoder, whose
 * errors pass on unchanged.
 */
#include "core/markup/ItemTypeJson.h"

namespace kestrow::markup {

kf::Json toJson(ItemType type) { return kf::Json(rawValueUtf8(type)); }

}  // namespace kestrow::markup

kf::JsonResult<kestrow::markup::ItemType> kf::JsonDecode<kestrow::markup::ItemType>::decode(
    const kf::Json& value, const std::string& path) {
  return kf::JsonDecode<kf::Text>::decode(value, path).map([](const kf::Text& raw) {
    return kestrow::markup::decodeItemType(raw);
  });
}
