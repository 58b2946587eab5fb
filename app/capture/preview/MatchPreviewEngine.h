#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/capture/preview/MatchPreview.h"
#include "app/capture/preview/MatchPreviewTarget.h"
#include "app/editor/assist/AppFindReplaceResolver.h"
#include "core/document/ItemSnapshot.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TimerMode.h"
#include "core/math/MathEvaluator.h"
#include "core/resolution/tree/PreviewResolver.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Exec.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::capture {

// The first scalar of `text` that is a letter (`kf::isLetterScalar`); none when there is none.
[[nodiscard]] std::optional<char32_t> firstLetterScalar(kf::TextView text);

// The user's settings a find line's preview counts under, read on the main thread when the
// hint is made.
struct FindCountingSettings {
  bool smartTypography = true;          // "smartTypography", true when absent or not a Boolean
  bool allowRemoteMedia = true;         // "allowRemoteMedia", the same
  formatting::TypographyLocale locale;  // the shared locale settings' typography

  bool operator==(const FindCountingSettings&) const = default;
};

// The application's: its settings store and shared locale settings. Main thread.
[[nodiscard]] FindCountingSettings appFindCountingSettings();

// What the capture bar's text will do once appended to the target note. On every change the
// bar calls `update`, which cancels the computation running and starts a new one: the note is
// resolved twice off the main thread, as it is (the baseline) and with the capture text
// appended (the combined text), and the difference is described by one hint family.
// `preview` notifies only on a real change. Main thread only; a running computation holds the
// engine weakly, so releasing the engine stops it from publishing.
class MatchPreviewEngine : public std::enable_shared_from_this<MatchPreviewEngine> {
 public:
  struct Options {
    // Read when a find line is previewed; `appFindCountingSettings` by default.
    std::function<FindCountingSettings()> findCountingSettings;
  };

  // Everything one computation works from, copied when it starts.
  struct PreviewInputs {
    kf::Text noteText;
    // The note text, "\n" unless it is empty or ends with one, then the capture text as typed.
    kf::Text combinedText;
    kf::Text captureText;
    std::optional<markup::ItemType> detectedType;
    bool isMixed = false;
    markup::PrefixMapping prefixMapping;
    markup::ItemTypeSet disabledPrefixes;
    markup::ParseFlags parseFlags;
    markup::CalloutStore calloutStore;
  };

  // One resolution handed to the shared pool at once. `join` waits for it, running it on the
  // calling thread when no worker has taken it yet, so joining from a worker can never wait on
  // a job queued behind itself. Any thread.
  class DetachedResolution {
   public:
    DetachedResolution(kf::Text text, markup::PrefixMapping prefixMapping,
                       markup::ItemTypeSet disabledPrefixes, markup::ParseFlags parseFlags,
                       kf::CancellationToken token);
    // None when the resolution saw its token cancelled.
    [[nodiscard]] std::optional<resolution::PreviewSyncOutput> join();
    // Runs the resolution unless another thread has taken it.
    void runUnlessTaken();

   private:
    enum State : int { queued, running, done };
    void run();

    kf::Text text_;
    markup::PrefixMapping prefixMapping_;
    markup::ItemTypeSet disabledPrefixes_;
    markup::ParseFlags parseFlags_;
    kf::CancellationToken token_;
    std::atomic<int> state_ = queued;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::optional<resolution::PreviewSyncOutput> result_;
  };

  // A unit of items a completion or removal flips together.
  struct FlipUnit {
    enum class Kind : uint8_t {
      block,  // every live item of one named block; `text` is the block's name
      loose,  // one item on its own; `text` is its content
    };
    Kind kind = Kind::loose;
    kf::Text text;
    bool operator==(const FlipUnit&) const = default;
  };
  enum class LiveTest : uint8_t {
    completion,  // neither completed nor removed
    removal,     // not removed
  };

  using Nodes = std::vector<document::ItemSnapshot>;
  using ActionLineStates = std::map<int64_t, resolution::ActionLineState>;
  using MoveMatches = std::map<int64_t, resolution::ResolverMoveMatch>;
  // Line of each new directive line to whether it fired, in ascending line order.
  using MatchedMap = std::map<int64_t, bool>;

  static std::shared_ptr<MatchPreviewEngine> create(
      std::shared_ptr<const MatchPreviewTarget> target, Options options = {});
  MatchPreviewEngine(const MatchPreviewEngine&) = delete;
  MatchPreviewEngine& operator=(const MatchPreviewEngine&) = delete;

  kf::Property<MatchPreview> preview{MatchPreview::none()};
  // The computation now running; an empty handle when none was started.
  kf::Property<kf::TaskHandle> debounceTask;

  // Cancels the running computation, then: `none` for a text that is blank, `noNote` without
  // a target, else reads the target note and starts a computation.
  void update(kf::TextView captureText, std::optional<markup::ItemType> detectedType, bool isMixed,
              const markup::PrefixMapping& prefixMapping,
              const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags parseFlags,
              const markup::CalloutStore& calloutStore);

