/*
 * Turns a note instance, the pane's inputs, the settings and the session state into the values a
 * note view draws, and announces through one signal that something may have changed. Getters read
 * their sources afresh, with only the title font metrics cached, so listeners query again after
 * each signal. A pinch makes a round trip: its size goes through a throttler to the defaults store
 * and comes back through the settings. Scroll restores run through a hook that has to be set
 * before `appeared`, since a request without one is dropped.
 */
#include "app/rendered/multiplex/RenderedNoteSubtreeModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/settings/PaneMetrics.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/Defaults.h"
#include "platform/base/Task.h"
#include "platform/base/Throttler.h"

namespace kestrow::rendered {
namespace {

constexpr double pinchInterval = 0.016;
constexpr double minimumFontSize = 8;
constexpr double maximumFontSize = 32;
constexpr double defaultEditorFontSize = 16;
constexpr double titleScale = 1.87;

// Zero counts as unusable, so a pane that has not been measured yet, whose width and height start
// at 0, takes the fallback of each caller.
bool usable(double length) { return std::isfinite(length) && length > 0; }

// The rendered font size is not listed because its change arrives through the settings' own
// signal. The cap-top entries are matched by prefix, so any key that begins that way refreshes the
// title inset.
bool touchesTheView(const std::string& key) {
  return key == "windowOpacity" || key == "editorFontFamily" || key == "editorFontSize" ||
         key.starts_with("editorTitleCapTop.");
}

}  // namespace

RenderedNoteSubtreeModel::Content subtreeContent(bool hasSections, bool isActive, bool hasVaultPath,
                                                 int64_t rebuildGeneration) {
  using Content = RenderedNoteSubtreeModel::Content;
  // Sections win even for an inactive note. Without them, loading needs an active note with a path
  // that was never rebuilt; once the generation leaves 0, a note still without sections counts as
  // empty.
  if (hasSections) return Content::sections;
  if (isActive && hasVaultPath && rebuildGeneration == 0) return Content::loading;
  return Content::empty;
}

double mediaMaxHeightFor(double paneHeight) {
  if (!usable(paneHeight)) return 400;
  // Steps of 40 keep the limit steady through small resizes. A height of 900 gives 630, which is
  // 15.75 steps, rounded to 16 and so 640; a height of 400 gives 280, raised to the floor of 320.
  return std::max(std::round(paneHeight * 0.7 / 40) * 40, 320.0);
}

std::optional<double> pinchFontSize(double base, double magnification) {
  if (!std::isfinite(magnification) || !std::isfinite(base)) return std::nullopt;
  // From a base of 16, a magnification of 1.3 gives 20.8 and so 21, while 3 gives 48, cut to 32.
  // Both bounds are whole numbers, so rounding after the clamp cannot leave the range.
  return std::round(std::max(std::min(base * magnification, maximumFontSize), minimumFontSize));
}

RenderedNoteSubtreeModel::RenderedNoteSubtreeModel(SubtreeInputs inputs, Services services)
    : inputs_(std::move(inputs)),
      services_(std::move(services)),
      pinchThrottler_(std::make_shared<kf::Throttler>(pinchInterval)) {
  assert(inputs_.instance);
  watchInstance();
  RenderSettings& settings = services_.settings;
  const auto emit = [this] { changed_.emit(); };
  connections_.push_back(settings.renderedFontSize.changed().connect(emit));
  connections_.push_back(settings.renderedFontFamily.changed().connect(emit));
  connections_.push_back(settings.renderedContentMaxWidth.changed().connect(emit));
  connections_.push_back(settings.renderedSurfaceStyleRaw.changed().connect(emit));
  connections_.push_back(services_.defaults.changed.connect([this](const std::string& key) {
    if (touchesTheView(key)) changed_.emit();
  }));
  if (services_.sessionState) {
    connections_.push_back(services_.sessionState->metadataExpandedStates.changed().connect(emit));
  }
}

// The slots capture a bare `this` and sit on signals of objects that can outlive the model, such
// as the shared instance. A sigc connection does not disconnect when it is destroyed, so each one
// is cut here.
RenderedNoteSubtreeModel::~RenderedNoteSubtreeModel() {
  for (auto& connection : connections_) connection.disconnect();
}

// Runs once, from the constructor. `setInputs` does not call it again, which works because the
// instance stays the same for the model's life.
void RenderedNoteSubtreeModel::watchInstance() {
  NoteRenderInstance& instance = *inputs_.instance;
  const auto emit = [this] { changed_.emit(); };
  connections_.push_back(instance.sections.changed().connect(emit));
  connections_.push_back(instance.userMetadata.changed().connect(emit));
  connections_.push_back(instance.vaultPath.changed().connect(emit));
  const auto counter = [this] { watchedCounterChanged(); };
  connections_.push_back(instance.rebuildGeneration.changed().connect(counter));
  connections_.push_back(instance.restoreSeedTick.changed().connect(counter));
}

void RenderedNoteSubtreeModel::watchedCounterChanged() {
  // The placeholder depends on the rebuild generation.
  changed_.emit();
  // A restore seeded while appearing is asked for once, by `appeared` itself.
  if (!appearing_) requestRestore();
}

void RenderedNoteSubtreeModel::requestRestore() {
  if (!inputs_.isActive || !applyPendingScrollRestore) return;
  // The copy keeps the callable alive while it runs, even if the hook replaces or clears
  // `applyPendingScrollRestore`.
  auto hook = applyPendingScrollRestore;
  hook();
}

void RenderedNoteSubtreeModel::setInputs(SubtreeInputs inputs) {
  assert(inputs.instance == inputs_.instance);
  // The signal connections belong to the instance held since construction, so that one is kept
  // even where the assertion is compiled out.
  inputs.instance = inputs_.instance;
  const bool differs = inputs.isActive != inputs_.isActive ||
                       inputs.noteTitle != inputs_.noteTitle ||
                       inputs.noteCreatedAt != inputs_.noteCreatedAt ||
                       inputs.editorTitleCapTopPx != inputs_.editorTitleCapTopPx ||
                       inputs.titleOverride != inputs_.titleOverride;
  inputs_ = std::move(inputs);
  // Emitted after the assignment, so listeners read the new inputs. Becoming active emits here but
  // does not request a scroll restore.
  if (differs) changed_.emit();
}

void RenderedNoteSubtreeModel::setPaneSize(double width, double height) {
  // Stops a loop in which a listener lays the view out again and reports the same size back.
  if (width == paneWidth_ && height == paneHeight_) return;
  paneWidth_ = width;
  paneHeight_ = height;
  changed_.emit();
}

std::optional<kf::Text> RenderedNoteSubtreeModel::vaultPath() const {
  return inputs_.instance->vaultPath.get();
}

double RenderedNoteSubtreeModel::renderedFontSize() const {
  return services_.settings.renderedFontSize.get();
}

double RenderedNoteSubtreeModel::mediaMaxHeight() const { return mediaMaxHeightFor(paneHeight_); }

std::optional<double> RenderedNoteSubtreeModel::mediaPaneHeight() const {
  if (!usable(paneHeight_)) return std::nullopt;
  return paneHeight_;
}

double RenderedNoteSubtreeModel::horizontalContentPadding() const {
  return rendered::horizontalContentPadding(paneWidth_, renderedFontSize(),
                                            services_.settings.renderedContentMaxWidth.get());
}

double RenderedNoteSubtreeModel::titleTopInset() const {
  // A cap-top from the pane wins. Otherwise it is looked up for the stored editor font, with size
  // 16 standing in for a missing or unusable one.
  std::optional<double> capTop = inputs_.editorTitleCapTopPx;
  if (!capTop) {
    const std::string family = services_.defaults.stringForKey("editorFontFamily").value_or("");
    double size = services_.defaults.storedDouble("editorFontSize").value_or(defaultEditorFontSize);
    if (!usable(size)) size = defaultEditorFontSize;
    capTop = cachedEditorTitleCapTop(family, services_.defaults, size);
  }
  const double cap = capTop && std::isfinite(*capTop) ? *capTop : 0;
  TitleFontMetrics metrics;
  if (services_.titleMetrics) {
    const double size = renderedFontSize() * titleScale;
    // The cache compares only the size, which is enough because the source promises equal metrics
    // for equal sizes.
    if (!titleMetrics_ || titleMetrics_->first != size) {
      titleMetrics_.emplace(size, services_.titleMetrics(size));
    }
    metrics = titleMetrics_->second;
  }
  // Ascender minus cap height is the gap above the capitals inside the title's own line. With a
  // cap-top of 30, an ascender of 29 and a cap height of 21, the gap is 8 and the inset 22; a
  // cap-top of 5 would give -3 and ends as 0.
  const double inset = cap - (metrics.ascender - metrics.capHeight);
  return std::isfinite(inset) && inset > 0 ? inset : 0;
}

double RenderedNoteSubtreeModel::windowOpacity() const {
  return rendered::readWindowOpacity(services_.defaults);
}

RenderedSurfaceStyle RenderedNoteSubtreeModel::surfaceStyle() const {
  return services_.settings.renderedSurfaceStyle();
}

std::optional<RenderedSectionSheetConfiguration>
RenderedNoteSubtreeModel::sectionSheetConfiguration(const themes::Theme& theme) const {
  return rendered::sectionSheetConfiguration(surfaceStyle(), theme, windowOpacity(), paneWidth_,
                                             services_.settings.renderedContentMaxWidth.get(),
                                             horizontalContentPadding());
}

RenderedReadingSurface RenderedNoteSubtreeModel::readingSurface(const themes::Theme& theme) const {
  return RenderedReadingSurface::make(surfaceStyle(), theme, windowOpacity());
}

bool RenderedNoteSubtreeModel::hasMetadata() const {
  // A creation date alone is enough, even when the user metadata is empty.
  return inputs_.noteCreatedAt.has_value() ||
         inputs_.instance->userMetadata.get() != markup::MetadataValues::empty();
}

bool RenderedNoteSubtreeModel::isMetadataExpanded() const {
  const auto path = vaultPath();
  if (!path || !services_.sessionState) return false;
  const auto& states = services_.sessionState->metadataExpandedStates.get();
  const auto found = states.find(kf::toUtf8(*path));
  // A note with no entry under its path counts as collapsed.
  return found != states.end() && found->second;
}

DisplayTitle RenderedNoteSubtreeModel::displayTitle() const {
  return resolveDisplayTitle(inputs_.noteTitle, inputs_.titleOverride);
}

RenderedNoteSubtreeModel::Content RenderedNoteSubtreeModel::content() const {
  const NoteRenderInstance& instance = *inputs_.instance;
  return subtreeContent(!instance.sections.get().empty(), inputs_.isActive,
                        instance.vaultPath.get().has_value(), instance.rebuildGeneration.get());
}

PlaceholderContent RenderedNoteSubtreeModel::placeholder() const {
  switch (content()) {
    case Content::sections:
      return {};
    case Content::loading:
      return loadingStateContent(renderedFontSize());
    case Content::empty:
      return emptyStateContent(renderedFontSize());
  }
  return {};
}

void RenderedNoteSubtreeModel::pinchChanged(double magnification) {
  // The magnification is measured from the start of the gesture, so the base is fixed at the first
  // event. From 20, scales of 1.1 and then 1.2 give 22 and 24; multiplying the current size
  // instead would compound to 26.
  if (!pinchBaseFontSize_) pinchBaseFontSize_ = renderedFontSize();
  const std::optional<double> size = pinchFontSize(*pinchBaseFontSize_, magnification);
  if (!size || *size == renderedFontSize()) return;
  // Captures the store and the value rather than `this`, because the write can run after the model
  // is gone. The defaults store must therefore outlive a flush that is still under way.
  pinchThrottler_->submit([defaults = &services_.defaults, value = *size] {
    defaults->set("renderedFontSize", kf::PlistValue(value));
  });
}

void RenderedNoteSubtreeModel::pinchEnded() {
  pinchBaseFontSize_.reset();
  // The task keeps the throttler, so the last size is written even when the view went first.
  kf::spawnMain([throttler = pinchThrottler_]() -> kf::Task<void> { co_await throttler->flush(); });
}

// Emits nothing itself; a change of `metadataExpandedStates` reaches the view through the
// connection made in the constructor.
void RenderedNoteSubtreeModel::toggleMetadata() {
  const auto path = vaultPath();
  if (!path || !services_.sessionState) return;
  services_.sessionState->setMetadataExpanded(!isMetadataExpanded(), kf::toUtf8(*path));
}

void RenderedNoteSubtreeModel::appeared() {
  NoteRenderInstance& instance = *inputs_.instance;
  if (services_.sessionState) instance.sessionState = services_.sessionState;
  // Seeding can change `restoreSeedTick`, whose handler would request a restore at once. The flag
  // holds that back, leaving the request at the end as the only one.
  appearing_ = true;
  const auto path = vaultPath();
  // A restore already pending takes precedence over the position saved in the session.
  if (!instance.pendingScrollRestore && path && services_.sessionState) {
    const auto& positions = services_.sessionState->renderedScrollPositions.get();
    if (const auto found = positions.find(kf::toUtf8(*path)); found != positions.end()) {
      instance.seedScrollRestore(NoteRenderInstance::ScrollAnchor{
          .lineNumber = found->second.lineNumber, .offset = found->second.offsetWithinAnchor});
    }
  }
  appearing_ = false;
  // Also covers a restore that was pending before this call. For an inactive note the request is
  // dropped and nothing here clears the pending restore.
  if (instance.pendingScrollRestore) requestRestore();
}

}  // namespace kestrow::rendered
