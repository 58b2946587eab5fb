#include "core/document/DocumentSerializer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/DocumentNode.h"
#include "core/document/SourceText.h"

namespace kestrow::document {

namespace {

// UTF-16 pieces appended as UTF-8, through a small buffer so that no byte is written twice. A
// lead surrogate ending one piece is paired with a trail starting the next, so the bytes are those
// of the pieces joined first.
class Utf8Bytes {
 public:
  // Most notes are mostly ASCII: a unit each, with some room for the rest.
  void reserve(std::size_t units) {
    if (units > 0) bytes_.reserve(units + units / 8);
  }
  void append(kf::TextView text) {
    std::size_t at = 0;
    while (at < text.size()) {
      if (pendingLead_ == 0 && text[at] < 0x80) {
        at = appendAsciiRun(text, at);
      } else {
        appendUnit(text[at++]);
      }
    }
  }

  [[nodiscard]] std::string take() && {
    if (pendingLead_ != 0) put(replacement);
    flush();
    return std::move(bytes_);
  }

 private:
  static constexpr char32_t replacement = 0xFFFD;

  static bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
  static bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
  static char32_t combined(char16_t lead, char16_t trail) {
    return 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (trail - 0xDC00);
  }

  // The ASCII units from `from` on, as many as the buffer holds, copied a byte each; returns
  // where they stop.
  std::size_t appendAsciiRun(kf::TextView text, std::size_t from) {
    if (used_ == buffer_.size()) flush();
    const std::size_t end = std::min(text.size(), from + (buffer_.size() - used_));
    char* out = buffer_.data() + used_;
    std::size_t at = from;
    while (at < end && text[at] < 0x80) *out++ = static_cast<char>(text[at++]);
    used_ += at - from;
    return at;
  }

  void appendUnit(char16_t unit) {
    if (pendingLead_ != 0) {
      const char16_t lead = std::exchange(pendingLead_, 0);
      if (isTrail(unit)) {
        put(combined(lead, unit));
        return;
      }
      put(replacement);
    }
    if (unit < 0x80) {
      if (used_ == buffer_.size()) flush();
      buffer_[used_++] = static_cast<char>(unit);
    } else if (isLead(unit)) {
      pendingLead_ = unit;
    } else {
      put(isTrail(unit) ? replacement : unit);
    }
  }

  void put(char32_t c) {
    if (used_ + 4 > buffer_.size()) flush();
    char* out = buffer_.data() + used_;
    const auto byte = [](char32_t value) { return static_cast<char>(value); };
    if (c < 0x80) {
      out[0] = byte(c);
      used_ += 1;
    } else if (c < 0x800) {
      out[0] = byte(0xC0 | (c >> 6));
      out[1] = byte(0x80 | (c & 0x3F));
      used_ += 2;
    } else if (c < 0x10000) {
      out[0] = byte(0xE0 | (c >> 12));
      out[1] = byte(0x80 | ((c >> 6) & 0x3F));
      out[2] = byte(0x80 | (c & 0x3F));
      used_ += 3;
    } else {
      out[0] = byte(0xF0 | (c >> 18));
      out[1] = byte(0x80 | ((c >> 12) & 0x3F));
      out[2] = byte(0x80 | ((c >> 6) & 0x3F));
      out[3] = byte(0x80 | (c & 0x3F));
      used_ += 4;
    }
  }
  void flush() {
    bytes_.append(buffer_.data(), used_);
    used_ = 0;
  }

  std::string bytes_;
  std::array<char, 4096> buffer_;
  std::size_t used_ = 0;
  char16_t pendingLead_ = 0;
};

// UTF-16 pieces appended as they are.
class Utf16Text {
 public:
  void reserve(std::size_t units) { text_.reserve(units); }
  void append(kf::TextView text) { text_.append(text); }
  [[nodiscard]] kf::Text take() && { return std::move(text_); }

