#pragma once

#include "core/markup/ItemType.h"

namespace kestrow::markup {

// Running text, tasks and block content: an item of these types reaches no item but its own.
// Directives, headings and rules reach other items' resolution, sections or segments, and
// comments, metadata and footnote definitions what other lines show.
bool isLocalContent(ItemType type);

}  // namespace kestrow::markup
