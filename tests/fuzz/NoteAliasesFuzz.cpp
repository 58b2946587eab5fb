// Arbitrary bytes as a note's text: the aliases of its metadata lines are non-empty, trimmed of
// spaces and tabs, free of commas, and only found when the text has a metadata line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/switcher/NoteAliasIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::switcher::NoteAliasIndex;
  const kf::Text text = kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto aliases = NoteAliasIndex::parseAliases(text, u"$");
  for (const kf::Text& alias : aliases) {
    if (alias.empty() || alias.find(u',') != kf::Text::npos) std::abort();
    const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
    if (isBlank(alias.front()) || isBlank(alias.back())) std::abort();
  }
  const bool hasMetadataLine = text.starts_with(u"$ ") || text.find(u"\n$ ") != kf::Text::npos;
  if (!aliases.empty() && !hasMetadataLine) std::abort();
  return 0;
}
