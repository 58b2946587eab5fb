/*
 * Turns the capture bar's text into a hint by resolving the target note twice, without and with
 * that text, and comparing the two results. `update` cancels the earlier task, answers blank text
 * or a missing target at once, and otherwise hands copied inputs to a new task. That task,
 * `computePreview`, resolves both texts in the background, then picks the hint through `hintFor`
 * and publishes it in `preview` on the main thread. A cancelled task runs on to its next check and
 * returns there without publishing.
 */
#include "app/capture/preview/MatchPreviewEngine.h"

#include <utility>

#include "app/rendered/settings/LocaleSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Defaults.h"
#include "platform/base/Lines.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::capture {

using markup::ItemType;
using resolution::PreviewSyncOutput;

FindCountingSettings appFindCountingSettings() {
  kf::assertMain();
  const kf::Defaults& defaults = shortcuts::appUserDefaults();
  return {.smartTypography = defaults.storedBool("smartTypography").value_or(true),
          .allowRemoteMedia = defaults.storedBool("allowRemoteMedia").value_or(true),
          .locale = rendered::LocaleSettings::shared().makeTypographyLocale()};
}

std::shared_ptr<MatchPreviewEngine> MatchPreviewEngine::create(
    std::shared_ptr<const MatchPreviewTarget> target, Options options) {
  // The engine has to be owned by a `shared_ptr`: without one, `weak_from_this` in `update` gives
  // an empty pointer and `computePreview` never publishes. `make_shared` needs a public
  // constructor, and the private `PassKey` stops outside code from naming its first argument.
  return std::make_shared<MatchPreviewEngine>(PassKey{}, std::move(target), std::move(options));
}

MatchPreviewEngine::MatchPreviewEngine(PassKey, std::shared_ptr<const MatchPreviewTarget> target,
                                       Options options)
    : target_(std::move(target)), options_(std::move(options)) {
  // `computePreview` calls this function without testing it, and calling an empty `std::function`
  // throws.
  if (!options_.findCountingSettings) options_.findCountingSettings = appFindCountingSettings;
}

void MatchPreviewEngine::update(kf::TextView captureText,
                                std::optional<markup::ItemType> detectedType, bool isMixed,
                                const markup::PrefixMapping& prefixMapping,
                                const markup::ItemTypeSet& disabledPrefixes,
                                markup::ParseFlags parseFlags,
                                const markup::CalloutStore& calloutStore) {
  kf::assertMain();
  // Comes before the early returns, or a running task could later replace `none` or `noNote` with
  // a hint for older text.
  debounceTask.get().cancel();
  if (kf::trimmedWhitespaceAndNewlinesView(captureText).empty()) {
    preview.set(MatchPreview::none());
    return;
  }
  const std::optional<kf::Text> targetPath =
      target_ ? target_->resolvedTargetVaultPath() : std::nullopt;
  if (!targetPath) {
    preview.set(MatchPreview::noNote());
    return;
  }
  // Stays empty when no file is found or the file can't be read; the preview then goes on as for
  // an empty note, not as `noNote`.
  kf::Text noteText;
  if (const auto file = target_->noteFile(*targetPath)) {
    noteText = targetTexts_.textOf(*targetPath, *file);
  }
  // Must come before `inputs` is built, which moves `noteText` away.
  kf::Text combined = combinedTextOf(noteText, captureText);
  PreviewInputs inputs{.noteText = std::move(noteText),
                       .combinedText = std::move(combined),
                       .captureText = kf::Text(captureText),
                       .detectedType = detectedType,
                       .isMixed = isMixed,
                       .prefixMapping = prefixMapping,
                       .disabledPrefixes = disabledPrefixes,
                       .parseFlags = parseFlags,
                       .calloutStore = calloutStore};
  std::weak_ptr<MatchPreviewEngine> weak = weak_from_this();
  debounceTask.set(kf::spawnMain(weak, computePreview(weak, std::move(inputs))));
}

