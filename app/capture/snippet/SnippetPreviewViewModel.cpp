/*
 * Keeps the preview of the capture target's note current: its title, a window of its content, or a
 * notice when there is nothing to show. update and refresh store the latest mapping and options,
 * make sure a loop watches the current target, and start recompute; the loop starts it as well
 * when the sources signal a change. recompute loads the text or reuses the last outcome, and apply
 * puts the result into the fields that preferredHeight reads. The work belongs on the main thread,
 * but the target can change during a wait, so it is checked again afterwards.
 */
#include "app/capture/snippet/SnippetPreviewViewModel.h"

#include <algorithm>
#include <utility>

#include <sigc++/connection.h>

#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Stream.h"

namespace kestrow::capture {

namespace {

const kf::Logger& snippetLog() {
  // Built on first use and then shared by later calls.
  static const kf::Logger log("SnippetPreview");
  return log;
}

// The rows of a title line; the space under the last row.
constexpr double titledHeight = 51;
constexpr double untitledHeight = 24;
constexpr double rowPadding = 8;
constexpr double rowSpacing = 6;
// The two limits clamp a snippet with rows; the notice height below is returned unclamped and so
// may be smaller than the minimum.
constexpr double minimumHeight = 60;
constexpr double maximumHeight = 240;
constexpr double noticeHeight = 36;

}  // namespace

std::shared_ptr<SnippetPreviewViewModel> SnippetPreviewViewModel::create(
    std::shared_ptr<SnippetSources> sources) {
  // The object has to be owned by a shared_ptr, because its tasks and recompute rely on
  // weak_from_this.
  return std::shared_ptr<SnippetPreviewViewModel>(new SnippetPreviewViewModel(std::move(sources)));
}

SnippetPreviewViewModel::SnippetPreviewViewModel(std::shared_ptr<SnippetSources> sources)
    : sources_(std::move(sources)) {}

SnippetPreviewViewModel::~SnippetPreviewViewModel() {
  if (const kf::TaskHandle& loop = observationTask.get()) loop.cancel();
  if (const kf::TaskHandle& pending = debounceTask.get()) pending.cancel();
}

// Replaces the pending recompute with a new one. Of several calls made before the task gets to
// run, the earlier ones find themselves cancelled at the check, and the last one computes with the
// newest stored values.
void SnippetPreviewViewModel::update(kf::TextView /*inputText*/,
                                     const markup::PrefixMapping& prefixMapping,
                                     const CaptureBarSyncOptions& syncOptions) {
  kf::assertMain();
  lastPrefixMapping.set(prefixMapping);
  lastSyncOptions.set(syncOptions);
  ensureObservation();
  if (const kf::TaskHandle& pending = debounceTask.get()) pending.cancel();
  debounceTask.set(kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    if (kf::isCurrentTaskCancelled()) co_return;
    co_await recompute();
  }));
}

void SnippetPreviewViewModel::refresh(kf::TextView /*inputText*/,
                                      const markup::PrefixMapping& prefixMapping,
                                      const CaptureBarSyncOptions& syncOptions) {
  kf::assertMain();
  lastPrefixMapping.set(prefixMapping);
  lastSyncOptions.set(syncOptions);
  ensureObservation();
  if (const kf::TaskHandle& pending = debounceTask.get()) pending.cancel();
  // Drops the cancelled handle. The recompute started below is not stored, so a later update or
  // stop has no handle to cancel it with.
  debounceTask.set(kf::TaskHandle());
  (void)kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await recompute(); });
}

void SnippetPreviewViewModel::stop() {
  kf::assertMain();
  if (const kf::TaskHandle& loop = observationTask.get()) loop.cancel();
  observationTask.set(kf::TaskHandle());
  // Forgetting the path makes the next ensureObservation start a new loop, even for the same
  // target. The content shown is left as it is.
  observedVaultPath.set(std::nullopt);
  if (const kf::TaskHandle& pending = debounceTask.get()) pending.cancel();
  debounceTask.set(kf::TaskHandle());
}

