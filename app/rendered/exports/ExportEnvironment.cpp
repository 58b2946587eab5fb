/*
 * Gathers what a rendered export needs and resolves item texts under the find directives. Stored
 * settings become plain values, from which the environment derives render options, one math
 * evaluator and the export contexts. Options and contexts come in pairs, one for item lines and
 * one for table cells, while parser and evaluator are shared by both. The callbacks in the
 * contexts own the vault path and evaluator they use, so they do not depend on the caller's
 * copies. Live items and snapshots are resolved by one common helper and differ only in where
 * their text and scope come from.
 */
#include "app/rendered/exports/ExportEnvironment.h"

#include <algorithm>
#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/media/MediaFiles.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/ItemNode.h"
#include "core/document/ItemSnapshot.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/InlineSpanExport.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "core/math/KestrowRenderer.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using assist::AppFindReplaceResolver::Options;
using assist::AppFindReplaceResolver::Projection;

bool isBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// The result is a view into the caller's text and must not outlive it. Text made up only of blanks
// gives an empty view.
kf::TextView trimmedBlanks(kf::TextView text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Holds no state, so one shared instance serves every export.
class BuiltInExportTexts final : public ExportTexts {
 public:
  // The whole unit must match: "$" is a currency, "US$" is not. `aggregateResultText` also uses
  // the presence of a result to decide on which side of the number the unit goes.
  std::optional<kf::Text> currencyFromSymbol(kf::TextView unit) const override {
    if (unit == u"$" || unit == u"€" || unit == u"£" || unit == u"¥") return kf::Text(unit);
    return std::nullopt;
  }

  kf::Text aggregateResultText(
      const math::MathEvaluator::AggregateResult& aggregate) const override {
    using Aggregate = math::MathEvaluator::AggregateResult;
    const auto countSuffix = [](int64_t count) {
      return kf::appStrings.trp("(%lld value)", "(%lld values)",
                                "Count of values after a math block's aggregate result", count);
    };
    if (const auto* scalar = std::get_if<Aggregate::Scalar>(&aggregate.kind)) {
      return kf::toUtf16(scalar->name) + u" = " +
             kf::toUtf16(math::MathEvaluator::format(scalar->value)) + u" " +
             countSuffix(scalar->count);
    }
    if (const auto* quantity = std::get_if<Aggregate::Quantity>(&aggregate.kind)) {
      const kf::Text number = kf::toUtf16(math::MathEvaluator::format(quantity->value));
      const kf::Text unit = kf::toUtf16(quantity->unit);
      // A currency goes before the number without a space, another unit after it with one: 12 with
      // "$" gives "$12", 12 with "kg" gives "12 kg".
      const kf::Text text = currencyFromSymbol(unit) ? unit + number : number + u" " + unit;
      return kf::toUtf16(quantity->name) + u" = " + text + u" " + countSuffix(quantity->count);
    }
    // `std::get` throws for a kind that is not an error, so a further kind of aggregate needs its
    // own branch above this line.
    const auto& error = std::get<Aggregate::Error>(aggregate.kind);
    return kf::toUtf16(error.name) + u": " + kf::toUtf16(error.message);
  }
};

// The evaluator borrows its clock: both live in one allocation, so whoever holds the evaluator
// (the export contexts' math callbacks) keeps the clock alive too.
struct EvaluatorWithClock {
  // Declared before the evaluator so that it is destroyed after it; the evaluator refers to the
  // clock for as long as it lives.
  std::shared_ptr<const math::FormulaClock> clock;
  math::MathEvaluator evaluator;
};

std::shared_ptr<const math::MathEvaluator> makeEvaluator(
    math::MathInputConvention convention, std::shared_ptr<const math::FormulaClock> clock) {
  // Taken before the move below. The braces are evaluated left to right, so `clock` is already
  // empty when the evaluator is constructed, while the object it pointed to stays where it is. The
  // clock must not be null.
  const math::FormulaClock& borrowed = *clock;
  auto holder = std::make_shared<const EvaluatorWithClock>(
      EvaluatorWithClock{std::move(clock), math::MathEvaluator(convention, borrowed)});
  // The returned pointer addresses the evaluator but shares ownership of the whole holder, clock
  // included.
  return {holder, &holder->evaluator};
}

}  // namespace

