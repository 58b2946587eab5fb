/*
 * Turns rendered items, blocks and sections back into source text for copying, with find
 * directives applied to what is written except in math blocks. A context is built first; it holds
 * the directives, the prefix mapping and the resolver options, and is passed unchanged through the
 * calls. Control runs from a section through its category groups to their chunks, and from there
 * to a block writer or a single item line. Blocks share one shape: an opener made of a doubled
 * prefix with an optional hint and name, the item lines, and the fence again.
 */
#include "app/rendered/blocks/CopySource.h"

#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupText.h"
#include "core/markup/ParseSettings.h"

namespace kestrow::rendered {

using markup::ItemType;
using Options = editor::assist::AppFindReplaceResolver::Options;

CopySourceContext CopySourceContext::make(std::vector<markup::FindDirective> findDirectives,
                                          markup::PrefixMapping prefixMapping,
                                          const ExportSettings& settings,
                                          bool inlineFormattingDisabled) {
  Options options = exportRenderOptions(settings, inlineFormattingDisabled, std::nullopt);
  // Copied here and moved only in the return below. The order matters, because the resolver
  // options and the context must carry the same mapping.
  options.prefixMapping = prefixMapping;
  return {.findDirectives = std::move(findDirectives),
          .prefixMapping = std::move(prefixMapping),
          .options = std::move(options)};
}

// Differs from current() only in where the settings come from: the given store and locale here,
// the app's own there. Both end in make().
CopySourceContext CopySourceContext::fromSettings(std::vector<markup::FindDirective> findDirectives,
                                                  markup::PrefixMapping prefixMapping,
                                                  const kf::Defaults& store,
                                                  const formatting::TypographyLocale& locale) {
  return make(std::move(findDirectives), std::move(prefixMapping),
              ExportSettings::read(store, locale, locale),
              markup::writersInlineFormattingDisabled(store));
}

CopySourceContext CopySourceContext::current(std::vector<markup::FindDirective> findDirectives,
                                             markup::PrefixMapping prefixMapping) {
  return make(std::move(findDirectives), std::move(prefixMapping), ExportSettings::current(),
              markup::writersInlineFormattingDisabled(shortcuts::appUserDefaults()));
}

namespace {

kf::Text prefix(const CopySourceContext& context, ItemType type) {
  return context.prefixMapping.prefixForType(type);
}

// The backslash stands in when the mapping defines no escape character, so a plain line can still
// be escaped.
kf::Text escapeCharacter(const markup::PrefixMapping& mapping) {
  return mapping.escapeCharacter().value_or(kf::Text(u"\\"));
}

// The item's own hint, else the hint of the block it stands in.
std::optional<kf::Text> hintOf(const document::ItemNode& item) {
  // The item's hint is preferred because it is the more specific one; the result is none when
  // neither the item nor its block has a hint.
  if (item.ownLanguageHint()) return item.ownLanguageHint();
  return item.parentBlockLanguageHint();
}

// Empty entries keep their separators, so "a", an empty text and "b" give a blank line between a
// and b. sectionCopySource relies on this for its spacing.
kf::Text joined(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

// An empty tail adds no space, so a prefix with nothing after it does not end in a blank.
kf::Text withSpaceBeforeNonEmpty(kf::Text head, const kf::Text& tail) {
  if (!tail.empty()) head += u" " + tail;
  return head;
}

// A missing name and an empty one give the same result: the head alone.
kf::Text withName(kf::Text head, const std::optional<kf::Text>& name) {
  return name ? withSpaceBeforeNonEmpty(std::move(head), *name) : head;
}

// A fenced block: the first line, each item's baked source, the fence again.
kf::Text fencedBlock(kf::Text firstLine, const kf::Text& fence,
                     const std::vector<ItemNodePtr>& items, const CopySourceContext& context) {
  std::vector<kf::Text> lines{std::move(firstLine)};
  // The items may be empty; the block is then just the opener and the closing fence on two lines.
  for (const ItemNodePtr& item : items) lines.push_back(bakedItemSource(*item, context));
  lines.push_back(fence);
  return joined(lines);
}

}  // namespace

kf::Text bakedItemSource(const document::ItemNode& item, const CopySourceContext& context) {
  return bakedSourceOf(item, context.findDirectives, context.options);
}

kf::Text escapedPlainLine(const kf::Text& text, const markup::PrefixMapping& mapping) {
  // Must come before the read of the first cluster, as an empty line has none. It needs no escape
  // either.
  if (text.empty()) return text;
  const kf::Text escape = escapeCharacter(mapping);
  const kf::Text first(markup::text::clusterAt(text, 0));
  if (first == escape || mapping.itemTypeForPrefix(first)) return escape + u" " + text;
  return text;
}

std::optional<kf::Text> itemCopySourceLine(const document::ItemNode& item,
                                           const CopySourceContext& context) {
  const ItemType type = item.type();
  // These types have no line of their own in a copy, and leaving here avoids baking text that
  // would be dropped. Media is among them because chunksCopySource writes a loose media item
  // itself.
  switch (type) {
    case ItemType::removal:
    case ItemType::media:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::find:
    case ItemType::metadata:
      return std::nullopt;
    default:
      break;
  }
  const kf::Text source = bakedItemSource(item, context);
  switch (type) {
    case ItemType::task: {
      kf::Text line = prefix(context, ItemType::task) + u" " + source;
      // A completed task copies with the completion line that completes it.
      if (item.isCompleted()) line += u"\n" + prefix(context, ItemType::completion) + u" " + source;
      return line;
    }
    case ItemType::bullet:
    case ItemType::numbered:
      // Two spaces per level, so level 2 gives four. A negative level is raised to 0 first, since
      // the cast to size_t would turn it into a huge count.
      return kf::Text(static_cast<size_t>(std::max<int64_t>(item.indentLevel(), 0)) * 2, u' ') +
             prefix(context, type) + u" " + source;
    case ItemType::code:
      // No space is added after the prefix, so code that begins with blanks is not given one more.
      return prefix(context, type) + source;
    case ItemType::timer:
      // The hint touches the prefix and the space comes after it: hint "5m" and source "Tea" give
      // the prefix followed by "5m Tea". With neither, the prefix stands alone.
      return withSpaceBeforeNonEmpty(prefix(context, type) + hintOf(item).value_or(kf::Text()),
                                     source);
    case ItemType::horizontalRule:
      return withSpaceBeforeNonEmpty(prefix(context, type), source);
    case ItemType::callout: {
      std::optional<kf::Text> calloutPrefix;
      if (item.calloutId()) calloutPrefix = context.prefixMapping.calloutPrefix(*item.calloutId());
      // A callout without an id, or whose id has no prefix in the mapping, copies as a highlight.
      return calloutPrefix.value_or(prefix(context, ItemType::highlight)) + u" " + source;
    }
    case ItemType::escape:
      return withSpaceBeforeNonEmpty(escapeCharacter(context.prefixMapping), source);
    case ItemType::plainText:
      // Plain text is written without a prefix, so its own first character could be taken for one;
      // the other types here start with a marker.
      return escapedPlainLine(source, context.prefixMapping);
    default:
      // heading, completion, math, table, highlight, quotation, footnote definition
      return prefix(context, type) + u" " + source;
  }
}

// The first item decides for the whole block. Without items the result is empty, and so is the
// fence the callers make by doubling it.
kf::Text blockFencePrefix(const std::vector<ItemNodePtr>& items,
                          const markup::PrefixMapping& mapping) {
  if (items.empty()) return {};
  const document::ItemNode& first = *items.front();
  if (first.type() == ItemType::callout && first.calloutId()) {
    if (auto calloutPrefix = mapping.calloutPrefix(*first.calloutId())) return *calloutPrefix;
  }
  return mapping.prefixForType(first.type());
}

// The language touches the fence and a space sets off the name: language "swift" and name "Main"
// give the fence followed by "swift Main". With a name alone the space directly follows the fence,
// so the name does not land in the place of the language.
kf::Text codeFenceHeader(kf::TextView fence, const std::optional<kf::Text>& language,
                         const std::optional<kf::Text>& name) {
  kf::Text header(fence);
  if (language) header += *language;
  return withName(std::move(header), name);
}

kf::Text namedBlockCopySource(const std::vector<ItemNodePtr>& items, const kf::Text& name,
                              const CopySourceContext& context) {
  const kf::Text single = blockFencePrefix(items, context.prefixMapping);
  // A fence is the single-line prefix written twice, so a prefix of > gives >>.
  const kf::Text fence = single + single;
  const kf::Text hint = items.empty() ? kf::Text() : hintOf(*items.front()).value_or(kf::Text());
  // The space stays even for an empty name: it is what marks the line as a named opener.
  return fencedBlock(fence + hint + u" " + name, fence, items, context);
}

kf::Text codeBlockCopySource(const std::vector<ItemNodePtr>& items,
                             const std::optional<kf::Text>& language,
                             const std::optional<kf::Text>& name,
                             const CopySourceContext& context) {
  const kf::Text fence = prefix(context, ItemType::code) + prefix(context, ItemType::code);
  return fencedBlock(codeFenceHeader(fence, language, name), fence, items, context);
}

kf::Text mathBlockCopySource(const std::vector<ItemNodePtr>& items,
                             const std::optional<kf::Text>& function,
                             const std::optional<kf::Text>& name,
                             const CopySourceContext& context) {
  const kf::Text fence = prefix(context, ItemType::math) + prefix(context, ItemType::math);
  // The function touches the fence as a language does on a code block. The lines are gathered here
  // and not through fencedBlock, which would bake each item.
  std::vector<kf::Text> lines{withName(fence + function.value_or(kf::Text()), name)};
  // Math lines copy as written: a result is recomputed where the text is pasted.
  for (const ItemNodePtr& item : items) lines.push_back(item->contentRawText());
  lines.push_back(fence);
  return joined(lines);
}

kf::Text calloutBlockCopySource(const std::vector<ItemNodePtr>& items,
                                const std::optional<kf::Text>& name,
                                const CopySourceContext& context) {
  const kf::Text single = blockFencePrefix(items, context.prefixMapping);
  const kf::Text fence = single + single;
  return fencedBlock(withName(fence, name), fence, items, context);
}

// The type comes from the caller and not from the first item, so a block without items still gets
// its full fence.
kf::Text typedBlockCopySource(ItemType fenceType, const std::vector<ItemNodePtr>& items,
                              const std::optional<kf::Text>& name,
                              const CopySourceContext& context) {
  const kf::Text fence = prefix(context, fenceType) + prefix(context, fenceType);
  return fencedBlock(withName(fence, name), fence, items, context);
}

kf::Text tableRowCopySource(const document::ItemNode& row, markup::TableFormat format,
                            const CopySourceContext& context) {
  const kf::Text& raw = row.contentRawText();
  // The row is split before the directives are applied, so a replacement that contains a separator
  // stays within its cell until serializeRow writes the row.
  const std::vector<kf::Text> cells = markup::splitCells(raw, format);
  const std::vector<kf::Text> resolved = editor::assist::AppFindReplaceResolver::bakedLines(
      cells, itemScopeOf(row), context.findDirectives, context.options);
  // An untouched row keeps its own spacing and quoting.
  if (resolved == cells) return raw;
  return markup::serializeRow(resolved, format);
}

kf::Text tableBlockCopySource(const std::vector<ItemNodePtr>& items,
                              const std::optional<kf::Text>& name, markup::TableFormat format,
                              const CopySourceContext& context) {
  const kf::Text fence = prefix(context, ItemType::table) + prefix(context, ItemType::table);
  kf::Text first = fence;
  // The format word is written only when the opener named one; a table that took the default
  // format copies without it, so it keeps following the reader's default.
  if (!items.empty()) {
    // The hint found through the first item tells whether the opener named a format; a block
    // without items has none to ask and gets the bare fence.
    const std::optional<kf::Text> hint = hintOf(*items.front());
    if (hint && markup::tableFormatFromIdentifier(kf::TextView(*hint))) {
      // The word comes from the block's format and not from the hint's own spelling.
      if (auto keyword = markup::hintKeyword(format)) first += kf::Text(*keyword);
    }
  }
  std::vector<kf::Text> lines{withName(std::move(first), name)};
  for (const ItemNodePtr& item : items) lines.push_back(tableRowCopySource(*item, format, context));
  lines.push_back(fence);
  return joined(lines);
}

// Keeps the order of the chunks and puts one line feed between pieces. A chunk that yields nothing
// adds no piece, so it leaves no blank line behind.
kf::Text chunksCopySource(const std::vector<ChunkValue>& chunks, const CopySourceContext& context) {
  using Kind = ChunkValue::Kind;
  std::vector<kf::Text> pieces;
  for (const ChunkValue& chunk : chunks) {
    switch (chunk.kind) {
      case Kind::loose: {
        // Must precede front(), which is undefined on an empty vector.
        if (chunk.items.empty()) break;
        const document::ItemNode& item = *chunk.items.front();
        // Handled here because itemCopySourceLine gives none for media; the other types it
        // declines are left out of the copy.
        if (item.type() == ItemType::media) {
          pieces.push_back(prefix(context, ItemType::media) + u" " +
                           bakedItemSource(item, context));
        } else if (auto line = itemCopySourceLine(item, context)) {
          pieces.push_back(std::move(*line));
        }
        break;
      }
      case Kind::namedBlock:
        // A missing name is passed as an empty one, and the opener then still ends in its space.
        pieces.push_back(
            namedBlockCopySource(chunk.items, chunk.name().value_or(kf::Text()), context));
        break;
      case Kind::codeBlock:
        pieces.push_back(codeBlockCopySource(chunk.items, chunk.language(), chunk.name(), context));
        break;
      case Kind::tableBlock:
        pieces.push_back(tableBlockCopySource(chunk.items, chunk.name(), chunk.format, context));
        break;
      case Kind::mathBlock:
        pieces.push_back(mathBlockCopySource(chunk.items, chunk.function(), chunk.name(), context));
        break;
      case Kind::calloutBlock:
        pieces.push_back(calloutBlockCopySource(chunk.items, chunk.name(), context));
        break;
      case Kind::footnoteBlock:
        pieces.push_back(
            typedBlockCopySource(ItemType::footnoteDefinition, chunk.items, chunk.name(), context));
        break;
      case Kind::mediaGallery:
        // Gallery items are written as bare lines between the fences, without the prefix that a
        // loose media item carries.
        pieces.push_back(typedBlockCopySource(ItemType::media, chunk.items, chunk.name(), context));
        break;
      case Kind::linkPreview:
      case Kind::notePreview:
        // The previewed item copies through its own loose chunk.
        break;
    }
  }
  return joined(pieces);
}

// Writes a blank line after the heading and after each group, then drops the trailing ones.
// Heading "Plan" with groups "a" and "b" gives the heading line, a blank, a, a blank and b.
kf::Text sectionCopySource(const RenderedSection& section, const CopySourceContext& context) {
  std::vector<kf::Text> lines;
  if (section.heading()) {
    lines.push_back(prefix(context, ItemType::heading) + u" " + *section.heading());
    lines.emplace_back();
  }
  for (const CategoryGroupPtr& group : section.categoryGroups()) {
    kf::Text piece = chunksCopySource(group->chunkNodes(), context);
    // Without this, a group that copies as nothing would add two empty entries and widen the gap
    // between its neighbours.
    if (piece.empty()) continue;
    lines.push_back(std::move(piece));
    lines.emplace_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // After the trimming above, a section with only a heading ends without a line feed, and one with
  // no content gives an empty text.
  return joined(lines);
}

}  // namespace kestrow::rendered
