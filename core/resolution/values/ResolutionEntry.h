#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/resolution/values/BoxedOptional.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/search/SharedWordList.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// One item of a note as resolution sees it. A long note makes one per line, so the fields few
// lines set are boxed (`BoxedOptional`: a pointer, read like the optional it stands for). The
// drivers hand entries over in ascending `line` order, each line at most once; candidates refer to
// entries by their position in that array.
//
// An entry starts a cache line: its leading fields, which a move of the lines reads, then share
// one (see `blockGroupId`).
template <ResolutionIdentity ID>
struct alignas(64) ResolutionEntry {
  ID id{};
  int64_t line = 0;
  markup::ItemType type = markup::ItemType::plainText;
  // The small fields sit together, so that an entry has no padding between its larger ones.
  // A directive's inner type prefix. What absence means is each handler's business.
  std::optional<markup::ItemType> completionTarget;
  markup::DirectiveScope directiveScope = markup::DirectiveScope::item;
  // An inner line of a block handled as one composite item: never an item candidate.
  bool compositeBlockInner = false;
  // Shared by every line of one block. Kept next to `line`, and the block's name with them: a
  // line-count edit moves every entry below it, and where no entry comes or goes these are all
  // it reads and writes of one, which then costs one cache line of the entry instead of two.
  BoxedOptional<kf::Text> blockGroupId;
  BoxedOptional<kf::Text> blockName;
  // The text after the prefix; for a directive its target words without the location clause.
  kf::Text content;
  // The text as shown when the note's replacing find directives change it.
  BoxedOptional<kf::Text> displayContent;
  // A move or write-to directive's destination heading text.
  BoxedOptional<kf::Text> destination;
  // Words the document already holds; absence (not emptiness) asks the run to compute them.
  // Shared with the pools, the task index and the result that are built from them.
  std::optional<search::SharedWordList> cachedWords;
  BoxedOptional<std::vector<kf::Text>> cachedDirectiveWords;
  // A completion or removal directive's raw location clause (after " @ "), unparsed.
  BoxedOptional<kf::Text> scopeLocation;

  bool operator==(const ResolutionEntry&) const = default;
};

// The four types a resolution run resolves: completion, removal, move and write-to.
constexpr bool isActionDirective(markup::ItemType type) {
  using markup::ItemType;
  return type == ItemType::completion || type == ItemType::removal || type == ItemType::move ||
         type == ItemType::writeTo;
}

}  // namespace kestrow::resolution