std::optional<kf::Text> SnippetPreviewViewModel::currentTargetVaultPath() const {
  return sources_ ? sources_->resolvedTargetVaultPath() : std::nullopt;
}

void SnippetPreviewViewModel::ensureObservation() {
  kf::assertMain();
  const std::optional<kf::Text> target = currentTargetVaultPath();
  // A loop that ended by itself (its target had moved away) no longer watches: it is started
  // again when the target comes back.
  const kf::TaskHandle& loop = observationTask.get();
  // Nothing to do while a live loop watches this very target. An empty handle, as after stop or
  // when the sources were unavailable, goes on to a new attempt.
  if (target == observedVaultPath.get() && loop && !loop.isFinished()) return;

  // Copied before the field is overwritten below, as the comparison needs the old target.
  const std::optional<kf::Text> previous = observedVaultPath.get();
  if (loop) loop.cancel();
  observationTask.set(kf::TaskHandle());
  observedVaultPath.set(target);
  // Removes the old note's content at once when the target moves. If there is a new target no
  // notice is shown, since its content is still to come. This has to precede setting the title,
  // which clear would wipe.
  if (previous && target != previous) clear(target ? std::nullopt : std::optional(Fallback::noNote));
  if (!target || !sources_ || !sources_->isAvailable()) {
    clear(Fallback::noNote);
    return;
  }
  const auto record = sources_->noteRecord(*target);
  noteTitle.set(record ? std::optional(record->title) : std::nullopt);
  startObservation(*target);
}

// Each round connects to the signals, waits for one change, disconnects and recomputes. The loop
// ends when it is cancelled, when the target is no longer `path`, or when the sources offer no
// observation.
void SnippetPreviewViewModel::startObservation(const kf::Text& path) {
  observationTask.set(kf::spawnMain(weak_from_this(), [this, path]() -> kf::Task<void> {
    while (!kf::isCurrentTaskCancelled()) {
      if (!sources_ || currentTargetVaultPath() != path) co_return;
      // Held for the whole round, so that its keepAlive covers the wait on the signals.
      std::optional<SnippetSources::Observation> observation = sources_->observation();
      if (!observation) co_return;
      auto stream = kf::makeStream<bool>();
      kf::Stream<bool>& changes = stream.first;
      const kf::StreamSender<bool> sender = stream.second;
      std::vector<sigc::connection> connections;
      for (sigc::signal<void()>* signal : observation->signals) {
        connections.push_back(signal->connect([sender] { sender.send(true); }));
      }
      const std::optional<bool> changed = co_await changes.next();
      // Disconnected before the cancel check, so a cancelled loop that resumes here leaves no
      // handlers behind; each round makes its own connections.
      for (sigc::connection& connection : connections) connection.disconnect();
      if (kf::isCurrentTaskCancelled() || !changed) co_return;
      co_await recompute();
    }
  }));
}

