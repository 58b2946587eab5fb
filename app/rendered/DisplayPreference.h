#pragma once

#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
class Hasher;
}  // namespace kf

namespace kestrow::rendered {

// How the rendered pane arranges one note: collapsed sections (by collapse key) and the
// hidden, ordered, uplifted and downcast categories (by category key).
struct DisplayPreference {
  std::vector<kf::Text> collapsedSections;
  std::vector<kf::Text> hiddenCategories;
  std::vector<kf::Text> categoryOrder;
  std::vector<kf::Text> upliftedCategories;
  std::vector<kf::Text> downcastedCategories;

  bool operator==(const DisplayPreference&) const = default;

  // Feeds each list in field order: its element count, then each string.
  void hash(kf::Hasher& hasher) const;

  // The built-in lists alone: what applies when neither the note nor the user's settings give
  // any (task, highlight and quotation uplifted, footnote definitions downcast).
  [[nodiscard]] static DisplayPreference builtIn();

  // The application-wide base preference from the user's settings, read afresh each call.
  // A setting that holds neither a list of strings nor a string with the JSON text of one
  // counts as absent and the built-in list applies.
  [[nodiscard]] static DisplayPreference userDefault(const kf::Defaults& settings);
};

// All five keys, each an array of strings, even when empty.
[[nodiscard]] kf::Json encodeDisplayPreference(const DisplayPreference& preference);

// A missing or null key takes its default (the built-in uplifted and downcast lists for those
// two, empty otherwise); any other non-array-of-strings value fails with the key's error.
[[nodiscard]] kf::JsonResult<DisplayPreference> decodeDisplayPreference(const kf::Json& json);

}  // namespace kestrow::rendered
