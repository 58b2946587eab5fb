/*
 * Maps the symbol names carried by toolbar entries, smart folder chips and the search bar to icon
 * names of the desktop theme, comparing the name with one literal after another. The match is
 * exact and case-sensitive, and the results are string literals, so a caller may keep the pointer.
 */
#pragma once

#include <string_view>

namespace kestrow::notelist::browser::ui {

// The icon of the desktop's icon theme that stands for one of the browser's symbol names.
[[nodiscard]] inline const char* browserIconName(std::string_view symbol) {
  if (symbol == "gearshape") return "emblem-system-symbolic";
  if (symbol == "list.bullet") return "view-list-symbolic";
  if (symbol == "magnifyingglass") return "system-search-symbolic";
  if (symbol == "pencil.line") return "document-new-symbolic";
  if (symbol == "folder") return "folder-open-symbolic";
  if (symbol == "sidebar.right") return "view-dual-symbolic";
  if (symbol == "bookmark") return "bookmark-new-symbolic";
  if (symbol == "checkmark.square") return "object-select-symbolic";
  if (symbol == "exclamationmark.circle") return "dialog-warning-symbolic";
  if (symbol == "trash") return "user-trash-symbolic";
  if (symbol == "arrow.up.right.square") return "go-jump-symbolic";
  if (symbol == "square") return "checkbox-symbolic";
  if (symbol == "number") return "format-justify-left-symbolic";
  if (symbol == "quote.bubble") return "format-text-italic-symbolic";
  if (symbol == "circle.fill") return "media-record-symbolic";
  // Gives the same icon as "bookmark", so the two symbols cannot be told apart by their picture.
  if (symbol == "tag") return "bookmark-new-symbolic";
  if (symbol == "star") return "starred-symbolic";
  // A name no line above matches, the empty one included, ends here, so the result is never null.
  return "text-x-generic-symbolic";
}

}  // namespace kestrow::notelist::browser::ui
