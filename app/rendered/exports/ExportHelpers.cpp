/*
 * Builds the small pieces of Markdown and HTML text that exports are put together from: group
 * titles, callout headers, math results, headings and front matter. Callout lookups first settle
 * which id applies and then search the caller's definitions for it, so titles, kinds and item
 * styling rest on the same rule. Math block lines share one template that takes the escaping as a
 * parameter, which keeps their Markdown and HTML forms in step. The functions keep no state
 * between calls.
 */
#include "app/rendered/exports/ExportHelpers.h"

#include <algorithm>

#include "app/rendered/exports/ExportEnvironment.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/InlineHtml.h"
#include "core/formatting/TextStylizer.h"
#include "core/interchange/StaticCapabilities.h"
#include "core/interchange/YAMLMetadataEmitter.h"
#include "core/markup/ItemType.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using markup::CalloutDefinition;
using markup::ItemType;
using BlockLine = math::MathEvaluator::BlockLineResult;

// The first match in list order wins when two definitions share an id. The result is a copy and
// does not depend on the list afterwards.
std::optional<CalloutDefinition> definitionWithId(kf::TextView id,
                                                  const std::vector<CalloutDefinition>& all) {
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const CalloutDefinition& d) { return d.id == id; });
  if (found == all.end()) return std::nullopt;
  return *found;
}

// The id a quote-like group or item goes by: its own, else the built-in one of its type.
std::optional<kf::Text> effectiveCalloutId(const std::optional<kf::Text>& own, ItemType type) {
  // A stored id wins even for highlights and quotations, so a highlight given another id follows
  // that id's definition. A callout without an id ends at nullopt, which headerTitle treats like
  // an unknown id.
  if (own) return own;
  if (type == ItemType::highlight) return kf::Text(u"highlight");
  if (type == ItemType::quotation) return kf::Text(u"quotation");
  return std::nullopt;
}

kf::Text localizedCallout() {
  return kf::appStrings.tr("Callout",
                           "Header of a callout group in exports when its callout has no "
                           "definition");
}

bool isAsciiLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// Each word's first letter upper case, the others lower case; words end at anything that is no
// letter ("footnote-definition" gives "Footnote-Definition"). Raw values are ASCII.
kf::Text capitalizedWords(kf::TextView text) {
  kf::Text result;
  result.reserve(text.size());
  bool atWordStart = true;
  for (const char16_t unit : text) {
    if (!isAsciiLetter(unit)) {
      result.push_back(unit);
      atWordStart = true;
      continue;
    }
    // Holds for letters alone, which the check above ensures: in ASCII the capitals end at 'Z'
    // before 'a' begins.
    const bool upper = unit <= u'Z';
    if (atWordStart) {
      // "plainText" becomes "Plaintext": the p at the word start is raised, and the T is lowered
      // because no break precedes it.
      result.push_back(upper ? unit : static_cast<char16_t>(unit - u'a' + u'A'));
    } else {
      result.push_back(upper ? static_cast<char16_t>(unit - u'A' + u'a') : unit);
    }
    atWordStart = false;
  }
  return result;
}

kf::Text dateText(const math::FormulaDate& date) { return kf::toUtf16(date.iso8601()); }

// The text of a result line before any wrapping; `escape` is applied to names, numbers,
// quantities and raw texts.
template <class Escape>
kf::Text mathLineText(const BlockLine& line, const ExportTexts& texts, const Escape& escape) {
  const auto named = [&](const std::string& name, const kf::Text& value) {
    return escape(kf::toUtf16(name)) + u" = " + value;
  };
  return std::visit(
      [&](const auto& result) -> kf::Text {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, BlockLine::Assignment>) {
          return named(result.name, escape(mathNumberText(result.value)));
        } else if constexpr (std::is_same_v<T, BlockLine::AssignmentQuantity>) {
          return named(result.name, escape(mathQuantityText(result.value, result.unit, texts)));
        } else if constexpr (std::is_same_v<T, BlockLine::AssignmentDate>) {
          return named(result.name, dateText(result.value));
        } else if constexpr (std::is_same_v<T, BlockLine::AssignmentConverted>) {
          // A conversion in a block shows its target side alone, whereas mathItemLine writes both
          // sides for a single math item.
          return named(result.name, escape(mathQuantityText(result.toValue, result.toUnit, texts)));
        } else if constexpr (std::is_same_v<T, BlockLine::Expression>) {
          return escape(mathNumberText(result.value));
        } else if constexpr (std::is_same_v<T, BlockLine::ExpressionQuantity>) {
          return escape(mathQuantityText(result.value, result.unit, texts));
        } else if constexpr (std::is_same_v<T, BlockLine::ExpressionDate>) {
          return dateText(result.value);
        } else if constexpr (std::is_same_v<T, BlockLine::ExpressionConverted>) {
          return escape(mathQuantityText(result.toValue, result.toUnit, texts));
        } else {
          // Alternatives without a branch above end here and must have a `raw` member, or the
          // template does not compile. Errors come this way for HTML; mathLineMarkdown handles
          // them before it calls.
          return escape(kf::toUtf16(result.raw));
        }
      },
      line.kind);
}

}  // namespace

