#pragma once

#include <optional>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::formatting {
struct TypographyLocale;
}
namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {

class RenderedSection;
struct ExportSettings;

// What the markup copy writers need besides the items: the note's find directives, the prefixes
// in force and the render options the replacements are baked under. Built once per copy.
struct CopySourceContext {
  std::vector<markup::FindDirective> findDirectives;
  markup::PrefixMapping prefixMapping;
  editor::assist::AppFindReplaceResolver::Options options;

  // The options from `settings` (typography, locale, locked types, blocks, remote media) with
  // `prefixMapping`, the rendered-row projection, no vault, no footnote ordinals and no timer
  // clock. `inlineFormattingDisabled` is the pane's own flag, so a copy bakes replacements as
  // the pane shows them.
  [[nodiscard]] static CopySourceContext make(std::vector<markup::FindDirective> findDirectives,
                                              markup::PrefixMapping prefixMapping,
                                              const ExportSettings& settings,
                                              bool inlineFormattingDisabled);
  // The same from `store` (typography, locked types, blocks, remote media and
  // "inlineFormattingDisabled", true when never stored, as every copy reads it) and `locale`.
  [[nodiscard]] static CopySourceContext fromSettings(
      std::vector<markup::FindDirective> findDirectives, markup::PrefixMapping prefixMapping,
      const kf::Defaults& store, const formatting::TypographyLocale& locale);
  // The same from the application's settings store. Main thread.
  [[nodiscard]] static CopySourceContext current(std::vector<markup::FindDirective> findDirectives,
                                                 markup::PrefixMapping prefixMapping);
};

// The item's content source with the replacements of the directives that reach it written in.
[[nodiscard]] kf::Text bakedItemSource(const document::ItemNode& item,
                                       const CopySourceContext& context);

// The item as one markup line (two for a completed task), none for types that copy as nothing
// (removal, media, move, write-to, comment, find, metadata).
[[nodiscard]] std::optional<kf::Text> itemCopySourceLine(const document::ItemNode& item,
                                                         const CopySourceContext& context);

// A paragraph's text, escaped when its first character would read as a prefix.
[[nodiscard]] kf::Text escapedPlainLine(const kf::Text& text, const markup::PrefixMapping& mapping);

// The prefix a block's fence doubles: the callout prefix of a first callout item that has one,
// else the first item's type prefix; empty for no items.
[[nodiscard]] kf::Text blockFencePrefix(const std::vector<ItemNodePtr>& items,
                                        const markup::PrefixMapping& mapping);

// The opening line of a code block: the fence, the language, then a space and the name.
[[nodiscard]] kf::Text codeFenceHeader(kf::TextView fence, const std::optional<kf::Text>& language,
                                       const std::optional<kf::Text>& name);

[[nodiscard]] kf::Text namedBlockCopySource(const std::vector<ItemNodePtr>& items,
                                            const kf::Text& name, const CopySourceContext& context);
[[nodiscard]] kf::Text codeBlockCopySource(const std::vector<ItemNodePtr>& items,
                                           const std::optional<kf::Text>& language,
                                           const std::optional<kf::Text>& name,
                                           const CopySourceContext& context);
[[nodiscard]] kf::Text mathBlockCopySource(const std::vector<ItemNodePtr>& items,
                                           const std::optional<kf::Text>& function,
                                           const std::optional<kf::Text>& name,
                                           const CopySourceContext& context);
[[nodiscard]] kf::Text calloutBlockCopySource(const std::vector<ItemNodePtr>& items,
                                              const std::optional<kf::Text>& name,
                                              const CopySourceContext& context);
// A block fenced by the doubled prefix of `fenceType` (footnote definitions, media galleries).
[[nodiscard]] kf::Text typedBlockCopySource(markup::ItemType fenceType,
                                            const std::vector<ItemNodePtr>& items,
                                            const std::optional<kf::Text>& name,
                                            const CopySourceContext& context);

// One table row: its own line, byte for byte, unless a replacement changed a cell; then the
// resolved cells written in `format`.
[[nodiscard]] kf::Text tableRowCopySource(const document::ItemNode& row, markup::TableFormat format,
                                          const CopySourceContext& context);
// A whole table block, header line first, between its fences.
[[nodiscard]] kf::Text tableBlockCopySource(const std::vector<ItemNodePtr>& items,
                                            const std::optional<kf::Text>& name,
                                            markup::TableFormat format,
                                            const CopySourceContext& context);

// A category group's chunks, one piece per chunk, joined with line breaks.
[[nodiscard]] kf::Text chunksCopySource(const std::vector<ChunkValue>& chunks,
                                        const CopySourceContext& context);
// A section: its heading, then each group's chunks, an empty line between them and none at the
// end.
[[nodiscard]] kf::Text sectionCopySource(const RenderedSection& section,
                                         const CopySourceContext& context);

}  // namespace kestrow::rendered
