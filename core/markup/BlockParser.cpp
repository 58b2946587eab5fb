#include "core/markup/BlockParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/Hasher.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

using Block = BlockStructureCache::Block;
using LineRole = BlockStructureCache::LineRole;

bool isMarked(const ParsedLine& line) { return line.isBlockDelimiter || line.isNamedBlockOpener; }

bool opensBlock(const ParsedLine& line, bool blocksDisabled) {
  return !blocksDisabled && isMarked(line);
}

// A plain delimiter (no hint) can close a block of its type; a callout one only a block of
// the same callout.
bool canClose(const ParsedLine& line) {
  return line.isBlockDelimiter && !line.languageHint.has_value();
}

// The pairing pass reads lines from either of two sources: owned lines, or a table that
// makes a line on request and answers the pairing's questions without making one.
class LineSpan {
 public:
  explicit LineSpan(std::span<const ParsedLine> lines) : lines_(lines) {}
  [[nodiscard]] std::size_t size() const { return lines_.size(); }
  [[nodiscard]] const ParsedLine& line(std::size_t index) const { return lines_[index]; }
  [[nodiscard]] bool canClose(std::size_t index) const { return markup::canClose(lines_[index]); }
  [[nodiscard]] ItemType type(std::size_t index) const { return lines_[index].type; }
  [[nodiscard]] std::optional<kf::Text> calloutId(std::size_t index) const {
    return lines_[index].calloutId;
  }
  [[nodiscard]] int64_t lineNumber(std::size_t index) const { return lines_[index].lineNumber; }

 private:
  std::span<const ParsedLine> lines_;
};

class LineTable {
 public:
  explicit LineTable(const ParsedLineTable& table) : table_(table) {}
  [[nodiscard]] std::size_t size() const { return table_.size(); }
  [[nodiscard]] ParsedLine line(std::size_t index) const { return table_.line(index); }
  [[nodiscard]] bool canClose(std::size_t index) const {
    return table_.isBlockDelimiter(index) && !table_.hasLanguageHint(index);
  }
  [[nodiscard]] ItemType type(std::size_t index) const { return table_.type(index); }
  [[nodiscard]] std::optional<kf::Text> calloutId(std::size_t index) const {
    const std::optional<kf::TextView> id = table_.calloutId(index);
    return id ? std::optional<kf::Text>(*id) : std::nullopt;
  }
  [[nodiscard]] int64_t lineNumber(std::size_t index) const { return static_cast<int64_t>(index); }

 private:
  const ParsedLineTable& table_;
};

// For each type (and each callout id), the positions of the lines that could close a block
// of it, ascending. Finding an opener's closer is then a bisection, so a note full of
// unclosed openers still pairs in n log n.
class CloserIndex {
 public:
  template <class Lines>
  explicit CloserIndex(const Lines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines.canClose(i)) continue;
      const ItemType type = lines.type(i);
      if (type == ItemType::callout) {
        byCallout_[lines.calloutId(i)].push_back(i);
      } else {
        byType_[static_cast<std::size_t>(type)].push_back(i);
      }
    }
  }

  // The first closer of `opener` after position `openerIndex`.
  [[nodiscard]] std::optional<std::size_t> closerAfter(std::size_t openerIndex,
                                                       const ParsedLine& opener) const {
    const std::vector<std::size_t>* positions = find(opener);
    if (positions == nullptr) return std::nullopt;
    const auto next = std::upper_bound(positions->begin(), positions->end(), openerIndex);
    if (next == positions->end()) return std::nullopt;
    return *next;
  }

 private:
  [[nodiscard]] const std::vector<std::size_t>* find(const ParsedLine& line) const {
    if (line.type == ItemType::callout) {
      const auto found = byCallout_.find(line.calloutId);
      return found == byCallout_.end() ? nullptr : &found->second;
    }
    return &byType_[static_cast<std::size_t>(line.type)];
  }

  std::array<std::vector<std::size_t>, itemTypeCount> byType_;
  // Two absent ids are the same callout; an absent and a present one are not.
  std::map<std::optional<kf::Text>, std::vector<std::size_t>> byCallout_;
};

// An opener with no closer stands for itself as a paragraph of its whole trimmed text.
ProcessedItem unclosedOpenerItem(const ParsedLine& line) {
  return ProcessedItem{
      .type = ItemType::plainText,
      .indentLevel = line.indentLevel,
      .content = kf::trimmed(line.rawText),
      .lineNumber = line.lineNumber,
  };
}

Block blockOpenedBy(const ParsedLine& opener) {
  return Block{
      .type = opener.type,
      .groupId = BlockParser::blockGroupId(opener.lineNumber, opener.type),
      .blockName =
          opener.isNamedBlockOpener ? std::optional<kf::Text>(opener.content) : std::nullopt,
      .languageHint = opener.languageHint,
      .calloutId = opener.calloutId,
  };
}

// The texts every item of a block carries (its group id among them), boxed once for all of its
// items to share.
struct BlockTexts {
  kf::BoxedOptional<ProcessedItem::Extras> extras;

