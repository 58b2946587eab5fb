#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/editor/assist/MediaSource.h"
#include "app/editor/assist/SuggestionSources.h"
#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/bridge/InboundMessage.h"
#include "core/autocomplete/AutocompleteEngine.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/CodeLanguageSource.h"
#include "core/autocomplete/DirectiveHeadingIndex.h"
#include "core/autocomplete/MathAggregatorSource.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "core/autocomplete/ReservedKeySource.h"
#include "core/autocomplete/TableFormulaSource.h"
#include "core/autocomplete/TimerSources.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::document {
class DocumentNode;
}
namespace kf {
class Defaults;
}

namespace kestrow::editor {

// Answers the page's "autocompleteQuery" messages: finds the trigger at the caret, asks the
// source serving it and replies with "setAutocompleteOptions" (at most `suggestionLimit`
// options, in the source's order). Every road that finds nothing still replies, with no result;
// a query cancelled before it is answered gets no reply at all. Keeps the last delivered
// document with two caches read from it: the directive heading index and the table contexts,
// both valid only while the document has not moved on since its delivery. Main thread.
class AutocompleteRequestDispatcher
    : public std::enable_shared_from_this<AutocompleteRequestDispatcher> {
 public:
  using EnabledKinds = std::set<autocomplete::TriggerKind>;
  using HeadingList = std::optional<std::vector<kf::Text>>;

  struct Providers {
    std::function<assist::FuzzyTargetSnapshot()> fuzzyTargetSnapshot;
    std::function<EnabledKinds()> enabledKinds;
    std::function<std::vector<assist::NoteTitleSource::Candidate>()> noteTitles;
    // A note's heading texts by the note's name; none when no such note exists.
    std::function<kf::Task<HeadingList>(kf::Text noteName)> headingsForTarget;
    // One line of the editor's current text, counted from 1; none past its end. Tells whether a
    // delimiter just typed closes a block the delivered tree does not hold yet.
    std::function<std::optional<kf::Text>(int64_t)> textLine;
  };

  // The column names and row keys offered inside one table's formulas.
  struct TableFormulaContext {
    std::vector<kf::Text> columnNames;
    std::vector<kf::Text> rowKeys;
    bool operator==(const TableFormulaContext&) const = default;
  };

  static constexpr int64_t suggestionLimit = 12;
  // Cancels waiting for their query are kept up to this many; the oldest goes first.
  static constexpr std::size_t cancelledRequestsLimit = 256;

  // `settings` (by default the application's store) is read when a table context is built.
  static std::shared_ptr<AutocompleteRequestDispatcher> create(
      std::shared_ptr<EditorBridgeCommands> bridge, kf::Stream<InboundMessage> inbound,
      autocomplete::AutocompleteEngine engine, Providers providers,
      std::shared_ptr<assist::MediaSource> mediaSource, markup::PrefixMapping prefixMapping,
      autocomplete::TimerInstantNowSource timerInstantNowSource,
      const kf::Defaults* settings = nullptr);
  AutocompleteRequestDispatcher(const AutocompleteRequestDispatcher&) = delete;
  AutocompleteRequestDispatcher& operator=(const AutocompleteRequestDispatcher&) = delete;

  // Starts reading the inbound stream on a later turn (the first call only).
  void start();
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }

  // A synced document delivered to the editor services, with the display texts of its lines and
  // the lines whose find clause is a payload (a null map holds none). Drops both caches.
  void update(std::shared_ptr<const document::DocumentNode> document,
              SharedDisplayContent displayContentByLine, std::set<int64_t> clauseAsPayloadLines);
  // The editor's whole text was replaced: forget the document, the caches and the cancels.
  void reset();
  // The user's prefix mapping changed.
  void updateEngine(autocomplete::AutocompleteEngine engine, markup::PrefixMapping prefixMapping);

  void handleQuery(const AutocompleteQueryPayload& query);
  // The block the current text's lines above the snapshot's line leave open, when the line may
  // close it.
  [[nodiscard]] std::optional<autocomplete::AutocompleteLineSnapshot::EnclosingBlock>
  openBlockAbove(const autocomplete::AutocompleteLineSnapshot& snapshot) const;
  void cancel(const std::string& requestId);
  // Replies unless the request was cancelled meanwhile (then the cancel is used up).
  void sendOptions(const std::string& requestId, const std::optional<AutocompleteResult>& result);

