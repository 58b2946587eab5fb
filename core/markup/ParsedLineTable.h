#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class LineGrammar;
struct LineShape;

// A whole note read by the line grammar, kept compact: one small record per line whose texts
// are ranges in the note text instead of owned copies. A long note read into `ParsedLine`s
// takes about twelve times its own size in small allocations; this takes one array of about
// the note's size, which is what makes a cold load of a long note cheap.
//
// The table BORROWS the text it was read from (like a string view): the text must outlive the
// table and stay unchanged. `line(i)` gives exactly the `ParsedLine` that `MarkupParser::parse`
// gives for line i, owning its texts.
class ParsedLineTable {
 public:
  ParsedLineTable() = default;

  // Reads every line of `text` (split at each line feed, as `kf::splitLinesLf` does).
  static ParsedLineTable read(const LineGrammar& grammar, kf::TextView text, ItemTypeSet disabled,
                              bool multiLineBlocksDisabled);

  [[nodiscard]] std::size_t size() const { return lineCount_; }
  [[nodiscard]] bool empty() const { return lineCount_ == 0; }

  // The line exactly as written (no line feed).
  [[nodiscard]] kf::TextView rawText(std::size_t index) const;
  [[nodiscard]] ItemType type(std::size_t index) const;
  [[nodiscard]] kf::TextView content(std::size_t index) const;
  [[nodiscard]] int indentLevel(std::size_t index) const;
  [[nodiscard]] bool isBlockDelimiter(std::size_t index) const;
  [[nodiscard]] bool hasLanguageHint(std::size_t index) const;
  [[nodiscard]] std::optional<kf::TextView> calloutId(std::size_t index) const;

  [[nodiscard]] ParsedLine line(std::size_t index) const;
  [[nodiscard]] std::vector<ParsedLine> lines() const;

 private:
  // Offsets of the texts are counted from the line's start in the note, or, for a line the
  // grammar normalized, from the start of its normalized text.
  struct Record {
    uint32_t start = 0;  // the line's start in the note; it runs to the next line feed
    uint32_t contentOffset = 0;
    uint32_t contentLength = 0;
    uint32_t hintOffset = 0;
    uint32_t hintLength = 0;
    uint32_t clauseOffset = 0;
    uint32_t clauseLength = 0;
    ItemType type = ItemType::plainText;
    uint8_t target = noTarget;  // the completion target's raw enum value
    uint8_t flags = 0;
    uint8_t indentLevel = 0;
    uint16_t callout = 0;  // 0: none; else an index + 1 into calloutIds_ (one per mapping entry)
  };
  static constexpr uint8_t noTarget = UINT8_MAX;
  enum Flag : uint8_t {
    escaped = 1,
    blockDelimiter = 2,
    namedBlockOpener = 4,
    blockScope = 8,
    hasHint = 16,
    hasClause = 32,
    clauseIsDestination = 64,
    normalized = 128,
  };

  [[nodiscard]] kf::TextView base(std::size_t index, const Record& record) const;
  [[nodiscard]] static kf::TextView slice(kf::TextView base, uint32_t offset, uint32_t length);

  kf::TextView text_;
  std::size_t lineCount_ = 0;
  std::vector<Record> records_;
  // The normalized texts, by line index in ascending order.
  std::vector<std::pair<std::size_t, kf::Text>> normalizedTexts_;
  std::vector<kf::Text> calloutIds_;
  // A text too long for 32-bit offsets is kept as owned lines instead.
  std::vector<ParsedLine> owned_;
};

}  // namespace kestrow::markup
