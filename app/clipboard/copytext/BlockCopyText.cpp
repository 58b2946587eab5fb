/*
 * Builds copy texts for whole blocks by collecting their lines in a vector and joining them in one
 * helper. Callouts and footnotes share one routine that differs only in the quote marker; math
 * blocks are evaluated as a whole and their results written; code blocks first settle their own
 * format, then branch on it. Named blocks of mixed items go item by item through `itemCopyText`,
 * under one settings scope.
 */
#include "app/clipboard/copytext/BlockCopyText.h"

#include <string>
#include <variant>

#include "app/clipboard/copytext/CopyTextOptions.h"
#include "app/clipboard/copytext/ItemCopyText.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/media/MediaCopying.h"
#include "app/rendered/NumberedListOrdinals.h"
#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::clipboard {

namespace {

// The separator goes before every line but the first, so empty lines survive and none is added at
// the end: "a", "", "b" gives "a\n\nb", and no lines give an empty text.
kf::Text joinedWithLineFeeds(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

// Gives one text per item in item order, empty ones included. The default options are evaluated
// afresh at each call that omits them.
std::vector<kf::Text> displayTexts(const std::vector<ItemNodePtr>& items,
                                   const std::vector<markup::FindDirective>& findDirectives,
                                   ResolveOptions options = copyResolveOptions()) {
  std::vector<kf::Text> texts;
  texts.reserve(items.size());
  for (const ItemNodePtr& item : items) {
    texts.push_back(copyDisplayText(*item, findDirectives, options));
  }
  return texts;
}

// The name line never gets the "> " marker, even in a quoted block. With the name "Tip" and one
// item "Save", Markdown gives "## Tip\n> Save" and plain text "Tip\nSave".
kf::Text quotedBlockCopyText(const std::vector<ItemNodePtr>& items,
                             const std::optional<kf::Text>& name, bool deeper,
                             const std::vector<markup::FindDirective>& findDirectives,
                             CopyFormat format, bool quoted) {
  std::vector<kf::Text> lines;
  if (name) lines.push_back(blockNameLine(*name, deeper, format));
  for (kf::Text& text : displayTexts(items, findDirectives)) {
    lines.push_back(quoted && format != CopyFormat::plainText ? u"> " + text : std::move(text));
  }
  return joinedWithLineFeeds(lines);
}

std::optional<std::string> utf8(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::toUtf8(*text);
}

// Picks the wording at compile time from the kind of result. A conversion shows only its target
// value and unit. The last branch takes whatever is left and needs `raw` and `message`, so a new
// kind without them stops compiling until it gets a branch.
kf::Text mathLineCopyText(const math::MathEvaluator::BlockLineResult& line) {
  using Line = math::MathEvaluator::BlockLineResult;
  const auto number = [](double value) { return rendered::mathNumberText(value); };
  const auto date = [](const math::FormulaDate& value) { return kf::toUtf16(value.iso8601()); };
  return std::visit(
      [&](const auto& kind) -> kf::Text {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Line::Assignment>) {
          return kf::toUtf16(kind.name) + u" = " + number(kind.value);
        } else if constexpr (std::is_same_v<Kind, Line::AssignmentQuantity>) {
          return kf::toUtf16(kind.name) + u" = " + copyQuantityText(kind.value, kind.unit);
        } else if constexpr (std::is_same_v<Kind, Line::AssignmentDate>) {
          return kf::toUtf16(kind.name) + u" = " + date(kind.value);
        } else if constexpr (std::is_same_v<Kind, Line::AssignmentConverted>) {
          return kf::toUtf16(kind.name) + u" = " + copyQuantityText(kind.toValue, kind.toUnit);
        } else if constexpr (std::is_same_v<Kind, Line::Expression>) {
          return number(kind.value);
        } else if constexpr (std::is_same_v<Kind, Line::ExpressionQuantity>) {
          return copyQuantityText(kind.value, kind.unit);
        } else if constexpr (std::is_same_v<Kind, Line::ExpressionDate>) {
          return date(kind.value);
        } else if constexpr (std::is_same_v<Kind, Line::ExpressionConverted>) {
          return copyQuantityText(kind.toValue, kind.toUnit);
        } else {
          return kf::toUtf16(kind.raw) + u" (" + kf::toUtf16(kind.message) + u")";
        }
      },
      line.kind);
}

}  // namespace

kf::Text blockNameLine(kf::TextView name, bool deeper, CopyFormat format) {
  if (format == CopyFormat::plainText) return kf::Text(name);
  return (deeper ? u"### " : u"## ") + kf::Text(name);
}

kf::Text namedBlockCopyText(const kf::Text& name, const std::vector<ItemNodePtr>& items,
                            bool deeper, const std::vector<markup::FindDirective>& findDirectives,
                            const std::optional<std::filesystem::path>& vault, CopyFormat format) {
  // Must stay a named local: it lives until the function returns, so the options that
  // `itemCopyText` asks for per item come from one reading.
  const CopySettingsScope readOnce;
  // Runs parallel to `items` and is indexed with the same `i`, so an item that leaves no line must
  // not shift the numbers of those after it.
  const std::vector<int64_t> ordinals = rendered::computeNumberedListOrdinals(items);
  std::vector<kf::Text> lines{blockNameLine(name, deeper, format)};
  for (size_t i = 0; i < items.size(); ++i) {
    const document::ItemNode& item = *items[i];
    // Media is handled before `itemCopyText`, which returns nothing for it in every format but the
    // application's markup; without this branch pictures would vanish from the block.
    if (item.type() == markup::ItemType::media) {
      lines.push_back(kf::toUtf16(
          media::imageCopyText(kf::toUtf8(item.contentRawText()), std::nullopt, format, vault)));
    } else if (auto line = itemCopyText(item, ordinals[i], findDirectives,
                                        markup::CalloutStore::defaultStore(), format)) {
      // Only an absent text drops the line. A present but empty one is kept, so a horizontal rule
      // in plain text leaves a blank line.
      lines.push_back(std::move(*line));
    }
  }
  return joinedWithLineFeeds(lines);
}

