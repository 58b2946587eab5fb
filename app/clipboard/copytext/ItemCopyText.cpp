/*
 * Writes one item as the text a copy gives for it. `itemCopyText` sends the application's markup
 * to the source writer straight away; for other formats it drops items without visible text,
 * resolves the display text, evaluates math, and leaves the remaining Markdown to
 * `itemMarkdownLine`. An absent result means no line, an empty one a blank line.
 */
#include "app/clipboard/copytext/ItemCopyText.h"

#include <variant>

#include "app/clipboard/copytext/CopyTextOptions.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"

namespace kestrow::clipboard {

namespace {

using markup::ItemType;

// Consulted only after the application's markup has been dealt with, so these items can still be
// copied as source.
bool copiesAsNothing(ItemType type) {
  switch (type) {
    case ItemType::removal:
    case ItemType::timer:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::find:
    case ItemType::metadata:
      return true;
    default:
      return false;
  }
}

// Two blanks per level: level 3 gives six, and a zero or negative level gives none instead of
// wrapping to a huge size.
kf::Text indentation(int64_t level) {
  return kf::Text(static_cast<size_t>(level > 0 ? level : 0) * 2, u' ');
}

}  // namespace

kf::Text copyDisplayText(const document::ItemNode& item,
                         const std::vector<markup::FindDirective>& findDirectives,
                         const editor::assist::AppFindReplaceResolver::Options& options) {
  kf::Text text = rendered::resolvedDisplayContent(item, findDirectives, options).displayText;
  // U+FFFC stands where an embedded object is shown. Text without one is returned as it is.
  if (text.find(u'\uFFFC') == kf::Text::npos) return text;
  kf::Text kept;
  kept.reserve(text.size());
  // Blanks are trimmed from what has been kept so far, so only those before a chip go. In "a",
  // space, chip, space, "b" the first space is removed and the second stays, giving "a b".
  for (const char16_t unit : text) {
    if (unit != u'\uFFFC') {
      kept += unit;
    } else {
      // The pane sets a chip off by a (thin) space: it goes with the chip.
      while (!kept.empty() && (kept.back() == u' ' || kept.back() == u'\u2009' ||
                               kept.back() == u'\u00A0' || kept.back() == u'\u202F')) {
        kept.pop_back();
      }
    }
  }
  return kept;
}

std::optional<kf::Text> currencyFromSymbol(kf::TextView unit) {
  return rendered::builtInExportTexts().currencyFromSymbol(unit);
}

// Also used for the lines of math blocks, so a quantity reads the same in a block and in a single
// item.
kf::Text copyQuantityText(double value, std::string_view unit) {
  return rendered::mathQuantityText(value, unit, rendered::builtInExportTexts());
}

std::optional<kf::Text> itemCopyText(const document::ItemNode& item, int64_t ordinal,
                                     const std::vector<markup::FindDirective>& findDirectives,
                                     const markup::CalloutStore& calloutStore, CopyFormat format) {
  if (format == CopyFormat::kestrow) {
    return rendered::itemCopySourceLine(item, copyMarkupContext(findDirectives));
  }
  if (copiesAsNothing(item.type())) return std::nullopt;
  const kf::Text text = copyDisplayText(item, findDirectives, copyResolveOptions());
  // Comes before the plain text case, so a math item carries its result in plain text as well as
  // in Markdown.
  if (item.type() == ItemType::math) return mathItemCopyText(text);
  // Media has no text of its own here; `namedBlockCopyText` writes its media items itself.
  if (item.type() == ItemType::media) return std::nullopt;
  if (format == CopyFormat::plainText) {
    return item.type() == ItemType::horizontalRule ? kf::Text() : text;
  }
  return itemMarkdownLine(item, text, ordinal, calloutStore);
}

// `ordinal` matters only for numbered items, and indentation only for bullets and numbers: "milk"
// at level 1 with ordinal 3 becomes "  3. milk". Kinds without a case of their own pass through
// unescaped.
kf::Text itemMarkdownLine(const document::ItemNode& item, kf::TextView text, int64_t ordinal,
                          const markup::CalloutStore& calloutStore) {
  switch (item.type()) {
    case ItemType::task:
      return u"- [ ] " + kf::Text(text);
    case ItemType::completion:
      return u"- [x] " + kf::Text(text);
    case ItemType::bullet:
      return indentation(item.indentLevel()) + u"- " + kf::Text(text);
    case ItemType::numbered:
      return indentation(item.indentLevel()) + kf::toUtf16(std::to_string(ordinal)) + u". " +
             kf::Text(text);
    case ItemType::horizontalRule:
      return u"---";
    case ItemType::escape:
    case ItemType::plainText:
      return escapeMarkdownLine(text);
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::callout:
      return u"> " + calloutEmphasis(text, item, calloutStore);
    default:
      return kf::Text(text);
  }
}

// Keeps a line that was typed as plain text from turning into Markdown structure: "# one" becomes
// "\# one". Only the start of the line is looked at.
kf::Text escapeMarkdownLine(kf::TextView text) {
  if (text.empty()) return kf::Text();
  switch (text.front()) {
    case u'#':
    case u'-':
    case u'+':
    case u'*':
    case u'>':
    case u'|':
    case u'`':
    case u'~':
      return u"\\" + kf::Text(text);
    default:
      break;
  }
  const auto size = static_cast<int64_t>(text.size());
  int64_t offset = 0;
  while (offset < size) {
    const char32_t scalar = kf::scalarAt(text, offset);
    if (!kf::isNumericScalar(scalar)) break;
    // Offsets count UTF-16 units, and a scalar above 0xFFFF takes two of them.
    offset += scalar > 0xFFFF ? 2 : 1;
  }
  // Leaves lines that do not start with a number or consist of nothing else, such as "2024". It
  // also keeps the index below within the text.
  if (offset == 0 || offset >= size) return kf::Text(text);
  if (text[static_cast<size_t>(offset)] == u'.') return u"\\" + kf::Text(text);
  return kf::Text(text);
}

kf::Text calloutEmphasis(kf::TextView text, const document::ItemNode& item,
                         const markup::CalloutStore& calloutStore) {
  const std::optional<markup::CalloutDefinition> definition =
      rendered::calloutDefinition(item, calloutStore.definitions());
  // Without a definition, or with the built-in quotation, the "> " added by the caller is the only
  // marking.
  if (!definition || definition->id == u"quotation") return kf::Text(text);
  kf::Text result(text);
  if (definition->fontWeight == u"medium") result = u"**" + result + u"**";
  // Wraps outside the bold markers, so a medium and italic callout gives "***text***".
  if (definition->isItalic) result = u"*" + result + u"*";
  return result;
}

// Works on the resolved display text, so find directives have already been applied, unlike in
// `mathBlockCopyText`. A plain result is appended to the typed text, as in "2+3 = 5".
kf::Text mathItemCopyText(kf::TextView text) {
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  const math::MathEvaluator evaluator(editor::assist::sharedMathInputConvention(), *clock);
  using Result = math::MathEvaluator::Result;
  const Result result = evaluator.evaluate(kf::toUtf8(text));
  const kf::Text source(text);
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    return source + u" = " + rendered::mathNumberText(number->value);
  }
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return source + u" = " + copyQuantityText(quantity->value, quantity->unit);
  }
  if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    return source + u" = " + kf::toUtf16(date->value.iso8601());
  }
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    // A conversion replaces the typed text with both sides written as quantities.
    return copyQuantityText(converted->value, converted->fromUnit) + u" = " +
           copyQuantityText(converted->toValue, converted->toUnit);
  }
  // Any other result, such as an expression that cannot be evaluated, copies the text alone with
  // no equals sign.
  return source;
}

}  // namespace kestrow::clipboard
