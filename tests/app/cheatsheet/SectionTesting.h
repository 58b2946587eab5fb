#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

// The sheet views the section tests build: the fallback theme and the default prefixes, with
// the types they name disabled or their prefixes changed.
namespace kestrow::cheatsheet::testing {

// The stored form of a list of disabled types.
inline std::string disabledList(const std::vector<markup::ItemType>& types) {
  std::string json = "[";
  for (markup::ItemType type : types) {
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(markup::rawValueUtf8(type)) + "\"";
  }
  return json + "]";
}

inline CheatSheetView viewWith(const std::vector<markup::ItemType>& disabled = {}) {
  return {.theme = themes::Theme::fallback(),
          .prefixMapping = markup::PrefixMapping::defaultMapping(),
          .disabledPrefixesData = disabledList(disabled)};
}

// `type` with the prefix as written, several characters allowed; none removes its entry.
inline CheatSheetView viewWithPrefix(markup::ItemType type,
                                     std::optional<kf::TextView> prefix) {
  CheatSheetView view = viewWith();
  markup::PrefixMapping::Entries entries = view.prefixMapping.mapping();
  const kf::Text key = kf::toUtf16(markup::rawValueUtf8(type));
  if (prefix) {
    entries[key] = kf::Text(*prefix);
  } else {
    entries.erase(key);
  }
  view.prefixMapping = markup::PrefixMapping(entries);
  return view;
}

inline CheatSheetView viewWithoutPrefix(markup::ItemType type) {
  return viewWithPrefix(type, std::nullopt);
}

inline std::vector<const SheetExample*> examplesOf(const SectionBlocks& blocks) {
  std::vector<const SheetExample*> examples;
  for (const SheetBlock& block : blocks) {
    if (block.kind == SheetBlock::Kind::example) examples.push_back(&block.example);
  }
  return examples;
}

}  // namespace kestrow::cheatsheet::testing
