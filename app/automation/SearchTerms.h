#pragma once

#include <optional>
#include <span>
#include <string>

namespace kestrow::automation {

// The full-text query of what a user typed into the desktop search: every word (the terms split
// again at white space) becomes a quoted prefix phrase ("pla"* finds "Plan"), its own double
// quotes doubled, so no word can change the query's structure; the phrases must all match.
// Bytes that are not UTF-8 are replaced. None when no word is left.
[[nodiscard]] std::optional<std::string> ftsMatchExpression(std::span<const std::string> terms);

}  // namespace kestrow::automation
