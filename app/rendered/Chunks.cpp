/*
 * Turns the items of a group into the chunks the rendered note is laid out from. makeChunks walks
 * the items once, in order, and each pass of its loop takes either a run that belongs together or
 * one loose item, perhaps followed by a preview. What only some kinds need goes through the
 * setters into the shared extras box. computeNumbering then takes such a list and pairs every
 * chunk with its list ordinal, relying on each loose chunk holding exactly one item.
 */
#include "app/rendered/Chunks.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/rendered/NumberedListOrdinals.h"
#include "core/document/ItemNode.h"
#include "core/formatting/TypographicTransforms.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;
using Kind = ChunkValue::Kind;

int64_t startLineOf(const document::ItemNode& item) { return item.range().start.line; }

// The item's own hint wins over that of the enclosing block.
std::optional<kf::Text> languageHintOf(const document::ItemNode& item) {
  return item.ownLanguageHint() ? item.ownLanguageHint() : item.parentBlockLanguageHint();
}

// The view borrows the text, so the optional must outlive its use. In makeChunks the temporary
// from languageHintOf lives until the whole expression with the call is done.
std::optional<kf::TextView> view(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::TextView(*text);
}

}  // namespace

std::optional<kf::Text> parseStandaloneURL(kf::TextView text) { return formatting::soleURL(text); }

// A note's chunks are kept, nearly one a line, for as long as it is shown.
static_assert(sizeof(ChunkValue) <= 32);
// With its count, a box of extras takes a 96-byte block.
static_assert(sizeof(ChunkValue::Extras) <= 88);

ChunkValue ChunkValue::makeLoose(ItemNodePtr item) {
  ChunkValue chunk;
  chunk.kind = Kind::loose;
  chunk.items = ChunkItems(std::move(item));
  return chunk;
}

namespace {

// The chunk's extras with `change` made to them.
template <class Change>
void changeExtras(DefaultBoxed<ChunkValue::Extras>& extras, Change change) {
  // Copies of a chunk share one box, so the change is made to a copy and the other chunks keep
  // their values.
  ChunkValue::Extras changed = extras.get();
  change(changed);
  // Boxing drops a value equal to Extras{}: setLanguage(nullopt) on a chunk without other extras
  // leaves the box empty.
  extras = std::move(changed);
}

}  // namespace

void ChunkValue::setName(std::optional<kf::Text> value) {
  changeExtras(extras, [&](Extras& e) { e.name = std::move(value); });
}

void ChunkValue::setLanguage(std::optional<kf::Text> value) {
  changeExtras(extras, [&](Extras& e) { e.language = std::move(value); });
}

void ChunkValue::setFunction(std::optional<kf::Text> value) {
  changeExtras(extras, [&](Extras& e) { e.function = std::move(value); });
}

void ChunkValue::setColumns(std::vector<kf::Text> value) {
  changeExtras(extras, [&](Extras& e) { e.columns = std::move(value); });
}

std::vector<kf::Text> ChunkValue::shownColumns() const {
  const std::vector<kf::Text>& all = columns();
  // With 300 columns the first 256 are returned, with 3 all 3.
  const auto shown = static_cast<std::ptrdiff_t>(std::min(all.size(), maxTableViewColumns));
  return {all.begin(), all.begin() + shown};
}

void ChunkValue::setURL(kf::Text value) {
  changeExtras(extras, [&](Extras& e) { e.url = std::move(value); });
}

void ChunkValue::setNoteLink(std::optional<SoleNoteLink> value) {
  changeExtras(extras, [&](Extras& e) { e.noteLink = std::move(value); });
}

std::optional<document::NodeID> ChunkValue::firstNode() const {
  // A raw id of 0 means the node has no identity. Passing it on would make unrelated chunks look
  // like the same node.
  if (items.empty() || items.front()->id().raw == 0) return std::nullopt;
  return items.front()->id();
}

kf::Text ChunkValue::id() const {
  // Previews hold no items, so the 0 is theirs and they use lineNumber instead. The prefix keeps
  // an item and its preview apart: "loose-3" and "linkpreview-3" come from the same line.
  const int64_t firstLine = items.empty() ? 0 : startLineOf(*items.front());
  auto number = [](int64_t value) { return kf::toUtf16(std::to_string(value)); };
  switch (kind) {
    case Kind::loose:
      return u"loose-" + number(firstLine);
    case Kind::namedBlock:
      return u"block-" + name().value_or(kf::Text{}) + u"-" + number(firstLine);
    case Kind::codeBlock:
      return u"code-" + number(firstLine);
    case Kind::tableBlock:
      return u"table-" + number(firstLine);
    case Kind::mathBlock:
      return u"math-" + number(firstLine);
    case Kind::calloutBlock:
      return u"callout-" + number(firstLine);
    case Kind::footnoteBlock:
      return u"footnote-" + number(firstLine);
    case Kind::mediaGallery:
      return u"gallery-" + number(firstLine);
    case Kind::linkPreview:
      return u"linkpreview-" + number(lineNumber);
    case Kind::notePreview:
      return u"notepreview-" + number(lineNumber);
  }
  return {};
}

ChunkValue ChunkValue::replacingItems(
    const std::unordered_map<const document::ItemNode*, ItemNodePtr>& replacements) const {
  // The copy has its own item list, so swapping pointers in it leaves this chunk alone. Kind,
  // format, line number and extras carry over unchanged.
  ChunkValue result = *this;
  for (auto& item : result.items) {
    const auto found = replacements.find(item.get());
    if (found != replacements.end()) item = found->second;
  }
  return result;
}