kf::Text calloutBlockCopyText(const std::vector<ItemNodePtr>& items,
                              const std::optional<kf::Text>& name, bool deeper,
                              const std::vector<markup::FindDirective>& findDirectives,
                              CopyFormat format) {
  return quotedBlockCopyText(items, name, deeper, findDirectives, format, /*quoted=*/true);
}

kf::Text footnoteBlockCopyText(const std::vector<ItemNodePtr>& items,
                               const std::optional<kf::Text>& name, bool deeper,
                               const std::vector<markup::FindDirective>& findDirectives,
                               CopyFormat format) {
  return quotedBlockCopyText(items, name, deeper, findDirectives, format, /*quoted=*/false);
}

kf::Text mathBlockCopyText(const std::vector<ItemNodePtr>& items,
                           const std::optional<kf::Text>& name,
                           const std::optional<kf::Text>& function, CopyFormat format) {
  // The evaluator is built from a reference to the clock, so the shared pointer is held in a local
  // declared before it and outlives it.
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  const math::MathEvaluator evaluator(editor::assist::sharedMathInputConvention(), *clock);
  std::vector<std::string> sources;
  sources.reserve(items.size());
  // Takes the raw text of the items, not their display text, so find directives play no part in
  // the results.
  for (const ItemNodePtr& item : items) sources.push_back(kf::toUtf8(item->contentRawText()));
  const math::MathEvaluator::BlockEvaluation evaluation =
      evaluator.evaluateBlock(sources, utf8(name), utf8(function));

  std::vector<kf::Text> lines;
  if (name) {
    // Differs from `blockNameLine`, which writes a "##" heading in the application's markup too.
    const bool bare = format == CopyFormat::plainText || format == CopyFormat::kestrow;
    lines.push_back(bare ? *name : u"## " + *name);
  }
  for (const auto& line : evaluation.lines) lines.push_back(mathLineCopyText(line));
  if (evaluation.aggregate) lines.push_back(mathAggregateLine(*evaluation.aggregate));
  return joinedWithLineFeeds(lines);
}

kf::Text mathAggregateLine(const math::MathEvaluator::AggregateResult& aggregate) {
  return rendered::builtInExportTexts().aggregateResultText(aggregate);
}

// A setting other than `matchDocument` overrides the document's format: `markdown` in a plain text
// document still gives a fenced block.
CopyFormat effectiveCodeFormat(CodeCopyFormat codeFormat, CopyFormat format) {
  switch (codeFormat) {
    case CodeCopyFormat::plain:
      return CopyFormat::plainText;
    case CodeCopyFormat::markdown:
      return CopyFormat::markdown;
    case CodeCopyFormat::matchDocument:
      break;
  }
  return format;
}

kf::Text codeBlockCopyText(const std::vector<ItemNodePtr>& items,
                           const std::optional<kf::Text>& language,
                           const std::optional<kf::Text>& name, bool deeper,
                           const std::vector<markup::FindDirective>& findDirectives,
                           CodeCopyFormat codeFormat, CopyFormat format) {
  // From here on `effective` decides; `format` is the document's and may disagree with the code
  // setting.
  const CopyFormat effective = effectiveCodeFormat(codeFormat, format);
  if (effective == CopyFormat::kestrow) {
    const rendered::CopySourceContext context = copyMarkupContext(findDirectives);
    const kf::Text prefix = context.prefixMapping.prefixForType(markup::ItemType::code);
    // The same doubled prefix opens and closes the block. With language "swift" and name "Demo"
    // the opening line is the fence followed by "swift Demo"; without a language the name still
    // has its space before it.
    const kf::Text fence = prefix + prefix;
    kf::Text opening = fence;
    if (language && !language->empty()) opening += *language;
    if (name && !name->empty()) opening += u" " + *name;
    std::vector<kf::Text> lines{std::move(opening)};
    for (const ItemNodePtr& item : items) lines.push_back(rendered::bakedItemSource(*item, context));
    lines.push_back(fence);
    return joinedWithLineFeeds(lines);
  }
  // Code lines are shown as typed, spacing and markers and all: typography would collapse
  // their indentation to one blank.
  ResolveOptions options = copyResolveOptions();
  // `copyResolveOptions` returns a copy, so turning these off affects this block alone and not the
  // readings an open `CopySettingsScope` shares with other items.
  options.smartTypography = false;
  options.inlineFormattingDisabled = true;
  const kf::Text body = joinedWithLineFeeds(displayTexts(items, findDirectives, options));
  // A name that is present but empty still adds its line break here, while an absent one leaves
  // the body alone.
  if (effective == CopyFormat::plainText) return name ? *name + u"\n" + body : body;
  std::vector<kf::Text> lines;
  if (name) lines.push_back(blockNameLine(*name, deeper, effective));
  // An absent language leaves a bare fence. The body is pushed as one already joined element, so a
  // block without items still has an empty line between its fences.
  lines.push_back(u"```" + language.value_or(kf::Text()));
  lines.push_back(body);
  lines.emplace_back(u"```");
  return joinedWithLineFeeds(lines);
}

}  // namespace kestrow::clipboard
