#include "core/autocomplete/AutocompleteLineSnapshot.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::autocomplete {

namespace {

struct CaretLine {
  kf::Text text;
  int64_t startOffset = 0;
  int64_t number = 0;
};

// The line holding the caret, split at line feeds only, as every reader of note text splits:
// a carriage return stays in its line. A caret on a line feed belongs to the line it ends.
std::optional<CaretLine> caretLine(kf::TextView text, int64_t caretOffset) {
  const auto length = static_cast<int64_t>(text.size());
  if (caretOffset < 0 || caretOffset > length) return std::nullopt;
  const kf::TextView before = text.substr(0, static_cast<std::size_t>(caretOffset));
  const std::size_t lastFeed = before.rfind(u'\n');
  const std::size_t start = lastFeed == kf::TextView::npos ? 0 : lastFeed + 1;
  std::size_t end = text.find(u'\n', static_cast<std::size_t>(caretOffset));
  if (end == kf::TextView::npos) end = text.size();
  const auto number =
      std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start), u'\n');
  return CaretLine{.text = kf::Text(text.substr(start, end - start)),
                   .startOffset = static_cast<int64_t>(start),
                   .number = static_cast<int64_t>(number)};
}

}  // namespace

std::optional<AutocompleteLineSnapshot::EnclosingBlock> enclosingBlockInTree(
    const document::DocumentNode& document, int64_t lineNumber) {
  kf::assertMain();
  // The top-level nodes stand in line order and do not overlap: only the last node starting
  // above the line can hold it, found by a search on every key. A block holds the lines past its
  // opener up to its closer or, left unclosed where an item of another group ended it, up to its
  // last member: the items after it are nodes of their own.
  const std::vector<document::Node>& children = document.children();
  const auto after = std::ranges::lower_bound(children, lineNumber, {}, &document::Node::startLine);
  if (after == children.begin()) return std::nullopt;
  const document::BlockNode* block = std::prev(after)->block();
  if (block == nullptr) return std::nullopt;
  const int64_t opener = block->openDelimiter().line;
  if (opener < lineNumber && lineNumber <= document::DocumentBuilder::lastLine(*std::prev(after))) {
    return AutocompleteLineSnapshot::EnclosingBlock{.type = block->type(), .openerLine = opener};
  }
  return std::nullopt;
}

AutocompleteLineSnapshot AutocompleteLineSnapshot::from(const document::DocumentNode& document,
                                                        int64_t lineNumber, kf::Text lineText,
                                                        int64_t lineStartOffset) {
  return AutocompleteLineSnapshot{.lineText = std::move(lineText),
                                  .lineStartOffset = lineStartOffset,
                                  .lineNumber = lineNumber,
                                  .enclosingBlock = enclosingBlockInTree(document, lineNumber)};
}

std::optional<AutocompleteLineSnapshot> AutocompleteLineSnapshot::from(
    const document::DocumentNode& document, kf::TextView text, int64_t caretOffset) {
  auto line = caretLine(text, caretOffset);
  if (!line) return std::nullopt;
  return from(document, line->number, std::move(line->text), line->startOffset);
}

std::optional<AutocompleteLineSnapshot> AutocompleteLineSnapshot::from(
    kf::TextView text, int64_t caretOffset, markup::ItemTypeSet lockedTypes,
    const BlockContextScanner& scanner) {
  auto line = caretLine(text, caretOffset);
  if (!line) return std::nullopt;
  std::optional<EnclosingBlock> enclosing;
  if (const auto open = scanner.openBlock(text, line->number, lockedTypes)) {
    enclosing = EnclosingBlock{.type = open->type, .openerLine = open->openerLine};
  }
  return AutocompleteLineSnapshot{.lineText = std::move(line->text),
                                  .lineStartOffset = line->startOffset,
                                  .lineNumber = line->number,
                                  .enclosingBlock = enclosing};
}

}  // namespace kestrow::autocomplete