 private:
  kf::Text text_;
};

// The lines being laid out, joined by line feeds, with the number of the next line.
template <typename Out>
class LineLayout {
 public:
  explicit LineLayout(std::size_t expectedUnits) { out_.reserve(expectedUnits); }
  // Empty lines up to `line`; the texts read there when exactly that many stood there.
  void fillTo(int64_t line, const std::vector<kf::Text>& sourceBlanks) {
    const int64_t missing = line - lineCount_;
    if (missing <= 0) return;
    const bool useSource = std::ssize(sourceBlanks) == missing;
    for (int64_t k = 0; k < missing; ++k) {
      append(useSource ? kf::TextView(sourceBlanks[static_cast<std::size_t>(k)]) : kf::TextView());
    }
  }
  // One line, given as its text or as two pieces written one after the other.
  void append(kf::TextView line, kf::TextView rest = {}) {
    if (lineCount_++ > 0) out_.append(u"\n");
    out_.append(line);
    if (!rest.empty()) out_.append(rest);
  }
  [[nodiscard]] auto joined() && { return std::move(out_).take(); }

 private:
  Out out_;
  int64_t lineCount_ = 0;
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

// What the user typed while the tree would still write the line it was read as. An item marked
// as unchanged since its line was recorded under `mapping` writes that line without making
// the normalized one: a save after an open then makes no line for the lines not edited.
template <typename Out>
void appendItemLine(LineLayout<Out>& layout, ItemNode& item, const markup::PrefixMapping& mapping,
                    uint64_t generation, bool isBlockInner, bool trustsMarks) {
  if (trustsMarks) {
    if (const auto marked = item.markedSourcePieces(isBlockInner)) {
      layout.append(marked->head, marked->tail);
      return;
    }
  }
  const kf::Text& normalized = normalizedLine(item, mapping, generation, isBlockInner);
  if (const auto source = item.sourcePiecesWriting(normalized, isBlockInner)) {
    layout.append(source->head, source->tail);
  } else {
    layout.append(normalized);
  }
}

kf::Text delimiterLine(const std::optional<SourceDelimiter>& source, kf::Text normalized) {
  if (source && source->normalized == normalized) return source->text;
  return normalized;
}

template <typename Out>
auto serialized(const DocumentNode& document, const markup::PrefixMapping& mapping,
                std::size_t expectedUnits) {
  const uint64_t generation = DocumentSerializer::mappingGeneration(mapping);
  const bool trustsMarks = SourceTextRecorder::marksLinesUnder(mapping);
  LineLayout<Out> layout(expectedUnits);
  for (const Node& node : document.children()) {
    if (ItemNode* item = node.item()) {
      layout.fillTo(item->range().start.line, item->sourceBlankLinesBefore());
      appendItemLine(layout, *item, mapping, generation, false, trustsMarks);
      continue;
    }
    const BlockNode& block = *node.block();
    layout.fillTo(block.range().start.line, block.sourceBlankLinesBefore());
    layout.append(delimiterLine(block.sourceOpenLine(), block.openLine(mapping)));
    for (const auto& inner : block.innerItems()) {
      layout.fillTo(inner->range().start.line, inner->sourceBlankLinesBefore());
      appendItemLine(layout, *inner, mapping, generation, true, trustsMarks);
    }
    if (const auto close = block.closeLine(mapping)) {
      layout.fillTo(block.closeDelimiter()->line, block.sourceBlankLinesBeforeClose());
      layout.append(delimiterLine(block.sourceCloseLine(), *close));
    }
  }
  const auto& trailing = document.sourceTrailingBlankLines();
  const bool useSource = std::ssize(trailing) == document.trailingBlankLines();
  for (int64_t k = 0; k < document.trailingBlankLines(); ++k) {
    layout.append(useSource ? kf::TextView(trailing[static_cast<std::size_t>(k)]) : kf::TextView());
  }
  return std::move(layout).joined();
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
  return serialized<Utf16Text>(document, prefixMapping, expectedUnits);
}

std::string DocumentSerializer::serializeUtf8(const DocumentNode& document) const {
  return serialized<Utf8Bytes>(document, prefixMapping, expectedUnits);
}

}  // namespace kestrow::document