  [[nodiscard]] std::shared_ptr<assist::MediaSource> mediaSource() const { return mediaSource_; }
  [[nodiscard]] std::size_t cancelledRequestCount() const { return cancelledOrder_.size(); }
  [[nodiscard]] bool isCancelled(const std::string& requestId) const {
    return cancelledRequests_.contains(requestId);
  }
  // The context of the table opening on `openerLine` (cached); none when the document has moved
  // on since its delivery or no table opens there.
  [[nodiscard]] std::optional<TableFormulaContext> tableFormulaContext(int64_t openerLine);
  [[nodiscard]] const autocomplete::DirectiveHeadingIndex* currentDirectiveHeadingIndex();

  [[nodiscard]] static AutocompleteOption option(const autocomplete::Suggestion& suggestion);

 private:
  AutocompleteRequestDispatcher(std::shared_ptr<EditorBridgeCommands> bridge,
                                kf::Stream<InboundMessage> inbound,
                                autocomplete::AutocompleteEngine engine, Providers providers,
                                std::shared_ptr<assist::MediaSource> mediaSource,
                                markup::PrefixMapping prefixMapping,
                                autocomplete::TimerInstantNowSource timerInstantNowSource,
                                const kf::Defaults* settings);

  struct Answer {
    std::vector<autocomplete::Suggestion> suggestions;
    std::optional<AutocompleteResult::ValidForKind> validForKind;
  };

  [[nodiscard]] bool takeCancel(const std::string& requestId);
  [[nodiscard]] bool isDocumentCurrent() const;
  [[nodiscard]] Answer suggestions(const autocomplete::TriggerContext& context, int64_t line);
  [[nodiscard]] std::vector<autocomplete::Suggestion> fuzzyTargetSuggestions(
      const autocomplete::TriggerContext::FuzzyTarget& context, int64_t line) const;
  [[nodiscard]] std::vector<autocomplete::Suggestion> directiveHeadingSuggestions(
      const autocomplete::TriggerContext::DirectiveHeading& context, int64_t line);
  [[nodiscard]] std::optional<TableFormulaContext> buildTableFormulaContext(
      int64_t openerLine) const;
  void answer(const std::string& requestId, kf::Range range,
              const std::vector<autocomplete::Suggestion>& suggestions,
              std::optional<AutocompleteResult::ValidForKind> validForKind);
  void awaitHeadings(std::string requestId, kf::Text target, kf::Text query, kf::Range range,
                     bool needsClosing);

  std::shared_ptr<EditorBridgeCommands> bridge_;
  std::optional<kf::Stream<InboundMessage>> inbound_;
  autocomplete::AutocompleteEngine engine_;
  Providers providers_;
  std::shared_ptr<assist::MediaSource> mediaSource_;
  const kf::Defaults* settings_;

  assist::FuzzyTargetSource fuzzyTargetSource_;
  assist::NoteTitleSource noteTitleSource_;
  assist::NoteHeadingSource noteHeadingSource_;
  autocomplete::CodeLanguageSource codeLanguageSource_;
  autocomplete::TimerModeSource timerModeSource_;
  autocomplete::TimerInstantNowSource timerInstantNowSource_;
  autocomplete::MathSymbolSource mathSymbolSource_;
  autocomplete::MathAggregatorSource mathAggregatorSource_;
  autocomplete::TableFormulaSource tableFormulaSource_;
  autocomplete::ReservedKeySource reservedKeySource_;
  autocomplete::EnumValueSource enumValueSource_;

  markup::PrefixMapping prefixMapping_;
  std::shared_ptr<const document::DocumentNode> latestDocument_;
  SharedDisplayContent latestDisplayContentByLine_ = noDisplayContent();
  std::optional<uint64_t> latestDocumentSequence_;
  std::optional<autocomplete::DirectiveHeadingIndex> directiveHeadingIndex_;
  std::map<int64_t, TableFormulaContext> tableFormulaContexts_;
  std::set<int64_t> latestClauseAsPayloadLines_;
  std::set<std::string> cancelledRequests_;
  std::deque<std::string> cancelledOrder_;  // oldest first, the same ids as the set
  bool hasStarted_ = false;
  kf::TaskHandle consumerTask_;
  std::vector<kf::TaskHandle> headingTasks_;
};

}  // namespace kestrow::editor