  // The note text, then "\n" unless it is empty or already ends with one, then the capture.
  [[nodiscard]] static kf::Text combinedTextOf(kf::TextView noteText, kf::TextView captureText);

  // How many target files `update` has read.
  [[nodiscard]] int64_t targetReadCount() const { return targetTexts_.readCount(); }

  // ---- The computation.
  // The task body: both resolutions at once off the main thread, then the hint, published into
  // `engine` if it is still there and the task was not cancelled.
  static kf::Task<void> computePreview(std::weak_ptr<MatchPreviewEngine> engine,
                                       PreviewInputs inputs);
  // Parses and resolves one text with a fresh parser; none once `token` is cancelled (looked
  // at after making the parser, after parsing and after grouping). Any thread.
  [[nodiscard]] static std::optional<resolution::PreviewSyncOutput> resolvePreviewText(
      kf::TextView text, const markup::PrefixMapping& prefixMapping,
      const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags parseFlags,
      const kf::CancellationToken& token);
  // `resolvePreviewText` of `text`, handed to the shared pool at user-initiated priority.
  [[nodiscard]] static std::shared_ptr<DetachedResolution> resolveDetached(
      kf::Text text, const markup::PrefixMapping& prefixMapping,
      const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags parseFlags,
      const kf::CancellationToken& token);
  // The hint of two finished resolutions, routed by the detected type. Main thread.
  [[nodiscard]] static MatchPreview hintFor(const resolution::PreviewSyncOutput& baseline,
                                            const resolution::PreviewSyncOutput& combined,
                                            const PreviewInputs& inputs,
                                            const FindCountingSettings& findSettings);
  // The directive lines the capture text adds: combined entries without a baseline entry.
  [[nodiscard]] static ActionLineStates newActionLines(const ActionLineStates& combined,
                                                       const ActionLineStates& baseline);

  // ---- Operands.
  // More than 50 characters become the first 49 and "…"; then “ and ” around.
  [[nodiscard]] static kf::Text quoted(kf::TextView text);
  // The same rule with another limit.
  [[nodiscard]] static kf::Text quoted(kf::TextView text, int64_t limit);

  // ---- Find lines.
  [[nodiscard]] static MatchPreview findHint(const Nodes& baseline, const Nodes& combined,
                                             const markup::PrefixMapping& prefixMapping,
                                             bool inlineFormattingDisabled,
                                             const markup::ItemTypeSet& disabledPrefixes,
                                             bool blocksDisabled,
                                             const FindCountingSettings& settings);
  // How many of `nodes`, ignored ones left out, the directive matches in as the rendered pane
  // shows them; an item with several matches counts once.
  [[nodiscard]] static int64_t countFindMatches(
      const markup::FindDirective& directive, const Nodes& nodes,
      const editor::assist::AppFindReplaceResolver::Options& options);
  [[nodiscard]] static kf::Text findPreviewText(kf::TextView searchTerm, int64_t count);
  [[nodiscard]] static kf::Text replacePreviewText(kf::TextView searchTerm,
                                                   kf::TextView replacement, int64_t count);

  // ---- Completions and removals.
  [[nodiscard]] static MatchPreview completionHint(const Nodes& baseline, const Nodes& combined);
  [[nodiscard]] static MatchPreview removalHint(const Nodes& baseline, const Nodes& combined);
  [[nodiscard]] static std::vector<FlipUnit> flipUnits(const Nodes& flipped, const Nodes& baseline,
                                                       LiveTest live);
  [[nodiscard]] static kf::Text completesItemHint(kf::TextView text);
  [[nodiscard]] static kf::Text completesBlockHint(kf::TextView name);
  [[nodiscard]] static kf::Text removesItemHint(kf::TextView text);
  [[nodiscard]] static kf::Text removesBlockHint(kf::TextView name);
  enum class CountVerb : uint8_t { completes, removes };
  [[nodiscard]] static kf::Text countHint(int64_t count, CountVerb verb);

  // ---- Directive lines.
  [[nodiscard]] static MatchPreview directiveHint(
      const resolution::PreviewSyncOutput& baseline, const Nodes& combined,
      const ActionLineStates& combinedStates, const MoveMatches& combinedMoves,
      markup::ItemType detectedType, kf::TextView captureText,
      const markup::PrefixMapping& prefixMapping, const markup::ItemTypeSet& disabledPrefixes,
      bool blocksDisabled);
  // Whether a line of the capture text names what it acts on: a completion, removal or move
  // with words, or a write-to with words and a destination.
  [[nodiscard]] static bool hasTargetedDirective(kf::TextView captureText,
                                                 const markup::PrefixMapping& prefixMapping,
                                                 const markup::ItemTypeSet& disabledPrefixes,
                                                 bool blocksDisabled);
  [[nodiscard]] static kf::Text negationHint(markup::ItemType target, kf::TextView text);
  [[nodiscard]] static MatchPreview moveHint(const MoveMatches& combinedMoves,
                                             const MatchedMap& matched);
  [[nodiscard]] static kf::Text movesCountHint(int64_t count,
                                               const std::optional<kf::Text>& destination);
  [[nodiscard]] static kf::Text reorderHint(kf::TextView heading,
                                            const std::optional<kf::Text>& destination);
  [[nodiscard]] static kf::Text mergeHint(kf::TextView heading,
                                          const std::optional<kf::Text>& destination);
  [[nodiscard]] static kf::Text relocateHint(kf::TextView item,
                                             const std::optional<kf::Text>& destination);
  [[nodiscard]] static MatchPreview writeToHint(const Nodes& combined, const MatchedMap& matched);
  [[nodiscard]] static kf::Text writesToHeadingHint(kf::TextView heading);

