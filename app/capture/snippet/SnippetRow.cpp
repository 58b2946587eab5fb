/*
 * Builds the snippet's rows, each factory filling just the fields its kind uses and leaving the
 * rest at their defaults, and derives a row's identity from its kind and line.
 */
#include "app/capture/snippet/SnippetRow.h"

#include <string>
#include <utility>

#include "core/document/ItemNode.h"

namespace kestrow::capture {

SnippetRow SnippetRow::item(document::ItemPtr node, int64_t displayNumber, int64_t line) {
  SnippetRow row;
  row.kind = Kind::item;
  row.node = std::move(node);
  row.displayNumber = displayNumber;
  row.line = line;
  return row;
}

SnippetRow SnippetRow::blockTitle(kf::Text name, markup::ItemType accentType, int64_t line) {
  SnippetRow row;
  row.kind = Kind::blockTitle;
  row.name = std::move(name);
  row.accentType = accentType;
  row.line = line;
  return row;
}

SnippetRow SnippetRow::linkCard(kf::Text url, int64_t line) {
  SnippetRow row;
  row.kind = Kind::linkCard;
  row.url = std::move(url);
  row.line = line;
  return row;
}

SnippetRow SnippetRow::noteCard(kf::Text target, int64_t line) {
  SnippetRow row;
  row.kind = Kind::noteCard;
  row.target = std::move(target);
  row.line = line;
  return row;
}

kf::Text SnippetRow::id() const {
  const char* letter = "i";
  switch (kind) {
    case Kind::item: letter = "i"; break;
    case Kind::blockTitle: letter = "t"; break;
    case Kind::linkCard: letter = "l"; break;
    case Kind::noteCard: letter = "n"; break;
  }
  return kf::toUtf16(std::string(letter) + std::to_string(line));
}

}  // namespace kestrow::capture
