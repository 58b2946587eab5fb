#include "core/document/DocumentSerializer.h"

#include <optional>
#include <vector>

#include "core/document/DocumentNode.h"
#include "platform/base/Lines.h"

namespace kestrow::document {

namespace {

// The lines being laid out, with the number of the next line.
class LineLayout {
 public:
  // Empty lines up to `line`; the texts read there when exactly that many stood there.
  void fillTo(int64_t line, const std::vector<kf::Text>& sourceBlanks) {
    const int64_t missing = line - std::ssize(lines_);
    if (missing <= 0) return;
    const bool useSource = std::ssize(sourceBlanks) == missing;
    for (int64_t k = 0; k < missing; ++k) {
      lines_.push_back(useSource ? sourceBlanks[static_cast<std::size_t>(k)] : kf::Text());
    }
  }
  void append(kf::Text line) { lines_.push_back(std::move(line)); }
  [[nodiscard]] kf::Text joined() const { return kf::joinLines(lines_); }

 private:
  std::vector<kf::Text> lines_;
};

// The item's line from the cache when it was made under `generation` in the same position;
// else computed and cached.
const kf::Text& normalizedLine(ItemNode& item, const markup::PrefixMapping& mapping,
                               uint64_t generation, bool isBlockInner) {
  if (!item.cachedEmitLine() || item.cachedEmitGeneration() != generation ||
      item.cachedEmitIsBlockInner() != isBlockInner) {
    item.storeEmitCache(isBlockInner ? item.emitBlockInnerLine() : item.lineText(mapping),
                        generation, isBlockInner);
  }
  return *item.cachedEmitLine();
}

// What the user typed while the tree would still write the line it was read as.
kf::Text itemLine(ItemNode& item, const markup::PrefixMapping& mapping, uint64_t generation,
                  bool isBlockInner) {
  const kf::Text& normalized = normalizedLine(item, mapping, generation, isBlockInner);
  std::optional<kf::Text> source = item.sourceTextWriting(normalized, isBlockInner);
  return source ? std::move(*source) : normalized;
}

kf::Text delimiterLine(const std::optional<SourceDelimiter>& source, kf::Text normalized) {
  if (source && source->normalized == normalized) return source->text;
  return normalized;
}

}  // namespace

uint64_t DocumentSerializer::mappingGeneration(const markup::PrefixMapping& mapping) {
  static std::optional<kf::Text> lastMapping;
  static uint64_t currentGeneration = 1;
  kf::Text raw = mapping.rawValue();
  if (lastMapping && *lastMapping == raw) return currentGeneration;
  ++currentGeneration;
  lastMapping = std::move(raw);
  return currentGeneration;
}

kf::Text DocumentSerializer::serialize(const DocumentNode& document) const {
  const uint64_t generation = mappingGeneration(prefixMapping);
  LineLayout layout;
  for (const Node& node : document.children()) {
    if (ItemNode* item = node.item()) {
      layout.fillTo(item->range().start.line, item->sourceBlankLinesBefore());
      layout.append(itemLine(*item, prefixMapping, generation, false));
      continue;
    }
    const BlockNode& block = *node.block();
    layout.fillTo(block.range().start.line, block.sourceBlankLinesBefore());
    layout.append(delimiterLine(block.sourceOpenLine(), block.openLine(prefixMapping)));
    for (const auto& inner : block.innerItems()) {
      layout.fillTo(inner->range().start.line, inner->sourceBlankLinesBefore());
      layout.append(itemLine(*inner, prefixMapping, generation, true));
    }
    if (const auto close = block.closeLine(prefixMapping)) {
      layout.fillTo(block.closeDelimiter()->line, block.sourceBlankLinesBeforeClose());
      layout.append(delimiterLine(block.sourceCloseLine(), *close));
    }
  }
  const auto& trailing = document.sourceTrailingBlankLines();
  const bool useSource = std::ssize(trailing) == document.trailingBlankLines();
  for (int64_t k = 0; k < document.trailingBlankLines(); ++k) {
    layout.append(useSource ? trailing[static_cast<std::size_t>(k)] : kf::Text());
  }
  return layout.joined();
}

}  // namespace kestrow::document