ExportSettings ExportSettings::read(const kf::Defaults& store, formatting::TypographyLocale locale,
                                    formatting::TypographyLocale systemLocale) {
  ExportSettings settings;
  settings.smartTypography = store.storedBool("smartTypography").value_or(true);
  // Stays empty when nothing is stored under the key, which selects the built-in definitions
  // below.
  std::optional<markup::CalloutStore> callouts;
  if (const auto raw = store.stringForKey(markup::calloutDefinitionsKey)) {
    callouts = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw));
  }
  settings.calloutDefinitions =
      callouts ? callouts->definitions() : markup::CalloutStore::builtInDefinitions();
  settings.prefixMapping = markup::storedPrefixMapping(store);
  settings.lockedTypes = assist::loadDisabledPrefixes(store);
  settings.blocksDisabled = store.storedBool("multiLineBlocksDisabled").value_or(false);
  settings.allowRemoteMedia = store.storedBool("allowRemoteMedia").value_or(true);
  // Both locales come from the caller, so reading needs no access to the shared locale settings;
  // `current` supplies them.
  settings.locale = std::move(locale);
  settings.systemLocale = std::move(systemLocale);
  return settings;
}

ExportSettings ExportSettings::current() {
  return read(shortcuts::appUserDefaults(), LocaleSettings::shared().makeTypographyLocale(),
              formatting::TypographyLocale::current());
}

const ExportTexts& builtInExportTexts() {
  // Made on the first call and kept until the program ends, so an environment can hold a plain
  // pointer to it.
  static const BuiltInExportTexts texts;
  return texts;
}

// Footnote ordinals, timer values and media pictures stay empty because neither the settings nor
// the arguments supply them. The projection is the one for item lines; the environment changes it
// in its copy for table cells.
Options exportRenderOptions(const ExportSettings& settings, bool inlineFormattingDisabled,
                            const std::optional<std::filesystem::path>& vaultURL) {
  return Options{.smartTypography = settings.smartTypography,
                 .locale = settings.locale,
                 .inlineFormattingDisabled = inlineFormattingDisabled,
                 .prefixMapping = settings.prefixMapping,
                 .lockedTypes = settings.lockedTypes,
                 .blocksDisabled = settings.blocksDisabled,
                 .footnoteOrdinals = {},
                 .projection = Projection::renderedRow,
                 .vaultURL = vaultURL,
                 .allowRemoteMedia = settings.allowRemoteMedia,
                 .timerNow = std::nullopt,
                 .timerStartDates = {},
                 .mediaPictures = nullptr};
}

// `evaluator` must not be null, as the math callback dereferences it without a check.
formatting::InlineExportContext makeInlineExportContext(
    std::shared_ptr<const markup::MarkupParser> parser,
    std::optional<std::filesystem::path> vaultURL, bool includeMedia, bool preserveMathSource,
    std::shared_ptr<const math::MathEvaluator> evaluator) {
  formatting::InlineExportContext context;
  markup::installInlineSpanScanner(context, std::move(parser), markup::ItemTypeSet{}, false);
  // An empty `noteLinkHref` writes the "kestrow://open?name=" address of the target.
  context.mediaSource =
      [vault = std::make_shared<const std::optional<std::filesystem::path>>(std::move(vaultURL))](
          kf::TextView reference) { return appMediaSource(reference, *vault); };
  context.includeMedia = includeMedia;
  // Capturing the shared pointer keeps the evaluator, and the clock it borrows, alive for as long
  // as any copy of the context exists.
  context.evaluateMath = [evaluator = std::move(evaluator)](kf::TextView expression) {
    return appEvaluateMath(expression, *evaluator);
  };
  context.formatTimer = [](kf::TextView text) { return kf::Text(text); };
  context.preserveMathSource = preserveMathSource;
  return context;
}

kf::Text appMediaSource(kf::TextView reference,
                        const std::optional<std::filesystem::path>& vaultURL) {
  // Blanks on either side never belong to the address (the media resolver keeps trailing ones).
  const kf::TextView trimmed = trimmedBlanks(reference);
  // A web address is returned as text and never reaches the media resolver, so the vault folder
  // has no effect on it.
  if (isRemoteMediaReference(trimmed)) return kf::Text(trimmed);
  return kf::toUtf16(media::resolvedMediaURLString(kf::toUtf8(trimmed), vaultURL));
}

kf::Text appEvaluateMath(kf::TextView expression, const math::MathEvaluator& evaluator) {
  return kf::toUtf16(math::KestrowRenderer::inlineMathText(kf::toUtf8(expression), evaluator));
}

bool isRemoteMediaReference(kf::TextView reference) {
  const kf::TextView trimmed = trimmedBlanks(reference);
  return trimmed.starts_with(u"http://") || trimmed.starts_with(u"https://");
}