kf::Text MatchPreviewEngine::combinedTextOf(kf::TextView noteText, kf::TextView captureText) {
  kf::Text combined(noteText);
  // Keeps the capture from joining the note's last line: "a" and "b" give "a\nb", as do "a\n" and
  // "b", while an empty note gives just "b".
  if (!combined.empty() && combined.back() != u'\n') combined += u'\n';
  combined += captureText;
  return combined;
}

kf::Task<void> MatchPreviewEngine::computePreview(std::weak_ptr<MatchPreviewEngine> engine,
                                                  PreviewInputs inputs) {
  struct Resolved {
    std::optional<PreviewSyncOutput> baseline;
    std::optional<PreviewSyncOutput> combined;
  };
  // Both resolutions at once: the combined one goes to another worker while this one resolves
  // the baseline (or takes the combined one too when every worker is busy).
  Resolved resolved = co_await kf::onBackground(
      kf::TaskPriority::userInitiated, [&inputs](const kf::CancellationToken& token) {
        // `resolveDetached` copies what it needs, so its job doesn't depend on `inputs`, which
        // this lambda borrows from the coroutine's frame.
        const auto combined = resolveDetached(inputs.combinedText, inputs.prefixMapping,
                                              inputs.disabledPrefixes, inputs.parseFlags, token);
        Resolved result;
        result.baseline = resolvePreviewText(inputs.noteText, inputs.prefixMapping,
                                             inputs.disabledPrefixes, inputs.parseFlags, token);
        result.combined = combined->join();
        return result;
      });
  // Either result is missing if its resolution saw the cancellation, and a hint needs both.
  if (!resolved.baseline || !resolved.combined) co_return;
  if (kf::isCurrentTaskCancelled()) co_return;
  // Locked only after the background work, so a long resolution doesn't keep a released engine
  // alive.
  const std::shared_ptr<MatchPreviewEngine> self = engine.lock();
  if (!self) co_return;
  MatchPreview hint = hintFor(*resolved.baseline, *resolved.combined, inputs,
                              self->options_.findCountingSettings());
  if (kf::isCurrentTaskCancelled()) co_return;
  self->preview.set(std::move(hint));
}

MatchPreview MatchPreviewEngine::hintFor(const PreviewSyncOutput& baseline,
                                         const PreviewSyncOutput& combined,
                                         const PreviewInputs& inputs,
                                         const FindCountingSettings& findSettings) {
  kf::assertMain();
  // Mixed text has no single directive to describe, so it takes the item hint whatever type was
  // detected. The test also guards the dereference below.
  if (inputs.isMixed || !inputs.detectedType) {
    return itemHint(baseline.nodes, combined.nodes, &inputs.calloutStore);
  }
  switch (*inputs.detectedType) {
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
      return directiveHint(baseline, combined.nodes, combined.actionLineStates,
                           combined.moveMatches, *inputs.detectedType, inputs.captureText,
                           inputs.prefixMapping, inputs.disabledPrefixes,
                           inputs.parseFlags.blocksDisabled);
    case ItemType::find:
      return findHint(baseline.nodes, combined.nodes, inputs.prefixMapping,
                      inputs.parseFlags.inlineFormattingDisabled, inputs.disabledPrefixes,
                      inputs.parseFlags.blocksDisabled, findSettings);
    default:
      return itemHint(baseline.nodes, combined.nodes, &inputs.calloutStore);
  }
}

MatchPreviewEngine::ActionLineStates MatchPreviewEngine::newActionLines(
    const ActionLineStates& combined, const ActionLineStates& baseline) {
  // Compares line numbers alone: combined lines {3, 8} against baseline {3} give {8}, even if the
  // state at 3 differs. This relies on the capture being appended, which leaves the note's own
  // lines at their numbers.
  ActionLineStates added;
  for (const auto& [line, state] : combined) {
    if (!baseline.contains(line)) added.emplace(line, state);
  }
  return added;
}

// ---- Resolving.

