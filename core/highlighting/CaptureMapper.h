#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/themes/CodeColorMap.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

enum class CaptureSource { treeSitter, highlightJS };

// A row and a byte column in a tree-sitter tree.
struct TreePoint {
  uint32_t row = 0;
  uint32_t column = 0;

  bool operator==(const TreePoint&) const = default;
};

// One capture as the query cursor reports it: the capture name split at ".", and the captured
// node's extent in bytes of the parsed text (UTF-16, so twice the code-unit offsets).
struct HighlightRange {
  std::vector<std::string> nameComponents;
  TreePoint startPoint;
  TreePoint endPoint;
  uint32_t startByte = 0;
  uint32_t endByte = 0;

  bool operator==(const HighlightRange&) const = default;
};

// Maps tree-sitter capture names ("function.builtin") and highlight.js class names
// ("hljs-selector-tag") to the token kinds a theme colours. The longest dotted prefix the table
// knows wins; names it does not know ("variable", "constructor") have no token.
namespace CaptureMapper {

// The 62 names and their tokens.
[[nodiscard]] const std::unordered_map<std::string, themes::CodeToken>& captureToToken();

[[nodiscard]] std::optional<themes::CodeToken> codeToken(std::string_view name,
                                                         CaptureSource source);
[[nodiscard]] std::optional<themes::CodeToken> codeToken(kf::TextView name, CaptureSource source);
// The range's name components only; empty components count as absent.
[[nodiscard]] std::optional<themes::CodeToken> codeToken(const HighlightRange& range);

}  // namespace CaptureMapper

}  // namespace kestrow::highlighting