  static BlockTexts of(const Block& block) {
    return BlockTexts{
        .extras = ProcessedItem::boxedExtras({.blockGroupId = block.groupId,
                                              .blockName = block.blockName,
                                              .languageHint = block.languageHint,
                                              .calloutId = block.calloutId}),
    };
  }
};

// The opening item (with the block's name as content) or the closing one (empty content).
ProcessedItem delimiterItem(const Block& block, const BlockTexts& texts, int64_t lineNumber,
                            bool isOpening) {
  return ProcessedItem{
      .type = block.type,
      .isEscaped = block.type == ItemType::escape,
      .isBlock = true,
      .isBlockDelimiter = true,
      .content = isOpening ? block.blockName.value_or(kf::Text()) : kf::Text(),
      .lineNumber = lineNumber,
      .extras = texts.extras,
  };
}

// Nothing for a blank line of a block whose content is trimmed.
std::optional<ProcessedItem> contentItem(const Block& block, const BlockTexts& texts,
                                         const ParsedLine& line) {
  const bool keepsRaw = BlockParser::keepsRawContent(block.type);
  kf::Text content = keepsRaw ? line.rawText : kf::trimmed(line.rawText);
  if (!keepsRaw && content.empty()) return std::nullopt;
  const bool keepsIndent = block.type == ItemType::bullet || block.type == ItemType::numbered;
  return ProcessedItem{
      .type = block.type,
      .isBlock = true,
      .indentLevel = keepsIndent ? line.indentLevel : 0,
      .content = std::move(content),
      .lineNumber = line.lineNumber,
      .extras = texts.extras,
  };
}