std::optional<PreviewSyncOutput> MatchPreviewEngine::resolvePreviewText(
    kf::TextView text, const markup::PrefixMapping& prefixMapping,
    const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags parseFlags,
    const kf::CancellationToken& token) {
  // A parser of its own: the editor's shared parsers and their caches stay untouched.
  const std::shared_ptr<markup::MarkupParser> parser = markup::MarkupParser::create(prefixMapping);
  // The stages don't receive the token, so a cancellation takes effect only between them; one that
  // arrives during the final resolve still yields a result.
  if (token.isCancelled()) return std::nullopt;
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  const std::vector<markup::ParsedLine> parsed =
      parser->parse(lines, disabledPrefixes, parseFlags.blocksDisabled);
  if (token.isCancelled()) return std::nullopt;
  std::vector<markup::ProcessedItem> items =
      markup::BlockParser::process(parsed, disabledPrefixes, parseFlags.blocksDisabled);
  if (token.isCancelled()) return std::nullopt;
  // Done after grouping, so `process` still sees the empty lines and only the resolver goes
  // without them.
  std::erase_if(items, document::DocumentBuilder::isEmptyLine);
  return resolution::PreviewResolver::resolve(items, parseFlags.completionDeletesTask,
                                              parseFlags.inlineFormattingDisabled, prefixMapping);
}

std::shared_ptr<MatchPreviewEngine::DetachedResolution> MatchPreviewEngine::resolveDetached(
    kf::Text text, const markup::PrefixMapping& prefixMapping,
    const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags parseFlags,
    const kf::CancellationToken& token) {
  auto detached = std::make_shared<DetachedResolution>(std::move(text), prefixMapping,
                                                       disabledPrefixes, parseFlags, token);
  // The lambda shares ownership, so the object outlives a caller that has already joined and let
  // go. A worker that arrives late finds the state no longer `queued` and does nothing.
  kf::Executor::shared().submit(kf::TaskPriority::userInitiated,
                                [detached] { detached->runUnlessTaken(); });
  return detached;
}

MatchPreviewEngine::DetachedResolution::DetachedResolution(kf::Text text,
                                                           markup::PrefixMapping prefixMapping,
                                                           markup::ItemTypeSet disabledPrefixes,
                                                           markup::ParseFlags parseFlags,
                                                           kf::CancellationToken token)
    : text_(std::move(text)),
      prefixMapping_(std::move(prefixMapping)),
      disabledPrefixes_(disabledPrefixes),
      parseFlags_(parseFlags),
      token_(std::move(token)) {}

void MatchPreviewEngine::DetachedResolution::runUnlessTaken() {
  int expected = queued;
  // Only one thread can move the state from `queued` to `running`, so the worker and `join` never
  // both resolve.
  if (state_.compare_exchange_strong(expected, running)) run();
}

void MatchPreviewEngine::DetachedResolution::run() {
  std::optional<PreviewSyncOutput> result =
      resolvePreviewText(text_, prefixMapping_, disabledPrefixes_, parseFlags_, token_);
  {
    // The resolution itself runs outside the lock. Storing `done` under the mutex means a waiter
    // can't test the state, miss the change and then sleep through the notification.
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    state_.store(done);
  }
  finished_.notify_all();
}

std::optional<PreviewSyncOutput> MatchPreviewEngine::DetachedResolution::join() {
  // A job still queued runs right here, and the wait below then passes at once; a job already
  // running elsewhere is waited for.
  runUnlessTaken();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return state_.load() == done; });
  // Moves the result out, so `join` is meant to be called once per object.
  return std::move(result_);
}

// ---- Operands.

kf::Text MatchPreviewEngine::quoted(kf::TextView text) { return quoted(text, 50); }

kf::Text MatchPreviewEngine::quoted(kf::TextView text, int64_t limit) {
  // The ellipsis counts towards the limit but the quotation marks don't: with a limit of 5,
  // "abcde" stays whole and "abcdef" becomes "abcd…". The limit must be at least 1, or the prefix
  // length turns negative.
  kf::Text shown =
      kf::charCount(text) > limit ? kf::prefixChars(text, limit - 1) + u"\u2026" : kf::Text(text);
  return u"\u201C" + shown + u"\u201D";
}

}  // namespace kestrow::capture
