/*
 * Lists the link stretches of a row and converts between a link's zero-based index and its action
 * name; the two name functions are inverses, so numbering must change in both together.
 */
#include "app/rendered/itemviews/RowLinks.h"

#include <charconv>

namespace kestrow::rendered {

namespace {

constexpr std::string_view firstLinkAction = "open";
constexpr std::string_view laterLinkPrefix = "open-";

}  // namespace

std::vector<kf::Range> rowLinkRanges(const RowText& text) {
  std::vector<kf::Range> links;
  for (int64_t index = 0; index < text.length(); ++index) {
    const auto link = text.linkAt(index);
    if (!link) continue;
    links.push_back(link->first);
    // The loop's increment then lands just past the link, so a stretch is listed once.
    index = link->first.end() - 1;
  }
  return links;
}

std::string rowLinkActionName(size_t index) {
  if (index == 0) return std::string(firstLinkAction);
  return std::string(laterLinkPrefix) + std::to_string(index + 1);
}

std::optional<size_t> rowLinkIndexOfAction(std::string_view name) {
  if (name == firstLinkAction) return 0;
  if (!name.starts_with(laterLinkPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(laterLinkPrefix.size());
  size_t number = 0;
  // "open-3" yields 3 and so index 2; "open-3x" stops short of the end, and a bare "open-" fails
  // here, before front() could read an empty view.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // "open-1" is the first link's other spelling, and no name of ours.
  if (error != std::errc{} || end != digits.data() + digits.size() || number < 2 ||
      digits.front() == '0') {
    return std::nullopt;
  }
  return number - 1;
}

}  // namespace kestrow::rendered
