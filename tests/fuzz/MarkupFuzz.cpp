// Note text through the line parser and the block parser, as UTF-16 straight from the editor
// (lone surrogates included) or as a file's UTF-8 read leniently. Beyond not failing:
// - the cached parse of every line equals a fresh parse of it, and keeps the line as given;
// - the compact table of the whole text gives the same lines, and the same block items;
// - the block parser's cached pass equals a full pass, both on the text and after one line
//   of it is replaced by another (the cache then replays or redoes the structure).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/markup/BlockParser.h"
#include "core/markup/BlockStructureCache.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Lines.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using kestrow::fuzz::check;
using namespace kestrow::markup;

// One parser for the whole run, so its line cache carries lines from one input to the next
// as it does from one note to the next.
const MarkupParser& parser() {
  static const auto instance = MarkupParser::create(PrefixMapping::defaultMapping());
  return *instance;
}

void checkBlocks(const std::vector<ParsedLine>& parsed, bool blocksDisabled,
                 BlockStructureCache& cache) {
  const auto cached = BlockParser::processCached(parsed, {}, blocksDisabled, cache);
  const auto full = BlockParser::process(parsed, {}, blocksDisabled);
  check(cached == full, "cached block pass differs from a full pass");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const bool asUtf16 = (flags & 1) != 0;
  const bool multiLineBlocksDisabled = (flags & 2) != 0;
  const bool blocksDisabled = (flags & 4) != 0;
  ItemTypeSet disabled;
  if ((flags & 8) != 0) {
    const uint32_t mask =
        (uint32_t{input.byte()} << 16) | (uint32_t{input.byte()} << 8) | input.byte();
    for (std::size_t index = 0; index < itemTypeCount; ++index) {
      if ((mask >> index) & 1) disabled.insert(allItemTypes()[index]);
    }
  }
  const uint32_t editChoice = input.below(65536);
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);

  const auto lines = kf::splitLinesLf(text);
  const auto parsed = parser().parseText(text, disabled, multiLineBlocksDisabled);
  check(parsed.size() == lines.size(), "one parsed line per line");
  for (std::size_t index = 0; index < parsed.size(); ++index) {
    const auto fresh = parser().parseLine(lines[index], static_cast<int64_t>(index), disabled,
                                          multiLineBlocksDisabled);
    check(parsed[index] == fresh, "cached parse differs from a fresh parse",
          "line " + std::to_string(index) + ": " + kf::toUtf8(lines[index]));
    check(parsed[index].rawText == lines[index], "parsed line keeps its raw text");
    check(parsed[index].lineNumber == static_cast<int64_t>(index), "line numbers count lines");
  }
  const ParsedLineTable table = parser().parseTable(text, disabled, multiLineBlocksDisabled);
  check(table.lines() == parsed, "the table's lines differ from the parsed lines");
  check(BlockParser::processTable(table, disabled, blocksDisabled) ==
            BlockParser::process(parsed, disabled, blocksDisabled),
        "the block pass over the table differs from the pass over the parsed lines");

  BlockStructureCache cache;
  checkBlocks(parsed, blocksDisabled, cache);
  if (!lines.empty()) {
    // One line replaced by another of the same text: typing a delimiter or removing one.
    std::vector<kf::Text> editedLines(lines.begin(), lines.end());
    const std::size_t target = editChoice % lines.size();
    const std::size_t source = (editChoice / lines.size()) % lines.size();
    editedLines[target] = editedLines[source];
    const auto reparsed = parser().parse(editedLines, disabled, multiLineBlocksDisabled);
    checkBlocks(reparsed, blocksDisabled, cache);
  }
  return 0;
}