// itemMarkdown uses this as its gate: a type added here that gets no case of its own there is
// written as a quote line, like the highlights, quotations and callouts.
bool isTextLineItemType(markup::ItemType type) {
  switch (type) {
    case markup::ItemType::task:
    case markup::ItemType::highlight:
    case markup::ItemType::quotation:
    case markup::ItemType::callout:
    case markup::ItemType::bullet:
    case markup::ItemType::numbered:
    case markup::ItemType::escape:
    case markup::ItemType::plainText:
      return true;
    default:
      return false;
  }
}

kf::Text joinedLines(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

std::optional<kf::Text> headerTitle(const CategoryGroup& group,
                                    const std::vector<CalloutDefinition>& definitions) {
  // Tested before the type, so an inline group has no header even when it holds tasks or callouts.
  if (group.sortTier() == SortTier::inline_) return std::nullopt;
  const ItemType type = group.type();
  if (type == ItemType::task) return markup::exportGroupHeading(ItemType::task);
  if (type == ItemType::highlight || type == ItemType::quotation || type == ItemType::callout) {
    const std::optional<kf::Text> id = effectiveCalloutId(group.calloutId(), type);
    if (!id) return localizedCallout();
    const std::optional<CalloutDefinition> definition = definitionWithId(*id, definitions);
    if (!definition) return localizedCallout();
    // A definition with an empty name still counts as found, so its title comes from the built-in
    // names by id and not from the localized fallback.
    if (!definition->name.empty()) return definition->name;
    return CalloutDefinition::builtInDefaultName(*id);
  }
  return capitalizedWords(markup::rawValue(type));
}

std::optional<CalloutDefinition> groupCalloutDefinition(
    const CategoryGroup& group, const std::vector<CalloutDefinition>& definitions) {
  const std::optional<kf::Text> id = effectiveCalloutId(group.calloutId(), group.type());
  if (!id) return std::nullopt;
  return definitionWithId(*id, definitions);
}

std::optional<CalloutDefinition> calloutDefinition(
    const document::ItemNode& item, const std::vector<CalloutDefinition>& definitions) {
  // Reads the item's own id and type, so the result can differ from the definition of the group
  // the item stands in.
  const std::optional<kf::Text> id = effectiveCalloutId(item.calloutId(), item.type());
  if (!id) return std::nullopt;
  return definitionWithId(*id, definitions);
}

kf::Text obsidianCalloutKind(kf::TextView calloutId) {
  if (calloutId == u"highlight") return u"important";
  if (calloutId == u"quotation") return u"quote";
  return kf::Text(calloutId);
}

kf::Text obsidianCalloutHeader(const CategoryGroup& group, const std::optional<kf::Text>& title,
                               const std::vector<CalloutDefinition>& definitions) {
  // Kind and title are settled apart: the kind comes from this lookup, the title from the caller.
  // An unknown id with the title "Callout" gives "> [!note] Callout"; a definition "highlight"
  // with the title "Key" gives "> [!important] Key".
  const std::optional<CalloutDefinition> definition = groupCalloutDefinition(group, definitions);
  const kf::Text kind = definition ? obsidianCalloutKind(definition->id) : kf::Text(u"note");
  kf::Text header = u"> [!" + kind + u"]";
  if (title) header += u" " + *title;
  return header;
}

void namedBlockMarkdownLine(kf::TextView name, RenderedMarkupFlavor flavor,
                            std::vector<kf::Text>& lines) {
  // Elsewhere two trailing spaces force a line break inside the paragraph, so the block's first
  // line stays below the name. Here the empty line starts a new paragraph instead.
  if (flavor == RenderedMarkupFlavor::ulysses) {
    lines.push_back(u"**" + kf::Text(name) + u"**");
    lines.emplace_back();
    return;
  }
  lines.push_back(u"**" + kf::Text(name) + u"**  ");
}

kf::Text mathNumberText(double value) { return kf::toUtf16(math::MathEvaluator::format(value, 6)); }

kf::Text mathQuantityText(double value, std::string_view unit, const ExportTexts& texts) {
  const kf::Text unitText = kf::toUtf16(unit);
  // The text printed is the one the lookup returns, not the unit as passed in. When no currency is
  // found, 5 and "km" give "5 km".
  if (const std::optional<kf::Text> currency = texts.currencyFromSymbol(unitText)) {
    return *currency + mathNumberText(value);
  }
  return mathNumberText(value) + u" " + unitText;
}

kf::Text mathLineMarkdown(const BlockLine& line, RenderedMarkupFlavor flavor,
                          const ExportTexts& texts) {
  // Errors leave before the flavour switch, so they never stand between dollar signs.
  if (const auto* error = std::get_if<BlockLine::Error>(&line.kind)) {
    return kf::toUtf16(error->raw) + u" (" + kf::toUtf16(error->message) + u")";
  }
  const kf::Text text = mathLineText(line, texts, [](kf::Text t) { return t; });
  switch (flavor) {
    case RenderedMarkupFlavor::obsidian:
      return u"$" + text + u"$";
    case RenderedMarkupFlavor::iaWriter:
    case RenderedMarkupFlavor::ulysses:
      return u"$$" + text + u"$$";
    default:
      return text;
  }
}

kf::Text mathLineHTML(const BlockLine& line, const ExportTexts& texts) {
  // For an error this already holds the escaped raw text. The message does not pass through the
  // template and is escaped on its own below.
  const kf::Text text = mathLineText(line, texts, [](const kf::Text& t) { return escapeHTML(t); });
  if (const auto* error = std::get_if<BlockLine::Error>(&line.kind)) {
    return text + u" <span style=\"color:red\">(" + escapeHTML(kf::toUtf16(error->message)) +
           u")</span>";
  }
  return text;
}

kf::Text headingHTML(kf::TextView text, int64_t level) {
  // Level 0 gives h1 and level 9 gives h6, so a caller may add offsets without checking the range.
  const kf::Text n = kf::toUtf16(std::to_string(std::clamp<int64_t>(level, 1, 6)));
  return u"<h" + n + u">" + escapeHTML(text) + u"</h" + n + u">";
}

kf::Text escapeHTML(kf::TextView text) { return formatting::htmlEscaped(text); }

std::optional<std::vector<kf::Text>> frontMatterLines(const markup::MetadataValues& metadata,
                                                      const FrontMatterOptions& options,
                                                      bool appendToDailyNote,
                                                      const markup::MetadataDateContext& dates) {
  std::vector<kf::Text> lines;
  // Appending skips the YAML, which is front matter only at the very top of a file, but not the
  // tag line further down.
  if (!appendToDailyNote && (options.frontmatter == 1 || options.frontmatter == 2)) {
    using Dialect = markup::MetadataFrontmatterEncoder::Dialect;
    // Inline tags are off here because the tag line is built separately below. The dash handling
    // is fixed for the YAML; options.tagSpaceHandling acts on the inline tags alone.
    const interchange::ResolvedCapabilities capabilities{
        .base = {.universalSlots = {},
                 .scopedKeys = {},
                 .scopedURLParams = {},
                 .frontmatter = interchange::FrontmatterEmission::yaml(
                     options.frontmatter == 1 ? Dialect::obsidian : Dialect::standardYAML),
                 .inlineTagSyntax = interchange::InlineTagSyntax::none,
                 .tagSpaceHandling = interchange::TagSpaceHandling::replaceWithDash,
                 .emitArbitraryPairs = options.emitArbitraryPairs},
        .notionSchema = std::nullopt};
    kf::Text yaml;
    (void)interchange::YAMLMetadataEmitter{}.emit(metadata, yaml, capabilities, dates);
    // Every piece before the last line feed; the text after it (empty when the text ends with
    // one) is not a line.
    size_t start = 0;
    // With "a\nb\n" the line feeds are found at 1 and 3, giving "a" and "b"; the search from 4
    // then ends the loop. An empty text adds no lines.
    for (size_t end = yaml.find(u'\n'); end != kf::Text::npos; end = yaml.find(u'\n', start)) {
      lines.push_back(yaml.substr(start, end - start));
      start = end + 1;
    }
  }
  if (options.inlineTagSyntax != interchange::InlineTagSyntax::none) {
    kf::Text tagLine;
    for (const kf::Text& tag : metadata.tags()) {
      const std::optional<kf::Text> sanitized =
          interchange::sanitize(options.tagSpaceHandling, tag);
      // A tag that cannot be sanitized leaves no gap, since the separating space is added just
      // before an accepted tag.
      if (!sanitized) continue;
      if (!tagLine.empty()) tagLine += u" ";
      tagLine += u"#" + *sanitized;
      if (options.inlineTagSyntax == interchange::InlineTagSyntax::hashClosed) tagLine += u"#";
    }
    if (!tagLine.empty()) {
      // One empty line parts the YAML from the tags, unless the YAML already ends in one. Without
      // YAML the tag line comes first.
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.push_back(std::move(tagLine));
      lines.emplace_back();
    }
  }
  if (lines.empty()) return std::nullopt;
  return lines;
}

kf::Text smartTypographyHTML(kf::TextView text, bool inlineFormattingDisabled,
                             const formatting::InlineExportContext& context,
                             const formatting::TypographyLocale& locale) {
  return formatting::TextStylizer::toHTML(text, locale,
                                          inlineFormattingDisabled
                                              ? formatting::InlineFormatting::disabled
                                              : formatting::InlineFormatting::enabled,
                                          context);
}

kf::Text smartTypographyText(kf::TextView text, bool trimTrailing,
                             const formatting::TypographyLocale& locale) {
  // The text is parsed just for its inline code ranges. The parse result is a temporary that lives
  // until this statement ends, so it outlasts the toMarkdown call that uses the ranges.
  return formatting::TextStylizer::toMarkdown(
      text, locale, formatting::InlineFormatter::parse(text)->inputCodeRanges(), trimTrailing);
}

}  // namespace kestrow::rendered
