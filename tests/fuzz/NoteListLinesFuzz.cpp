// The note list's readers of note text: the metadata lines of a note and the cleaned snippet of
// a search line, over any text (read as UTF-8 leniently, or as raw UTF-16 with lone
// surrogates). Beyond not failing:
// - a text without the prefix character at a line start has no metadata at all;
// - a snippet line ends without spaces or tabs and is a piece of the line it came from.
//
// Input: a flags byte (bit 0: UTF-16 input; bit 1: a custom prefix mapping from the next line),
// then the text.
#include <cstddef>
#include <cstdint>

#include "app/notelist/NoteListViewModel.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Lines.h"
#include "platform/base/Whitespace.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::notelist::NoteListViewModel;
  using namespace kestrow::markup;
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  if ((flags & 2) != 0) {
    if (auto custom = PrefixMapping::fromRawValue(kf::toUtf16(input.until('\n')))) {
      mapping = *custom;
    }
  }
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), (flags & 1) != 0);
  const kf::Text prefix = mapping.prefixForType(ItemType::metadata);

  const MetadataValues values = NoteListViewModel::parseMetadataLines(text, prefix);
  bool anyPrefixedLine = false;
  for (const kf::TextView line : kf::splitLinesLf(text)) {
    if (!prefix.empty() && line.starts_with(prefix)) anyPrefixedLine = true;
  }
  if (!anyPrefixedLine) check(values == MetadataValues{}, "metadata without a metadata line");

  for (const kf::TextView line : kf::splitLinesLf(text)) {
    const kf::Text snippet = NoteListViewModel::snippetLine(line, mapping);
    check(snippet == kf::trimmedEnd(snippet), "snippet keeps spaces at its end");
    check(line.find(snippet) != kf::TextView::npos, "snippet is not a piece of its line");
  }
  return 0;
}
