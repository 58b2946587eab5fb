#pragma once

#include "core/markup/ItemType.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

// Item types travel in JSON as their raw value text.
namespace kestrow::markup {

kf::Json toJson(ItemType type);

}  // namespace kestrow::markup

// Decoding never fails on an unknown text (it is a plain paragraph); only a value that is
// not text is an error.
template <>
struct kf::JsonDecode<kestrow::markup::ItemType> {
  static kf::JsonResult<kestrow::markup::ItemType> decode(const kf::Json& value,
                                                          const std::string& path);
};
