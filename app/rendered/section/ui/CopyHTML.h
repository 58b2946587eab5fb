#pragma once

#include <optional>

#include "app/rendered/Chunks.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {
class CategoryGroup;
class RenderedSection;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

struct SectionEnvironment;

// The HTML flavour of a copy from the pane, as the rendered note's HTML export writes the same
// content: the section with its heading and groups, one chunk of a group, one item. None when
// the content has no HTML form. Main thread (reads the application's settings).
[[nodiscard]] std::optional<kf::Text> sectionCopyHTML(const RenderedSection& section,
                                                      const SectionEnvironment& environment);
[[nodiscard]] std::optional<kf::Text> chunkCopyHTML(const ChunkValue& chunk,
                                                    const CategoryGroup& group,
                                                    const SectionEnvironment& environment);
[[nodiscard]] std::optional<kf::Text> itemCopyHTML(const document::ItemNode& item,
                                                   const SectionEnvironment& environment);

}  // namespace kestrow::rendered::ui
