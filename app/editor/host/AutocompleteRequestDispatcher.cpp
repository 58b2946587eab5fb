#include "app/editor/host/AutocompleteRequestDispatcher.h"

#include <algorithm>
#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/editor/host/TableFormulaCells.h"
#include "app/rendered/FindDirectives.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/autocomplete/AutocompleteLineSnapshot.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/NoteHeading.h"
#include "core/markup/TableFormat.h"
#include "platform/base/MainThread.h"
#include "platform/base/Overloaded.h"

namespace kestrow::editor {

namespace {

using autocomplete::Suggestion;
using autocomplete::SuggestionKind;
using autocomplete::TriggerContext;
using markup::ItemType;
using ValidFor = AutocompleteResult::ValidForKind;
using OptionKind = AutocompleteOption::Kind;

OptionKind optionKind(const SuggestionKind& kind) {
  return std::visit(
      kf::Overloaded{
          [](const SuggestionKind::Media&) { return OptionKind::media; },
          [](const SuggestionKind::FuzzyTarget& target) {
            if (target.itemType == ItemType::heading) return OptionKind::fuzzyTargetHeading;
            if (target.itemType == ItemType::task) return OptionKind::fuzzyTargetTask;
            return OptionKind::fuzzyTargetOther;
          },
          [](const SuggestionKind::NoteLink&) { return OptionKind::fuzzyTargetOther; },
          [](const SuggestionKind::CodeLanguage&) { return OptionKind::codeLanguage; },
          [](const SuggestionKind::TimerMode&) { return OptionKind::timerMode; },
          [](const SuggestionKind::TimerInstant&) { return OptionKind::timerMode; },
          [](const SuggestionKind::MathAggregator&) { return OptionKind::mathAggregator; },
          [](const SuggestionKind::MathFunction&) { return OptionKind::mathFunction; },
          [](const SuggestionKind::MathUnit&) { return OptionKind::mathUnit; },
          [](const SuggestionKind::MathConstant&) { return OptionKind::mathConstant; },
          [](const SuggestionKind::TableFormulaName&) { return OptionKind::tableFormulaName; },
          [](const SuggestionKind::MetadataKey&) { return OptionKind::metadataKey; },
          [](const SuggestionKind::MetadataValue&) { return OptionKind::metadataValue; },
      },
      kind.value);
}

markup::ItemTypeSet allowedTargetTypes(const TriggerContext::FuzzyTarget& context) {
  if (!context.typeFilter) {
    if (context.directive == autocomplete::FuzzyDirective::completion) return {ItemType::task};
    return {};
  }
  if (markup::isDirectiveType(*context.typeFilter)) return {};
  return {*context.typeFilter};
}

Suggestion targetSuggestion(const markup::ProcessedItem& item, kf::Text label, double score) {
  return Suggestion{.insertText = label,
                    .displayLabel = std::move(label),
                    .secondaryText = std::nullopt,
                    .kind = {SuggestionKind::FuzzyTarget{item.type}},
                    .score = score};
}

// The note's items in line order: the top-level ones and those inside blocks.
std::vector<document::ItemPtr> documentItems(const document::DocumentNode& document) {
  std::vector<document::ItemPtr> items;
  for (const document::Node& node : document.children()) {
    if (const document::BlockNode* block = node.block()) {
      items.insert(items.end(), block->innerItems().begin(), block->innerItems().end());
    } else if (node.item() != nullptr) {
      items.push_back(node.sharedItem());
    }
  }
  return items;
}

}  // namespace

std::shared_ptr<AutocompleteRequestDispatcher> AutocompleteRequestDispatcher::create(
    std::shared_ptr<EditorBridgeCommands> bridge, kf::Stream<InboundMessage> inbound,
    autocomplete::AutocompleteEngine engine, Providers providers,
    std::shared_ptr<assist::MediaSource> mediaSource, markup::PrefixMapping prefixMapping,
    autocomplete::TimerInstantNowSource timerInstantNowSource, const kf::Defaults* settings) {
  return std::shared_ptr<AutocompleteRequestDispatcher>(new AutocompleteRequestDispatcher(
      std::move(bridge), std::move(inbound), std::move(engine), std::move(providers),
      std::move(mediaSource), std::move(prefixMapping), std::move(timerInstantNowSource),
      settings));
}

AutocompleteRequestDispatcher::AutocompleteRequestDispatcher(
    std::shared_ptr<EditorBridgeCommands> bridge, kf::Stream<InboundMessage> inbound,
    autocomplete::AutocompleteEngine engine, Providers providers,
    std::shared_ptr<assist::MediaSource> mediaSource, markup::PrefixMapping prefixMapping,
    autocomplete::TimerInstantNowSource timerInstantNowSource, const kf::Defaults* settings)
    : bridge_(std::move(bridge)),
      inbound_(std::move(inbound)),
      engine_(std::move(engine)),
      providers_(std::move(providers)),
      mediaSource_(std::move(mediaSource)),
      settings_(settings),
      timerInstantNowSource_(std::move(timerInstantNowSource)),
      prefixMapping_(std::move(prefixMapping)) {}

void AutocompleteRequestDispatcher::start() {
  kf::assertMain();
  if (hasStarted_ || !inbound_) return;
  hasStarted_ = true;
  consumerTask_ = kf::spawnMain(
      [weak = weak_from_this(), inbound = std::move(*inbound_)]() mutable -> kf::Task<> {
        while (auto message = co_await inbound.next()) {
          const std::shared_ptr<AutocompleteRequestDispatcher> self = weak.lock();
          if (!self) co_return;
          if (const auto* query = message->get<AutocompleteQueryPayload>()) {
            self->handleQuery(*query);
          } else if (const auto* cancel = message->get<AutocompleteCancelPayload>()) {
            self->cancel(cancel->requestId);
          }
        }
      });
  inbound_.reset();
}

void AutocompleteRequestDispatcher::update(std::shared_ptr<const document::DocumentNode> document,
                                           SharedDisplayContent displayContentByLine,
                                           std::set<int64_t> clauseAsPayloadLines) {
  kf::assertMain();
  latestDocumentSequence_ =
      document ? std::optional<uint64_t>(document->lastAppliedSequence()) : std::nullopt;
  latestDocument_ = std::move(document);
  latestDisplayContentByLine_ =
      displayContentByLine ? std::move(displayContentByLine) : noDisplayContent();
  latestClauseAsPayloadLines_ = std::move(clauseAsPayloadLines);
  directiveHeadingIndex_.reset();
  tableFormulaContexts_.clear();
}

void AutocompleteRequestDispatcher::reset() {
  kf::assertMain();
  cancelledRequests_.clear();
  cancelledOrder_.clear();
  latestDocument_.reset();
  latestDocumentSequence_.reset();
  directiveHeadingIndex_.reset();
  latestDisplayContentByLine_ = noDisplayContent();
  tableFormulaContexts_.clear();
  latestClauseAsPayloadLines_.clear();
}

void AutocompleteRequestDispatcher::updateEngine(autocomplete::AutocompleteEngine engine,
                                                 markup::PrefixMapping prefixMapping) {
  kf::assertMain();
  engine_ = std::move(engine);
  prefixMapping_ = std::move(prefixMapping);
  tableFormulaContexts_.clear();
}

void AutocompleteRequestDispatcher::cancel(const std::string& requestId) {
  kf::assertMain();
  if (!cancelledRequests_.insert(requestId).second) return;
  cancelledOrder_.push_back(requestId);
  // A cancel whose query never comes (the page answered it already, or lost it) would stay
  // listed until the next reset; the bound keeps a long session from growing the set.
  while (cancelledOrder_.size() > cancelledRequestsLimit) {
    cancelledRequests_.erase(cancelledOrder_.front());
    cancelledOrder_.pop_front();
  }
}

bool AutocompleteRequestDispatcher::takeCancel(const std::string& requestId) {
  if (cancelledRequests_.erase(requestId) == 0) return false;
  cancelledOrder_.erase(std::find(cancelledOrder_.begin(), cancelledOrder_.end(), requestId));
  return true;
}

void AutocompleteRequestDispatcher::sendOptions(const std::string& requestId,
                                                const std::optional<AutocompleteResult>& result) {
  kf::assertMain();
  if (takeCancel(requestId)) return;
  bridge_->setAutocompleteOptions(requestId, result);
}

AutocompleteOption AutocompleteRequestDispatcher::option(const Suggestion& suggestion) {
  return AutocompleteOption{.label = suggestion.displayLabel,
                            .insertText = suggestion.insertText,
                            .detail = suggestion.secondaryText,
                            .kind = optionKind(suggestion.kind),
                            .score = suggestion.score};
}

void AutocompleteRequestDispatcher::answer(const std::string& requestId, kf::Range range,
                                           const std::vector<Suggestion>& suggestions,
                                           std::optional<ValidFor> validForKind) {
  if (suggestions.empty()) {
    sendOptions(requestId, std::nullopt);
    return;
  }
  AutocompleteResult result{.fromOffset = static_cast<double>(range.location),
                            .toOffset = static_cast<double>(range.location + range.length),
                            .options = {},
                            .validForKind = validForKind};
  result.options.reserve(suggestions.size());
  for (const Suggestion& suggestion : suggestions) result.options.push_back(option(suggestion));
  sendOptions(requestId, result);
}

std::optional<autocomplete::AutocompleteLineSnapshot::EnclosingBlock>
AutocompleteRequestDispatcher::openBlockAbove(
    const autocomplete::AutocompleteLineSnapshot& snapshot) const {
  // Only a bare delimiter can close a block; the scan reads every line above, so any other line
  // (a paragraph opening with "**", a named block's opener) is spared it.
  const markup::ItemTypeSet locked = engine_.lockedTypes();
  if (!providers_.textLine || snapshot.lineNumber <= 0 ||
      !engine_.bareDelimiterType(snapshot.lineText, locked)) {
    return std::nullopt;
  }
  std::vector<kf::Text> lines;
  lines.reserve(static_cast<std::size_t>(snapshot.lineNumber));
  for (int64_t n = 0; n < snapshot.lineNumber; ++n) {
    auto read = providers_.textLine(n + 1);
    if (!read) return std::nullopt;
    lines.push_back(std::move(*read));
  }
  const std::vector<kf::TextView> views(lines.begin(), lines.end());
  const auto open = engine_.blockScanner().scanOpenBlock(views, snapshot.lineNumber - 1, locked);
  if (!open) return std::nullopt;
  return autocomplete::AutocompleteLineSnapshot::EnclosingBlock{.type = open->type,
                                                                .openerLine = open->openerLine};
}

void AutocompleteRequestDispatcher::handleQuery(const AutocompleteQueryPayload& query) {
  kf::assertMain();
  if (takeCancel(query.requestId)) return;
  if (!latestDocument_) {
    sendOptions(query.requestId, std::nullopt);
    return;
  }
  const int64_t line = query.caretLine - 1;
  const int64_t lineStart = query.caretOffset - query.column;
  autocomplete::AutocompleteLineSnapshot snapshot = autocomplete::AutocompleteLineSnapshot::from(
      *latestDocument_, line, query.caretLineText, lineStart);
  if (!snapshot.enclosingBlock) snapshot.openBlockAbove = openBlockAbove(snapshot);
  const std::optional<TriggerContext> context = engine_.detect(snapshot, query.caretOffset);
  if (!context) {
    sendOptions(query.requestId, std::nullopt);
    return;
  }
  const EnabledKinds enabled = providers_.enabledKinds ? providers_.enabledKinds() : EnabledKinds{};
  if (!enabled.contains(context->kind())) {
    sendOptions(query.requestId, std::nullopt);
    return;
  }
  if (const auto* heading = std::get_if<TriggerContext::WikiLinkHeading>(&context->value);
      heading && heading->target) {
    awaitHeadings(query.requestId, *heading->target, heading->query, heading->replacementRange,
                  heading->needsClosing);
    return;
  }
  const Answer found = suggestions(*context, line);
  answer(query.requestId, context->replacementRange(), found.suggestions, found.validForKind);
}

void AutocompleteRequestDispatcher::awaitHeadings(std::string requestId, kf::Text target,
                                                  kf::Text query, kf::Range range,
                                                  bool needsClosing) {
  if (!providers_.headingsForTarget) {
    sendOptions(requestId, std::nullopt);
    return;
  }
  // The lookup may outlive this dispatcher: it holds it weakly and sends nothing once it is
  // gone; a cancel arriving meanwhile is honoured by `sendOptions`.
  std::erase_if(headingTasks_, [](const kf::TaskHandle& task) { return task.isFinished(); });
  headingTasks_.push_back(
      kf::spawnMain([weak = weak_from_this(), lookup = providers_.headingsForTarget,
                     requestId = std::move(requestId), target = std::move(target),
                     query = std::move(query), range, needsClosing]() -> kf::Task<> {
        const HeadingList headings = co_await lookup(target);
        const std::shared_ptr<AutocompleteRequestDispatcher> self = weak.lock();
        if (!self) co_return;
        if (!headings) {
          self->sendOptions(requestId, std::nullopt);
          co_return;
        }
        self->answer(
            requestId, range,
            self->noteHeadingSource_.suggestions(query, *headings, needsClosing, suggestionLimit),
            std::nullopt);
      }));
}

AutocompleteRequestDispatcher::Answer AutocompleteRequestDispatcher::suggestions(
    const TriggerContext& context, int64_t line) {
  constexpr int64_t limit = suggestionLimit;
  return std::visit(
      kf::Overloaded{
          [&](const TriggerContext::Media& media) -> Answer {
            return {mediaSource_ ? mediaSource_->suggestions(media.query, false, limit)
                                 : std::vector<Suggestion>{},
                    ValidFor::mediaPath};
          },
          [&](const TriggerContext::WikiLink& link) -> Answer {
            const auto candidates = providers_.noteTitles
                                        ? providers_.noteTitles()
                                        : std::vector<assist::NoteTitleSource::Candidate>{};
            return {noteTitleSource_.suggestions(link.query, candidates, link.needsClosing, limit),
                    std::nullopt};
          },
          [&](const TriggerContext::WikiLinkHeading& heading) -> Answer {
            std::vector<kf::Text> texts;
            for (const auto& listing : document::NoteHeading::headings(*latestDocument_)) {
              texts.push_back(listing.text);
            }
            return {
                noteHeadingSource_.suggestions(heading.query, texts, heading.needsClosing, limit),
                std::nullopt};
          },
          [&](const TriggerContext::InlineMediaEmbed& embed) -> Answer {
            return {mediaSource_ ? mediaSource_->suggestions(embed.query, embed.needsClosing, limit)
                                 : std::vector<Suggestion>{},
                    ValidFor::mediaPath};
          },
          [&](const TriggerContext::FuzzyTarget& target) -> Answer {
            return {fuzzyTargetSuggestions(target, line), std::nullopt};
          },
          [&](const TriggerContext::DirectiveHeading& heading) -> Answer {
            return {directiveHeadingSuggestions(heading, line), std::nullopt};
          },
          [&](const TriggerContext::CodeLanguage& code) -> Answer {
            return {codeLanguageSource_.suggestions(code.query, limit), ValidFor::word};
          },
          [&](const TriggerContext::TimerMode& timer) -> Answer {
            return {timerModeSource_.suggestions(timer.query, limit), ValidFor::word};
          },
          [&](const TriggerContext::TimerInstantNow& now) -> Answer {
            return {timerInstantNowSource_.suggestions(now.query, limit), ValidFor::word};
          },
          [&](const TriggerContext::MathAggregator& aggregator) -> Answer {
            return {mathAggregatorSource_.suggestions(aggregator.query, limit), ValidFor::word};
          },
          [&](const TriggerContext::MathSymbol& symbol) -> Answer {
            return {mathSymbolSource_.suggestions(symbol.query, limit), ValidFor::mathWord};
          },
          [&](const TriggerContext::TableFormula& formula) -> Answer {
            const std::optional<TableFormulaContext> table =
                tableFormulaContext(formula.tableOpenerLine);
            if (!table) return {};
            return {tableFormulaSource_.suggestions(formula.target, formula.query,
                                                    table->columnNames, table->rowKeys, limit),
                    std::nullopt};
          },
          [&](const TriggerContext::MetadataKey& key) -> Answer {
            return {reservedKeySource_.suggestions(key.query, limit), ValidFor::word};
          },
          [&](const TriggerContext::MetadataValue& value) -> Answer {
            return {enumValueSource_.suggestions(value.key, value.query, limit), std::nullopt};
          },
      },
      context.value);
}

std::vector<Suggestion> AutocompleteRequestDispatcher::fuzzyTargetSuggestions(
    const TriggerContext::FuzzyTarget& context, int64_t line) const {
  const assist::FuzzyTargetSnapshot snapshot = providers_.fuzzyTargetSnapshot
                                                   ? providers_.fuzzyTargetSnapshot()
                                                   : assist::FuzzyTargetSnapshot::empty();
  const markup::ItemTypeSet allowed = allowedTargetTypes(context);
  const bool isRemoval = context.directive == autocomplete::FuzzyDirective::removal;
  const int64_t barrier = isRemoval && context.typeFilter == ItemType::horizontalRule
                              ? -1
                              : assist::lastHorizontalRuleLine(snapshot.items, line);

  if (context.scope == markup::DirectiveScope::block) {
    return fuzzyTargetSource_.namedBlockSuggestions(context.query, snapshot.items, allowed,
                                                    isRemoval, barrier, line, suggestionLimit,
                                                    snapshot.inlineFormattingDisabled);
  }

  std::vector<markup::ProcessedItem> candidates;
  if (!allowed.isEmpty()) {
    const bool isCompletion = context.directive == autocomplete::FuzzyDirective::completion;
    for (const markup::ProcessedItem& item : snapshot.items) {
      if (item.lineNumber <= barrier || item.lineNumber >= line) continue;
      if (item.isBlockDelimiter || !allowed.contains(item.type) || item.content.empty()) continue;
      if (item.removedByLine() && *item.removedByLine() < line) continue;
      if (isCompletion && item.completedByLine() && *item.completedByLine() < line) continue;
      candidates.push_back(item);
    }
  }
  if (candidates.empty()) return {};

  const auto label = [&](const markup::ProcessedItem& item) -> kf::Text {
    const kf::SharedText* shown = snapshot.displays().find(item.lineNumber);
    return shown != nullptr ? shown->text() : item.content.text();
  };
  std::vector<Suggestion> result;
  std::set<kf::Text> taken;
  if (context.query.empty()) {
    for (auto item = candidates.rbegin(); item != candidates.rend(); ++item) {
      kf::Text text = label(*item);
      if (!taken.insert(text).second) continue;
      result.push_back(targetSuggestion(*item, std::move(text), 0));
      if (std::ssize(result) == suggestionLimit) break;
    }
    return result;
  }

  // Equal labels collapse after ranking, so ask for more ranked candidates until there are
  // enough distinct ones or nothing more to rank.
  const int64_t count = std::ssize(candidates);
  int64_t wanted = std::min(count, suggestionLimit);
  while (true) {
    const auto ranked = fuzzyTargetSource_.rankedItems(
        context.query, candidates, wanted, snapshot.displays(), snapshot.inlineFormattingDisabled);
    result.clear();
    taken.clear();
    for (const auto& match : ranked) {
      const markup::ProcessedItem& item = candidates[static_cast<std::size_t>(match.index)];
      kf::Text text = label(item);
      if (!taken.insert(text).second) continue;
      result.push_back(targetSuggestion(item, std::move(text), match.score));
      if (std::ssize(result) == suggestionLimit) break;
    }
    if (std::ssize(result) == suggestionLimit || std::ssize(ranked) < wanted || wanted == count) {
      return result;
    }
    wanted = std::min(std::max(2 * wanted, wanted + 1), count);
  }
}

bool AutocompleteRequestDispatcher::isDocumentCurrent() const {
  return latestDocument_ && latestDocumentSequence_ &&
         *latestDocumentSequence_ == latestDocument_->lastAppliedSequence();
}

const autocomplete::DirectiveHeadingIndex*
AutocompleteRequestDispatcher::currentDirectiveHeadingIndex() {
  if (!isDocumentCurrent()) {
    directiveHeadingIndex_.reset();
    return nullptr;
  }
  if (!directiveHeadingIndex_) {
    const PlacedDisplayContent& displays = *latestDisplayContentByLine_;
    directiveHeadingIndex_ = autocomplete::DirectiveHeadingIndex::withDisplays(
        *latestDocument_, [&displays](int64_t line) { return displays.find(line); });
  }
  return &*directiveHeadingIndex_;
}

std::vector<Suggestion> AutocompleteRequestDispatcher::directiveHeadingSuggestions(
    const TriggerContext::DirectiveHeading& context, int64_t line) {
  const autocomplete::DirectiveHeadingIndex* index = currentDirectiveHeadingIndex();
  if (!index) return {};
  const assist::FuzzyTargetSnapshot snapshot = providers_.fuzzyTargetSnapshot
                                                   ? providers_.fuzzyTargetSnapshot()
                                                   : assist::FuzzyTargetSnapshot::empty();
  const auto candidates =
      index->candidates(context.clause, line, context.query, snapshot.inlineFormattingDisabled);
  return noteHeadingSource_.directiveHeadingSuggestions(
      context.query, candidates, snapshot.displays(), snapshot.inlineFormattingDisabled,
      suggestionLimit);
}

std::optional<AutocompleteRequestDispatcher::TableFormulaContext>
AutocompleteRequestDispatcher::tableFormulaContext(int64_t openerLine) {
  kf::assertMain();
  if (const auto cached = tableFormulaContexts_.find(openerLine);
      cached != tableFormulaContexts_.end()) {
    return cached->second;
  }
  if (!isDocumentCurrent()) return std::nullopt;
  std::optional<TableFormulaContext> context = buildTableFormulaContext(openerLine);
  if (context) tableFormulaContexts_.emplace(openerLine, *context);
  return context;
}

std::optional<AutocompleteRequestDispatcher::TableFormulaContext>
AutocompleteRequestDispatcher::buildTableFormulaContext(int64_t openerLine) const {
  const document::BlockNode* table = nullptr;
  for (const document::Node& node : latestDocument_->children()) {
    const document::BlockNode* block = node.block();
    if (block && block->type() == ItemType::table && block->openDelimiter().line == openerLine) {
      table = block;
      break;
    }
  }
  if (!table) return std::nullopt;
  std::vector<document::ItemPtr> rows;
  for (const auto& item : table->innerItems()) {
    if (!item->isRemoved() && !item->isIgnored()) rows.push_back(item);
  }
  if (rows.empty()) return std::nullopt;

  // The cells as the rendered table shows them: the note's find directives applied, with the
  // typography and inline-formatting settings the table cells are resolved under.
  const kf::Defaults& settings = settings_ ? *settings_ : shortcuts::appUserDefaults();
  const markup::TableFormat format =
      markup::tableFormatFromIdentifier(table->languageHint()
                                            ? std::optional<kf::TextView>(*table->languageHint())
                                            : std::nullopt)
          .value_or(rendered::RenderSettings::readDefaultTableFormat(settings));
  const std::vector<kf::Text> columns = markup::splitCells(rows.front()->contentRawText(), format);
  assist::AppFindReplaceResolver::Options options = rendered::tables::storedTableOptions(settings);
  options.prefixMapping = prefixMapping_;
  const std::vector<markup::FindDirective> directives = rendered::collectFindDirectives(
      documentItems(*latestDocument_), prefixMapping_, options.inlineFormattingDisabled,
      latestClauseAsPayloadLines_);
  const rendered::tables::TableInlineSource source = rendered::tables::TableInlineSource::resolve(
      rows, columns, format, prefixMapping_, directives, std::move(options));

  const std::shared_ptr<const math::FormulaClock> clock = assist::sharedFormulaClock();
  const math::TableFormulaEvaluator evaluator(
      math::MathEvaluator(assist::sharedMathInputConvention(), *clock));
  const auto displayText = [&](const formatting::InlineContent& content) {
    return kf::toUtf16(projectedCellText(formulaCell(content), evaluator));
  };
  TableFormulaContext context;
  for (const formatting::InlineContent& header : source.headers) {
    context.columnNames.push_back(displayText(header));
  }
  for (const rendered::tables::TableInlineSource::DataRow& row : source.dataRows) {
    if (!row.contents.empty()) context.rowKeys.push_back(displayText(row.contents.front()));
  }
  return context;
}

}  // namespace kestrow::editor