kf::Task<void> SnippetPreviewViewModel::recompute() {
  kf::assertMain();
  const std::optional<kf::Text> path = currentTargetVaultPath();
  if (!path || !sources_ || !sources_->isAvailable()) {
    clear(Fallback::noNote);
    co_return;
  }
  // Mapping, options and sources are copied because the members may change or go away while the
  // text loads. The key and the computation then describe the same input.
  const markup::PrefixMapping prefixMapping = lastPrefixMapping.get();
  const CaptureBarSyncOptions options = lastSyncOptions.get();
  const std::shared_ptr<SnippetSources> sources = sources_;
  const std::weak_ptr<SnippetPreviewViewModel> weak = weak_from_this();

  const std::optional<SnippetSources::NoteRecord> before = sources->noteRecord(*path);
  const SnippetLayoutInputs layout = sources->layoutInputs(*path);
  const auto linkGeneration = [&sources]() -> std::optional<int64_t> {
    const resolution::NoteLinkResolving* resolver = sources->noteLinkResolver();
    return resolver ? std::optional(resolver->generation()) : std::nullopt;
  };
  std::optional<OutcomeKey> key;
  // Without a record there is no update time to tell a stale outcome by, so the key stays empty
  // and the text is loaded again each time.
  if (before) {
    key = OutcomeKey{.path = *path,
                     .updatedAt = before->updatedAt,
                     .prefixMapping = prefixMapping,
                     .options = options,
                     .layout = layout,
                     .linkGeneration = linkGeneration()};
  }
  WindowOutcome outcome;
  // The key holds what the outcome depends on, the link generation included, so a change in links
  // forces a new computation even if the note itself is unchanged.
  if (key && outcomeKey_ == key) {
    outcome = outcome_;
  } else {
    const kf::Expected<kf::Text, std::string> text = co_await sources->noteText(*path);
    // Must be the first step after the wait: the members below may be touched only while the
    // object still exists.
    if (weak.expired()) co_return;
    if (!text) {
      snippetLog().error("snippet rawText load failed for '{}': {}", *path, text.error());
      // A failed load leaves both the content shown and the cached outcome as they were.
      co_return;
    }
    // Asked again after the load: the resolver may have gone with the vault meanwhile.
    outcome = computeWindow(*text, prefixMapping, windowSize, options, layout,
                            sources->noteLinkResolver());
    ++computationCount_;
    outcomeKey_ = key;
    outcome_ = outcome;
  }

  // The target may have moved during the load. The outcome stays cached under its own path but is
  // not shown for another note.
  if (currentTargetVaultPath() != path) co_return;
  const std::optional<SnippetSources::NoteRecord> record = sources->noteRecord(*path);
  noteTitle.set(record ? std::optional(record->title) : std::nullopt);
  apply(outcome);
}

// Each case sets the group, the find directives and the notice together, so that nothing remains
// from the previous outcome. The title is not touched here; recompute sets it just before.
void SnippetPreviewViewModel::apply(const WindowOutcome& outcome) {
  switch (outcome.kind) {
    case WindowOutcome::Kind::ok: {
      auto shown = std::make_shared<rendered::CategoryGroup>(
          rendered::CategoryGroup::Init{.id = u"plainText-0",
                                        .type = markup::ItemType::plainText,
                                        .runIndex = 0,
                                        .sourcePosition = 0,
                                        .sortTier = rendered::SortTier::inline_,
                                        .calloutId = std::nullopt});
      shown->setChunkNodes(outcome.payload.chunkNodes);
      group.set(std::move(shown));
      findDirectives.set(outcome.payload.findDirectives);
      fallback.set(std::nullopt);
      return;
    }
    case WindowOutcome::Kind::empty:
      group.set(nullptr);
      findDirectives.set({});
      fallback.set(Fallback::emptyNote);
      return;
    case WindowOutcome::Kind::noNote:
      group.set(nullptr);
      findDirectives.set({});
      fallback.set(Fallback::noNote);
      return;
  }
}

void SnippetPreviewViewModel::clear(std::optional<Fallback> value) {
  group.set(nullptr);
  findDirectives.set({});
  noteTitle.set(std::nullopt);
  fallback.set(value);
}

// Without rows the height is that of the notice, or 0 if there is none. With a title, a line
// height of 20 and 3 rows it is 51 + 3 * 28 + 2 * 6 = 147; 10 rows would come to 385 and are cut
// to 240. One row without a title comes to 52 and is raised to 60.
double SnippetPreviewViewModel::preferredHeight(double lineHeight) const {
  const std::optional<kf::Text>& title = noteTitle.get();
  const double titleHeight = title && !title->empty() ? titledHeight : untitledHeight;
  const rendered::CategoryGroupPtr& shown = group.get();
  if (!shown || shown->chunkNodes().empty()) return fallback.get() ? noticeHeight : 0;
  int64_t rows = 0;
  for (const rendered::ChunkValue& chunk : shown->chunkNodes()) rows += snippetRowCount(chunk);
  const double height = titleHeight + static_cast<double>(rows) * (lineHeight + rowPadding) +
                        static_cast<double>(std::max<int64_t>(rows - 1, 0)) * rowSpacing;
  return std::min(std::max(height, minimumHeight), maximumHeight);
}

}  // namespace kestrow::capture
