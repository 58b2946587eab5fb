#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// The links a row shows, in reading order, each as the stretch a click on it follows
// (neighbouring runs of one address are one link). A create-link (to a note not made yet) is no
// link: a click on it makes the note.
[[nodiscard]] std::vector<kf::Range> rowLinkRanges(const RowText& text);

// The name, in the group "link", of the action that follows the row's link at `index` (from 0):
// "open" for the first, then "open-2", "open-3" and so on.
[[nodiscard]] std::string rowLinkActionName(size_t index);

// The index of the link the action `name` follows, when it names one.
[[nodiscard]] std::optional<size_t> rowLinkIndexOfAction(std::string_view name);

}  // namespace kestrow::rendered