// Texts enter the fingerprint unit for unit. The hasher's own text form is canonical, so a
// name retyped in another normal form would keep its fingerprint and replay the old spelling.
void combineExactText(kf::Hasher& hasher, kf::TextView text) {
  hasher.combineInt(static_cast<int64_t>(text.size()));
  hasher.combineBytes(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

ProcessedItem standaloneItem(const ParsedLine& line, bool blocksDisabled) {
  return opensBlock(line, blocksDisabled) ? unclosedOpenerItem(line)
                                          : ProcessedItem::fromLine(line);
}

// The full pass; writes one role per line into `roles` when it is given.
template <class Lines>
std::vector<ProcessedItem> pairBlocks(const Lines& lines, bool blocksDisabled,
                                      std::vector<LineRole>* roles) {
  std::vector<ProcessedItem> items;
  items.reserve(lines.size());
  if (roles != nullptr) roles->assign(lines.size(), LineRole::standalone());
  const std::optional<CloserIndex> closers =
      blocksDisabled ? std::nullopt : std::optional<CloserIndex>(CloserIndex(lines));

  for (std::size_t i = 0; i < lines.size();) {
    // A reference into owned lines, or a line the table made for this step.
    decltype(auto) opener = lines.line(i);
    if (!opensBlock(opener, blocksDisabled)) {
      items.push_back(ProcessedItem::fromLine(std::move(opener)));
      ++i;
      continue;
    }
    const std::optional<std::size_t> closer = closers->closerAfter(i, opener);
    if (!closer) {
      items.push_back(unclosedOpenerItem(opener));
      ++i;
      continue;
    }
    const Block block = blockOpenedBy(opener);
    const BlockTexts texts = BlockTexts::of(block);
    items.push_back(delimiterItem(block, texts, lines.lineNumber(i), true));
    items.push_back(delimiterItem(block, texts, lines.lineNumber(*closer), false));
    for (std::size_t k = i + 1; k < *closer; ++k) {
      if (auto item = contentItem(block, texts, lines.line(k))) items.push_back(std::move(*item));
    }
    if (roles != nullptr) {
      (*roles)[i] = LineRole::blockDelimiter(block);
      for (std::size_t k = i + 1; k < *closer; ++k) (*roles)[k] = LineRole::blockContent(block);
      (*roles)[*closer] = LineRole::blockDelimiter(block);
    }
    i = *closer + 1;
  }
  return items;
}

}  // namespace

std::vector<ProcessedItem> BlockParser::process(std::span<const ParsedLine> lines,
                                                ItemTypeSet /*lockedTypes*/, bool blocksDisabled) {
  return processRecordingRoles(lines, blocksDisabled, nullptr);
}

std::vector<ProcessedItem> BlockParser::processTable(const ParsedLineTable& lines,
                                                     ItemTypeSet /*lockedTypes*/,
                                                     bool blocksDisabled) {
  return pairBlocks(LineTable(lines), blocksDisabled, nullptr);
}

std::vector<ProcessedItem> BlockParser::processCached(std::span<const ParsedLine> lines,
                                                      ItemTypeSet lockedTypes, bool blocksDisabled,
                                                      BlockStructureCache& cache) {
  const int64_t fingerprint = structureFingerprint(lines, lockedTypes, blocksDisabled);
  if (fingerprint == cache.fingerprint && cache.lineRoles.size() == lines.size()) {
    return processReusingRoles(lines, blocksDisabled, cache.lineRoles);
  }
  std::vector<LineRole> roles;
  auto items = processRecordingRoles(lines, blocksDisabled, &roles);
  cache.fingerprint = fingerprint;
  cache.lineRoles = std::move(roles);
  return items;
}

bool BlockParser::keepsRawContent(ItemType type) {
  switch (type) {
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::code:
    case ItemType::comment:
    case ItemType::footnoteDefinition:
    case ItemType::callout:
    case ItemType::escape:
      return true;
    default:
      return false;
  }
}

kf::Text BlockParser::blockGroupId(int64_t openerLineNumber, ItemType type) {
  kf::Text id = u"block-";
  id += kf::toUtf16(std::to_string(openerLineNumber));
  id += u'-';
  id += rawValue(type);
  return id;
}

bool BlockParser::isBlockGroupId(kf::TextView id, int64_t openerLineNumber, ItemType type) {
  constexpr std::u16string_view prefix = u"block-";
  if (id.size() < prefix.size() || id.substr(0, prefix.size()) != prefix) return false;
  id.remove_prefix(prefix.size());
  // The number as std::to_string writes it: a sign for a negative one, then its decimal digits
  // without leading zeros, one code unit a digit. The digits are read and their value compared,
  // so that nothing is written out; a run longer than any int64_t's stops the reading before it
  // could overflow.
  if (openerLineNumber < 0) {
    if (id.empty() || id.front() != u'-') return false;
    id.remove_prefix(1);
  }
  const uint64_t magnitude = openerLineNumber < 0 ? 0 - static_cast<uint64_t>(openerLineNumber)
                                                  : static_cast<uint64_t>(openerLineNumber);
  constexpr std::size_t longestDigits = 19;
  uint64_t value = 0;
  std::size_t length = 0;
  for (; length < id.size() && id[length] >= u'0' && id[length] <= u'9'; ++length) {
    if (length == longestDigits) return false;
    value = value * 10 + static_cast<uint64_t>(id[length] - u'0');
  }
  if (length == 0 || (length > 1 && id.front() == u'0') || value != magnitude) return false;
  id.remove_prefix(length);
  return !id.empty() && id.front() == u'-' && id.substr(1) == rawValue(type);
}

int64_t BlockParser::structureFingerprint(std::span<const ParsedLine> lines,
                                          ItemTypeSet lockedTypes, bool blocksDisabled) {
  kf::Hasher hasher;
  hasher.combineInt(static_cast<int64_t>(lines.size()));
  hasher.combineBool(blocksDisabled);
  std::vector<kf::TextView> locked;
  for (ItemType type : lockedTypes.members()) locked.push_back(rawValue(type));
  std::sort(locked.begin(), locked.end());
  for (kf::TextView raw : locked) combineExactText(hasher, raw);

  for (const ParsedLine& line : lines) {
    hasher.combineBool(line.isBlockDelimiter);
    hasher.combineBool(line.isNamedBlockOpener);
    combineExactText(hasher, rawValue(line.type));
    if (!isMarked(line)) continue;
    combineExactText(hasher, line.content);
    hasher.combineOptional(line.languageHint, combineExactText);
    hasher.combineOptional(line.calloutId, combineExactText);
    // A block's group id names its opener's line number, which the replay takes from the
    // cached role: lines renumbered under an unchanged structure must not replay stale ids.
    hasher.combineInt(line.lineNumber);
  }
  return std::bit_cast<int64_t>(hasher.finish());
}

std::vector<ProcessedItem> BlockParser::processRecordingRoles(std::span<const ParsedLine> lines,
                                                              bool blocksDisabled,
                                                              std::vector<LineRole>* roles) {
  return pairBlocks(LineSpan(lines), blocksDisabled, roles);
}

std::vector<ProcessedItem> BlockParser::processReusingRoles(std::span<const ParsedLine> lines,
                                                            bool blocksDisabled,
                                                            std::span<const LineRole> roles) {
  std::vector<ProcessedItem> items;
  items.reserve(lines.size());
  std::vector<ProcessedItem> pendingContent;
  bool insideBlock = false;
  // Each line's role holds its own copy of its block: the texts boxed for the last block are
  // kept for the lines that follow in the same block.
  const Block* boxedBlock = nullptr;
  BlockTexts texts;
  const auto textsOf = [&](const Block& block) -> const BlockTexts& {
    if (boxedBlock == nullptr || !(*boxedBlock == block)) {
      texts = BlockTexts::of(block);
      boxedBlock = &block;
    }
    return texts;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine& line = lines[i];
    if (const auto* delimiter = std::get_if<LineRole::BlockDelimiter>(&roles[i].role)) {
      items.push_back(delimiterItem(delimiter->block, textsOf(delimiter->block), line.lineNumber,
                                    !insideBlock));
      if (insideBlock) {
        std::move(pendingContent.begin(), pendingContent.end(), std::back_inserter(items));
        pendingContent.clear();
      }
      insideBlock = !insideBlock;
    } else if (const auto* content = std::get_if<LineRole::BlockContent>(&roles[i].role)) {
      if (auto item = contentItem(content->block, textsOf(content->block), line))
        pendingContent.push_back(std::move(*item));
    } else {
      items.push_back(standaloneItem(line, blocksDisabled));
    }
  }
  return items;
}

}  // namespace kestrow::markup