// The initializers run in the order the members are declared. The settings and inputs are moved in
// first, and what follows must read the members, since the parameters they came from have been
// moved from. The texts and table cells given as services are only borrowed and must outlive the
// environment.
ExportEnvironment::ExportEnvironment(ExportSettings settings, ExportInputs inputs,
                                     ExportServices services)
    : settings_(std::move(settings)),
      inputs_(std::move(inputs)),
      renderOptions_(
          exportRenderOptions(settings_, inputs_.inlineFormattingDisabled, inputs_.vaultURL)),
      tableCellOptions_(renderOptions_),
      evaluator_(makeEvaluator(
          services.mathInputConvention.value_or(assist::sharedMathInputConvention()),
          services.formulaClock ? std::move(services.formulaClock) : assist::sharedFormulaClock())),
      texts_(services.texts != nullptr ? services.texts : &builtInExportTexts()),
      tableCells_(services.tableCells) {
  // The projection is the only difference from the item options, which were copied in the
  // initializer list.
  tableCellOptions_.projection = Projection::tableCell;
  // One parser for the whole export: the classifiers of both contexts share it.
  std::shared_ptr<const markup::MarkupParser> parser =
      markup::MarkupParser::create(settings_.prefixMapping);
  itemContext_ = makeInlineExportContext(parser, inputs_.vaultURL, inputs_.includeMedia,
                                         /*preserveMathSource=*/false, evaluator_);
  // Differs from the item context only in keeping math as source.
  tableCellContext_ = makeInlineExportContext(parser, inputs_.vaultURL, inputs_.includeMedia,
                                              /*preserveMathSource=*/true, evaluator_);
}

// The section heading is the item's cached one, so the scope is only as current as that cache.
search::FindReplaceEngine::ItemScope itemScopeOf(const document::ItemNode& item) {
  return {.itemType = item.type(),
          .lineNumber = item.lineNumber(),
          .sectionHeading = item.cachedSectionHeading(),
          .blockName = item.parentBlockName()};
}

namespace {

// Shared by live items and snapshots, so equal text, type and scope resolve alike under the same
// directives and options.
search::FindReplaceEngine::Resolution resolvedContent(
    const kf::Text& raw, markup::ItemType type, const search::FindReplaceEngine::ItemScope& scope,
    const std::vector<markup::FindDirective>& directives, const Options& options) {
  // The raw text comes first, then each replacement in directive order. A directive without a
  // replacement adds nothing: three directives, two of them with replacements, give three texts.
  // Replacements are collected whether or not their directive applies to this item.
  std::vector<kf::Text> texts{raw};
  for (const markup::FindDirective& directive : directives) {
    if (directive.replacement) texts.push_back(*directive.replacement);
  }
  const search::FindReplaceEngine::EngineSettings engine =
      assist::AppFindReplaceResolver::projectedLine(texts, type, scope.lineNumber, options);
  return search::FindReplaceEngine::resolve(raw, scope, directives, engine);
}

}  // namespace

search::FindReplaceEngine::Resolution resolvedDisplayContent(
    const document::ItemNode& item, const std::vector<markup::FindDirective>& directives,
    const Options& options) {
  return resolvedContent(item.contentRawText(), item.type(), itemScopeOf(item), directives,
                         options);
}

// The scope is filled from the snapshot's own fields, the same four that `itemScopeOf` takes from
// a live item.
search::FindReplaceEngine::Resolution resolvedSnapshotDisplayContent(
    const document::ItemSnapshot& snapshot, const std::vector<markup::FindDirective>& directives,
    const Options& options) {
  return resolvedContent(snapshot.contentText, snapshot.type,
                         {.itemType = snapshot.type,
                          .lineNumber = snapshot.lineNumber,
                          .sectionHeading = snapshot.sectionHeading,
                          .blockName = snapshot.blockName},
                         directives, options);
}

kf::Text bakedSourceOf(const document::ItemNode& item,
                       const std::vector<markup::FindDirective>& directives,
                       const Options& options) {
  const search::FindReplaceEngine::ItemScope scope = itemScopeOf(item);
  // Stops at the first directive that applies. With an empty list nothing applies, and the raw
  // text is returned.
  const bool reached = std::any_of(
      directives.begin(), directives.end(), [&](const markup::FindDirective& directive) {
        return search::FindReplaceEngine::directiveApplies(directive, scope);
      });
  if (!reached) return item.contentRawText();
  // Once one directive applies, the full list is passed on, and the engine resolves the item
  // against all of it.
  return resolvedDisplayContent(item, directives, options).bakedSource;
}

}  // namespace kestrow::rendered
