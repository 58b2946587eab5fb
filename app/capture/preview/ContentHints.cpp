/*
 * Words what adding a code, media or math item will do, as one localized sentence. codeHint,
 * mediaHint and mathHint are the starting points: each first looks at the item's form (block or
 * line, URL or file, aggregator or formula) and then hands the details to a helper. Media is told
 * apart by host and file extension without opening anything, while a formula is really evaluated
 * so that its result can be shown. Input that fits no special case falls through to a general
 * sentence.
 */
#include <array>
#include <memory>
#include <string>
#include <variant>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/formatting/TypographicTransforms.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/L10n.h"
#include "platform/base/Unicode.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Whitespace.h"

// The hints of code, media and math items.
namespace kestrow::capture {

namespace {

using math::MathEvaluator;

// These sets are matched exactly, so entries must be lower case and without the dot, the form
// pathExtensionOf returns.
constexpr std::array<kf::TextView, 7> imageExtensions{u"jpg",  u"jpeg", u"png", u"gif",
                                                      u"webp", u"heic", u"svg"};
constexpr std::array<kf::TextView, 4> videoExtensions{u"mp4", u"mov", u"m4v", u"webm"};
constexpr std::array<kf::TextView, 4> audioExtensions{u"mp3", u"m4a", u"wav", u"aac"};
constexpr std::array<kf::TextView, 4> videoHosts{u"youtube.com", u"youtu.be", u"vimeo.com",
                                                 u"loom.com"};

template <std::size_t N>
bool isOneOf(const std::array<kf::TextView, N>& set, kf::TextView value) {
  for (const kf::TextView member : set) {
    if (member == value) return true;
  }
  return false;
}

// The text after the last "/", trailing slashes set aside ("a/b/" gives "b").
kf::TextView lastPathComponentOf(kf::TextView path) {
  while (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  // Text made only of slashes is empty by now and comes back empty; text without a slash is
  // returned whole. The result is a view into the caller's text.
  const size_t slash = path.rfind(u'/');
  return slash == kf::TextView::npos ? path : path.substr(slash + 1);
}

// Lower-cased, after the last "." of a name that does not start with it.
kf::Text pathExtensionOf(kf::TextView name) {
  const size_t dot = name.rfind(u'.');
  // A leading dot marks a hidden file, not an extension: ".png" gives nothing, while
  // "archive.tar.GZ" gives "gz". A name ending in a dot also gives an empty text.
  if (dot == kf::TextView::npos || dot == 0) return {};
  return kf::lowerDefault(name.substr(dot + 1));
}

bool isLowerCaseLetterOrNumber(kf::TextView character) {
  if (kf::isNumeric(character)) return true;
  // The upper-case comparison rules out letters without case, such as Chinese characters, which
  // equal their own lower-case form.
  return kf::isLetter(character) && kf::lowerDefault(character) == character &&
         kf::upperDefault(character) != character;
}

kf::Text webMediaHint(kf::TextView url, kf::TextView trimmed) {
  const std::optional<kf::UrlComponents> parts = kf::UrlComponents::parse(url);
  kf::Text host = parts && parts->host ? kf::lowerDefault(kf::toUtf16(*parts->host)) : kf::Text();
  if (host.starts_with(u"www.")) host.erase(0, 4);
  if (!host.empty() && isOneOf(videoHosts, host)) {
    return kf::trf("Embeds a %@ video", "Capture-bar hint; the placeholder is a website host name",
                   host);
  }
  const kf::Text path = parts ? kf::toUtf16(parts->path) : kf::Text();
  // The component is a view into `path`, so `path` has to stay a named local for as long as the
  // view is read.
  const kf::TextView component = lastPathComponentOf(path);
  const kf::Text extension = pathExtensionOf(component);
  const kf::Text name = component.empty() ? host : kf::Text(component);
  const char* fileNote = "Capture-bar hint; the placeholder is a file name";
  if (isOneOf(imageExtensions, extension)) {
    return kf::trf("Embeds an image %@", fileNote, MatchPreviewEngine::quoted(name));
  }
  if (isOneOf(videoExtensions, extension)) {
    return kf::trf("Embeds a video %@", fileNote, MatchPreviewEngine::quoted(name));
  }
  if (isOneOf(audioExtensions, extension)) {
    return kf::trf("Embeds an audio file %@", fileNote, MatchPreviewEngine::quoted(name));
  }
  if (!host.empty()) {
    return kf::trf("Embeds a link %@", "Capture-bar hint; the placeholder is a website host name",
                   host);
  }
  return kf::trf("Embeds a link %@", "Capture-bar hint; the placeholder is a URL",
                 MatchPreviewEngine::quoted(trimmed));
}

kf::Text fileMediaHint(kf::TextView trimmed) {
  kf::TextView name = lastPathComponentOf(trimmed);
  // A path of slashes alone has no last component, so the text itself is shown.
  if (name.empty()) name = trimmed;
  const kf::Text extension = pathExtensionOf(name);
  const kf::Text q = MatchPreviewEngine::quoted(name);
  const char* fileNote = "Capture-bar hint; the placeholder is a file name";
  if (isOneOf(imageExtensions, extension)) return kf::trf("Adds an image %@", fileNote, q);
  if (isOneOf(videoExtensions, extension)) return kf::trf("Adds a video %@", fileNote, q);
  if (isOneOf(audioExtensions, extension)) return kf::trf("Adds an audio file %@", fileNote, q);
  // An unknown or missing extension is no error; the file is simply attached.
  return kf::trf("Attaches %@", fileNote, q);
}

// A number with at most 6 decimals, a currency symbol directly before it, another unit after it
// and a space.
kf::Text quantityText(double value, const std::string& unit) {
  const kf::Text number = kf::toUtf16(MathEvaluator::format(value, 6));
  const kf::Text unitText = kf::toUtf16(unit);
  // The symbol and the number are joined without a space; any other unit follows the number, so
  // 12.5 with "km" gives "12.5 km".
  if (rendered::builtInExportTexts().currencyFromSymbol(unitText)) return unitText + number;
  return number + u" " + unitText;
}

kf::Text aggregatorHint(kf::TextView hint, const std::optional<kf::Text>& blockName) {
  // The article is chosen from the upper-cased name because that is the form shown: "avg" becomes
  // "AVG", which takes "an".
  const kf::Text function = kf::upperDefault(hint);
  const bool an = MatchPreviewEngine::indefiniteArticle(function) == u"an";
  // An empty block name is treated like a missing one, so the sentence never ends in an empty pair
  // of quotes.
  if (!blockName || blockName->empty()) {
    if (an) {
      return kf::trf("Adds an %@ aggregator block",
                     "Capture-bar hint; the placeholder is an aggregator function name like AVG "
                     "(English picks this key when the name starts with a vowel sound)",
                     function);
    }
    return kf::trf("Adds a %@ aggregator block",
                   "Capture-bar hint; the placeholder is an aggregator function name like SUM",
                   function);
  }
  const kf::Text name = MatchPreviewEngine::quoted(*blockName);
  if (an) {
    return kf::trf("Adds an %@ aggregator %@",
                   "Capture-bar hint; the first placeholder is an aggregator function name like "
                   "AVG (English picks this key when the name starts with a vowel sound)",
                   function, name);
  }
  return kf::trf("Adds a %@ aggregator %@",
                 "Capture-bar hint; the first placeholder is an aggregator function name like SUM",
                 function, name);
}

}  // namespace

// Only a block can name its language; a single line quotes its content instead. Each article has a
// full sentence of its own, since a translation may not need the distinction.
kf::Text MatchPreviewEngine::codeHint(const document::ItemSnapshot& item,
                                      kf::TextView quotedContent) {
  if (!item.isBlock) return kf::trf("Adds a code line %@", "Capture-bar hint", quotedContent);
  if (!item.languageHint || item.languageHint->empty()) {
    return kf::tr("Adds a code block", "Capture-bar hint");
  }
  const kf::Text name = languageDisplayName(*item.languageHint);
  if (indefiniteArticle(name) == u"an") {
    return kf::trf("Adds an %@ code block",
                   "Capture-bar hint; the placeholder is a programming language name (English "
                   "picks this key when the name starts with a vowel sound)",
                   name);
  }
  return kf::trf("Adds a %@ code block",
                 "Capture-bar hint; the placeholder is a programming language name", name);
}

// Capitalizes a hint only if it consists wholly of lower-case letters and numbers: "python"
// becomes "Python". Any other character means the spelling is kept as typed, so "TypeScript" and
// "c++" stay as they are.
kf::Text MatchPreviewEngine::languageDisplayName(kf::TextView hint) {
  const kf::TextView trimmed = kf::trimmedView(hint);
  if (trimmed.empty()) return {};
  // Steps by grapheme, so a letter and its combining accent are judged as one character.
  for (const kf::Range& range : kf::graphemeRanges(trimmed)) {
    const kf::TextView character =
        trimmed.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    if (!isLowerCaseLetterOrNumber(character)) return kf::Text(trimmed);
  }
  return kf::upperDefault(kf::prefixChars(trimmed, 1)) + kf::dropChars(trimmed, 1);
}

kf::Text MatchPreviewEngine::mediaHint(kf::TextView content) {
  const kf::TextView trimmed = kf::trimmedView(content);
  if (trimmed.empty()) return kf::tr("Adds media", "Capture-bar hint");
  // The URL found decides the wording, while the trimmed text is passed along for the case where
  // no host can be shown. Without a URL the text is read as a file path.
  if (const std::optional<kf::Text> url = formatting::soleURL(trimmed)) {
    return webMediaHint(*url, trimmed);
  }
  return fileMediaHint(trimmed);
}

kf::Text MatchPreviewEngine::mathHint(const document::ItemSnapshot& item,
                                      kf::TextView quotedContent) {
  // A math block with a hint is an aggregator: the hint names its function, and there is no
  // formula to evaluate.
  if (item.isBlock && item.languageHint && !item.languageHint->empty()) {
    return aggregatorHint(*item.languageHint, item.blockName);
  }
  // This local pointer keeps the clock alive while the evaluator, which is given a reference to
  // it, is at work.
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  const MathEvaluator evaluator(editor::assist::sharedMathInputConvention(), *clock);
  return mathResultHint(evaluator.evaluate(kf::toUtf8(item.contentText)), quotedContent);
}

// Turns each kind of result into its sentence; get_if gives null for the kinds that do not apply.
// Numbers and quantities are cut to at most 6 decimals.
kf::Text MatchPreviewEngine::mathResultHint(const MathEvaluator::Result& result,
                                            kf::TextView quotedContent) {
  using Result = MathEvaluator::Result;
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    return kf::trf("Adds an equation that results in %@",
                   "Capture-bar hint; the placeholder is a number",
                   kf::toUtf16(MathEvaluator::format(number->value, 6)));
  }
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return kf::trf("Adds an equation that results in %@",
                   "Capture-bar hint; the placeholder is a formatted quantity",
                   quantityText(quantity->value, quantity->unit));
  }
  if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    return kf::trf("Adds an equation that results in %@",
                   "Capture-bar hint; the placeholder is an ISO calendar date",
                   kf::toUtf16(date->value.iso8601()));
  }
  // Only the target side is shown: a conversion ending at 5 with the unit "km" reads "Adds a
  // conversion to 5 km".
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    return kf::trf("Adds a conversion to %@",
                   "Capture-bar hint; the placeholder is a formatted quantity",
                   quantityText(converted->toValue, converted->toUnit));
  }
  // Any other kind of result has no value to show, so the hint quotes the formula itself.
  return kf::trf("Adds an equation %@", "Capture-bar hint", quotedContent);
}

}  // namespace kestrow::capture