std::vector<ChunkValue> makeChunks(const std::vector<ItemNodePtr>& items,
                                   markup::TableFormat defaultFormat) {
  std::vector<ChunkValue> chunks;
  size_t index = 0;
  // Takes the run from `index` while `matches` holds (the first item always belongs).
  auto takeRun = [&](auto&& matches) {
    // The first item is taken without asking `matches`, so index moves on even when the predicate
    // refuses everything, and the outer loop ends.
    std::vector<ItemNodePtr> run{items[index]};
    ++index;
    while (index < items.size() && matches(*items[index])) run.push_back(items[index++]);
    return ChunkItems(std::move(run));
  };
  while (index < items.size()) {
    const document::ItemNode& n = *items[index];
    const ItemType type = n.type();
    const auto& group = n.parentBlockGroupId();
    // Neighbouring blocks of one type differ in group id and stay separate chunks. Table rows
    // outside any block all lack an id, which compares equal, so consecutive ones form one table.
    auto sameTypeInGroup = [&](const document::ItemNode& other) {
      return other.type() == type && other.parentBlockGroupId() == group;
    };
    ChunkValue chunk;
    if (type == ItemType::table) {
      chunk.kind = Kind::tableBlock;
      if (group) {
        chunk.format = markup::tableFormatFromIdentifier(view(languageHintOf(n)), defaultFormat);
        chunk.setName(n.parentBlockName());
      } else {
        chunk.format = defaultFormat;
      }
      // The format must be set by now, since it decides how the first row is split into cells.
      chunk.setColumns(markup::splitCells(n.contentRawText(), chunk.format));
      chunk.items = takeRun(sameTypeInGroup);
    } else if (group &&
               (type == ItemType::media || type == ItemType::math || type == ItemType::code ||
                type == ItemType::highlight || type == ItemType::quotation ||
                type == ItemType::callout || type == ItemType::footnoteDefinition)) {
      chunk.setName(n.parentBlockName());
      switch (type) {
        case ItemType::media:
          chunk.kind = Kind::mediaGallery;
          break;
        case ItemType::math:
          chunk.kind = Kind::mathBlock;
          chunk.setFunction(languageHintOf(n));
          break;
        case ItemType::code:
          chunk.kind = Kind::codeBlock;
          chunk.setLanguage(languageHintOf(n));
          break;
        case ItemType::footnoteDefinition:
          chunk.kind = Kind::footnoteBlock;
          break;
        // Highlight, quotation and callout share this kind, but a run still stops where the type
        // changes, so a quotation followed by a callout in one group gives two chunks.
        default:
          chunk.kind = Kind::calloutBlock;
          break;
      }
      chunk.items = takeRun(sameTypeInGroup);
    } else if (type == ItemType::code) {
      // A lone code line outside a block is a code chunk of its own.
      chunk.kind = Kind::codeBlock;
      chunk.setLanguage(languageHintOf(n));
      chunk.items = takeRun([](const document::ItemNode&) { return false; });
    } else if (n.parentBlockName()) {
      chunk.kind = Kind::namedBlock;
      chunk.setName(n.parentBlockName());
      const auto name = *n.parentBlockName();
      // The type is not compared, so lines of different types in one named block stay together.
      // The group id keeps two adjacent blocks of the same name apart.
      chunk.items = takeRun([&](const document::ItemNode& other) {
        return other.parentBlockName() == name && other.parentBlockGroupId() == group;
      });
    } else {
      chunks.push_back(ChunkValue::makeLoose(items[index]));
      ++index;
      if (type == ItemType::bullet || type == ItemType::numbered || type == ItemType::plainText) {
        ChunkValue preview;
        // lineNumber is a signed 24-bit field, whose largest value is 8388607, one below the limit
        // tested here.
        assert(startLineOf(n) >= 0 && startLineOf(n) < (int64_t{1} << 23));
        preview.lineNumber = static_cast<int32_t>(startLineOf(n));
        // The address is tried first and the note link only after it, so an item gets at most one
        // preview, directly behind its loose chunk.
        if (auto url = parseStandaloneURL(n.contentRawText())) {
          preview.kind = Kind::linkPreview;
          preview.setURL(std::move(*url));
          chunks.push_back(std::move(preview));
        } else if (auto link = soleNoteLink(n)) {
          preview.kind = Kind::notePreview;
          preview.setNoteLink(std::move(link));
          chunks.push_back(std::move(preview));
        }
      }
      // The loose chunk is already stored and index advanced. Falling through would add the
      // untouched `chunk`, a loose one without an item, and computeNumbering reads the front item
      // of every loose chunk.
      continue;
    }
    chunks.push_back(std::move(chunk));
  }
  // Kept for as long as the note is shown: the room the list grew by is given back.
  chunks.shrink_to_fit();
  return chunks;
}

GroupNumbering computeNumbering(const std::vector<ChunkValue>& chunks) {
  std::vector<int64_t> levels;
  for (const auto& chunk : chunks) {
    if (chunk.kind == Kind::loose) levels.push_back(chunk.items.front()->indentLevel());
  }
  const auto ordinals = numberedListOrdinalsForLevels(levels);
  GroupNumbering numbering;
  numbering.indexed.reserve(chunks.size());
  size_t loose = 0;
  for (const auto& chunk : chunks) {
    int64_t looseIndex = 0;
    if (chunk.kind == Kind::loose) {
      // Ordinals exist for loose chunks only, in the order the first loop met them, so both loops
      // must pick the same chunks. For loose, code, loose the indexes are ordinals[0], 0 and
      // ordinals[1].
      looseIndex = ordinals[loose++];
    } else if (chunk.kind == Kind::linkPreview || chunk.kind == Kind::notePreview) {
      numbering.previewLines.insert(chunk.lineNumber);
    }
    numbering.indexed.push_back({chunk, looseIndex});
  }
  return numbering;
}

}  // namespace kestrow::rendered
