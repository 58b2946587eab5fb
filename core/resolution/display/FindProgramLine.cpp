#include "core/resolution/display/FindProgramLine.h"

#include <optional>

#include "core/resolution/handlers/ParseInnerPrefix.h"

namespace kestrow::resolution::ResolutionCore {

using markup::ItemType;

bool targetsFindDirective(ItemType type, kf::TextView content,
                          const markup::PrefixMapping& mapping) {
  if (type == ItemType::find) return true;
  if (type != ItemType::removal) return false;
  // Each round strips one removal prefix, so the loop ends within the text's length.
  kf::Text text(content);
  while (true) {
    std::optional<InnerPrefix> inner =
        parseInnerPrefix(text, mapping, InnerPrefixForm::itemOrBlock);
    // A block-form removal targets a named block, never a find line.
    if (!inner || inner->doubled) return false;
    if (inner->type != ItemType::removal) return inner->type == ItemType::find;
    text = std::move(inner->rest);
  }
}

}  // namespace kestrow::resolution::ResolutionCore
