#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture/snippet/SnippetRow.h"
#include "app/capture/snippet/SnippetSources.h"
#include "app/capture/snippet/SnippetWindow.h"
#include "app/rendered/RenderedSection.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::capture {

// The snippet of the capture target note that the capture bar shows above its input: the
// note's title and the last rows of the note as stored, as the rendered pane lays it out. The
// bar calls `update` as the user types; the model loads the target, computes the window and
// publishes it, and recomputes on its own when the target's record or display preference
// changes. Each observable field notifies only on a real change, except `group`, which always
// does. Made with `create`; its tasks hold it weakly. Main thread only.
class SnippetPreviewViewModel : public std::enable_shared_from_this<SnippetPreviewViewModel> {
 public:
  enum class Fallback : uint8_t { noNote, emptyNote };

  [[nodiscard]] static std::shared_ptr<SnippetPreviewViewModel> create(
      std::shared_ptr<SnippetSources> sources = makeAppSnippetSources());
  // Ends both tasks: a loop waiting for a change would otherwise wait for ever.
  ~SnippetPreviewViewModel();
  SnippetPreviewViewModel(const SnippetPreviewViewModel&) = delete;
  SnippetPreviewViewModel& operator=(const SnippetPreviewViewModel&) = delete;

  kf::Property<rendered::CategoryGroupPtr, rendered::detail::NeverEqual<rendered::CategoryGroupPtr>>
      group;
  kf::Property<std::optional<kf::Text>> noteTitle;
  kf::Property<std::vector<markup::FindDirective>> findDirectives;
  kf::Property<std::optional<Fallback>> fallback;
  const int64_t windowSize = 5;
  kf::Property<kf::TaskHandle> debounceTask;
  kf::Property<kf::TaskHandle> observationTask;
  kf::Property<std::optional<kf::Text>> observedVaultPath;
  kf::Property<markup::PrefixMapping> lastPrefixMapping{markup::PrefixMapping::defaultMapping()};
  kf::Property<CaptureBarSyncOptions> lastSyncOptions;

  // Records the inputs and recomputes in a task that replaces any computation still waiting to
  // start. The capture text never enters the snippet: the note is shown as stored.
  void update(kf::TextView inputText, const markup::PrefixMapping& prefixMapping,
              const CaptureBarSyncOptions& syncOptions);
  // The same, in a task of its own that nothing replaces.
  void refresh(kf::TextView inputText, const markup::PrefixMapping& prefixMapping,
               const CaptureBarSyncOptions& syncOptions);
  // Ends the observation and any pending computation; the snippet stays as published.
  void stop();
  // Makes sure a running loop watches the current capture target.
  void ensureObservation();
  // Loads the target, computes its window and publishes it.
  kf::Task<void> recompute();
  // Empties the published snippet.
  void clear(std::optional<Fallback> fallback);
  [[nodiscard]] std::optional<kf::Text> currentTargetVaultPath() const;

  // The height the snippet needs in the capture bar, given the rendered font's default line
  // height (rounded up to a point).
  [[nodiscard]] double preferredHeight(double lineHeight) const;

  // ---- Functions of the snippet that use none of the model's state.
  [[nodiscard]] static WindowOutcome computeWindow(
      kf::TextView noteText, const markup::PrefixMapping& prefixMapping, int64_t windowSize,
      const CaptureBarSyncOptions& options, const SnippetLayoutInputs& layout,
      resolution::NoteLinkResolving* noteLinks = nullptr) {
    return computeSnippetWindow(noteText, prefixMapping, windowSize, options, layout, noteLinks);
  }
  [[nodiscard]] static std::vector<SnippetRow> rows(
      const std::vector<rendered::ChunkValue>& chunks) {
    return snippetRows(chunks);
  }

  // How many windows were computed (a reused outcome counts nothing).
  [[nodiscard]] int64_t computationCount() const { return computationCount_; }

 private:
  explicit SnippetPreviewViewModel(std::shared_ptr<SnippetSources> sources);
  void startObservation(const kf::Text& path);
  void apply(const WindowOutcome& outcome);

  // The outcome of the last computation and what it was computed from: the note does not
  // change while the user types, so it is reused while all of these are equal.
  struct OutcomeKey {
    kf::Text path;
    kf::Date updatedAt;
    markup::PrefixMapping prefixMapping;
    CaptureBarSyncOptions options;
    SnippetLayoutInputs layout;
    // The resolver's generation (none without one): a note created or renamed may turn a
    // link line into a note card.
    std::optional<int64_t> linkGeneration;
    bool operator==(const OutcomeKey&) const = default;
  };
  std::shared_ptr<SnippetSources> sources_;
  std::optional<OutcomeKey> outcomeKey_;
  WindowOutcome outcome_;
  int64_t computationCount_ = 0;
};

}  // namespace kestrow::capture
