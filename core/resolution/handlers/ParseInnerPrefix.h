#pragma once

#include <cstdint>
#include <optional>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// Which inner prefixes a directive's text may carry.
enum class InnerPrefixForm : uint8_t {
  // Completion, removal and move texts: any type, and the doubled (block) form.
  itemOrBlock,
  // A write-to text: it always writes one item, so directive types are refused and a doubled
  // prefix is not the block form.
  singleItem,
};

// The inner type prefix at the start of a directive's text.
struct InnerPrefix {
  markup::ItemType type = markup::ItemType::plainText;
  // The prefix character stood twice: the directive targets a whole named block.
  bool doubled = false;
  // The text after the prefix and the one space that follows it. Further spaces at either end
  // are kept: callers that nest directives read this text again.
  kf::Text rest;

  bool operator==(const InnerPrefix&) const = default;
};

// Splits "<prefix> words" (or "<prefix><prefix> name") into type, block form and words. Only a
// one-character prefix is recognised, and it must be followed by a space and by something other
// than spaces and tabs. Doubled write-to and rule prefixes never read as the block form (so
// they read as nothing).
[[nodiscard]] std::optional<InnerPrefix> parseInnerPrefix(kf::TextView text,
                                                          const markup::PrefixMapping& mapping,
                                                          InnerPrefixForm form);

}  // namespace kestrow::resolution::ResolutionCore