  // ---- Item lines: what the capture adds to the note.
  // The sentence of the last item the combined resolution has and the baseline lacks (ignored
  // items left out, metadata kept), with "+ N more" for the further units; `none` when the
  // capture adds nothing that has a sentence. `calloutStore` may be null.
  [[nodiscard]] static MatchPreview itemHint(const Nodes& baseline, const Nodes& combined,
                                             const markup::CalloutStore* calloutStore);
  // "<sentence> + <more> more", for a hint that stands for several items or pairs.
  [[nodiscard]] static kf::Text plusMoreHint(kf::TextView sentence, int64_t more);
  // Empty for directive and find items. `calloutStore` may be null: callouts go by their id.
  [[nodiscard]] static kf::Text itemSentence(const document::ItemSnapshot& item,
                                             const markup::CalloutStore* calloutStore);
  // How many units `items` are: the lines of one block count once, every other item once.
  [[nodiscard]] static int64_t unitCount(const Nodes& items);
  [[nodiscard]] static kf::Text metadataHint(kf::TextView content);
  [[nodiscard]] static kf::Text multiPairMetadataHint(
      const std::vector<markup::MetadataPair>& pairs);
  [[nodiscard]] static kf::Text freeformMetadataHint(kf::TextView text);
  // `quotedContent` is the item's content through `quoted`.
  [[nodiscard]] static kf::Text codeHint(const document::ItemSnapshot& item,
                                         kf::TextView quotedContent);
  // "ruby" becomes "Ruby"; a hint with anything but lower-case letters and numbers stays as
  // typed.
  [[nodiscard]] static kf::Text languageDisplayName(kf::TextView hint);
  // "an" when the first letter of `word` is a vowel letter, else "a" (also without a letter).
  [[nodiscard]] static kf::TextView indefiniteArticle(kf::TextView word);
  [[nodiscard]] static kf::Text mediaHint(kf::TextView content);
  // Evaluates the content with the shared math input convention and formula clock.
  [[nodiscard]] static kf::Text mathHint(const document::ItemSnapshot& item,
                                         kf::TextView quotedContent);
  [[nodiscard]] static kf::Text mathResultHint(const math::MathEvaluator::Result& result,
                                               kf::TextView quotedContent);

  // ---- Timer items.
  // `cycles` is the count of a "repeat<N>" hint; absent for a plain loop and the other modes.
  [[nodiscard]] static kf::Text timerHint(kf::TextView content, markup::TimerMode mode,
                                          std::optional<int64_t> cycles);
  [[nodiscard]] static kf::Text cyclesHint(int64_t count);
  [[nodiscard]] static kf::Text phasedCyclesHint(int64_t count, kf::TextView phaseList);
  // The seconds, rounded half away from zero, as up to three localised components ("1 hour
  // 30 minutes"); none when the rounded seconds are not finite or do not fit 64 bits.
  [[nodiscard]] static std::optional<kf::Text> durationText(double seconds);
  // The date an alarm or day counter will count to or from, as the capture writes the line,
  // read at the system clock's now in the current calendar.
  [[nodiscard]] static kf::Text instantTimerHint(kf::TextView content, markup::TimerMode mode);
  // The same at `clock`'s now in `calendar`; the date is shown in the current locale and zone.
  [[nodiscard]] static kf::Text instantTimerHint(kf::TextView content, markup::TimerMode mode,
                                                 const kf::Clock& clock,
                                                 const kf::Calendar& calendar);
  [[nodiscard]] static kf::Text instantTimerPlainHint(markup::TimerMode mode);

 private:
  struct PassKey {};

 public:
  MatchPreviewEngine(PassKey, std::shared_ptr<const MatchPreviewTarget> target, Options options);

 private:
  // Removal directives of a completion line that end up removing instead count as removals.
  static MatchPreview removalRule(const resolution::PreviewSyncOutput& baseline,
                                  const Nodes& combined, const ActionLineStates& combinedStates,
                                  kf::TextView captureText,
                                  const markup::PrefixMapping& prefixMapping,
                                  const markup::ItemTypeSet& disabledPrefixes, bool blocksDisabled);
  static MatchPreview describeUnits(const std::vector<FlipUnit>& completed,
                                    const std::vector<FlipUnit>& removed);

  std::shared_ptr<const MatchPreviewTarget> target_;
  Options options_;
  TargetTextCache targetTexts_;
};

}  // namespace kestrow::capture
