#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/multiplex/Placeholders.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
class Throttler;
}  // namespace kf
namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered {

class NoteRenderInstance;
class RenderSettings;

// What the pane hands the view of one of its notes.
struct SubtreeInputs {
  std::shared_ptr<NoteRenderInstance> instance;
  bool isActive = false;
  kf::Text noteTitle;
  std::optional<kf::Date> noteCreatedAt;
  std::optional<double> editorTitleCapTopPx;  // points
  std::optional<kf::Text> titleOverride;
  std::optional<std::filesystem::path> vaultURL;
};

// Vertical metrics of the bold system font at one size, in points (ascender above the
// baseline, cap height above the baseline).
struct TitleFontMetrics {
  double ascender = 0;
  double capHeight = 0;
};
// Measures the bold system font of the rendered title at a size in points; the same size always
// gives the same metrics.
using TitleFontMetricsSource = std::function<TitleFontMetrics(double fontSize)>;

// The decisions of the view of one live note inside the rendered pane, apart from its widgets:
// which content it shows (the note's sections, the loading or the empty placeholder), the
// geometry it hands down (padding, media heights, title inset, section decoration), pinch
// zoom, the metadata toggle, and when the pending scroll restore is asked for.
//
// The model never writes the render settings itself: a pinch writes "renderedFontSize" to the
// defaults store and the settings mirror follows the store. Main thread.
class RenderedNoteSubtreeModel {
 public:
  struct Services {
    RenderSettings& settings;
    kf::Defaults& defaults;  // "windowOpacity", the editor font keys, pinch writes
    std::shared_ptr<editor::NoteSessionState> sessionState;  // may be null
    TitleFontMetricsSource titleMetrics;  // none: the title inset is the editor's cap-top
  };
  enum class Content { sections, loading, empty };

  // `inputs.instance` must be set; the model keeps that instance for its whole life.
  RenderedNoteSubtreeModel(SubtreeInputs inputs, Services services);
  ~RenderedNoteSubtreeModel();
  RenderedNoteSubtreeModel(const RenderedNoteSubtreeModel&) = delete;
  RenderedNoteSubtreeModel& operator=(const RenderedNoteSubtreeModel&) = delete;

  // Called by whoever owns the scroll restore (at most one call per moment): when the view
  // appears with a restore pending, and on each later change of the instance's
  // `rebuildGeneration` or `restoreSeedTick`; never for the initial values and never while
  // the view is inactive.
  std::function<void()> applyPendingScrollRestore;

  // Anything the view shows may have changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

  // New inputs from the pane; the instance stays the same.
  void setInputs(SubtreeInputs inputs);
  [[nodiscard]] const SubtreeInputs& inputs() const { return inputs_; }
  [[nodiscard]] const std::shared_ptr<NoteRenderInstance>& instance() const {
    return inputs_.instance;
  }
  [[nodiscard]] bool isActive() const { return inputs_.isActive; }
  [[nodiscard]] RenderSettings& settings() const { return services_.settings; }
  [[nodiscard]] const std::shared_ptr<editor::NoteSessionState>& sessionState() const {
    return services_.sessionState;
  }

  // The view's measured size in points.
  void setPaneSize(double width, double height);
  [[nodiscard]] double paneWidth() const { return paneWidth_; }
  [[nodiscard]] double paneHeight() const { return paneHeight_; }

  // ---- Derived values
  [[nodiscard]] double renderedFontSize() const;
  // max(round(h × 0.7 / 40) × 40, 320) for a usable height h, else 400.
  [[nodiscard]] double mediaMaxHeight() const;
  // The height when usable (finite, above 0), else none.
  [[nodiscard]] std::optional<double> mediaPaneHeight() const;
  [[nodiscard]] double horizontalContentPadding() const;
  // Where the rendered title starts so that its cap line meets the editor's, never below 0.
  [[nodiscard]] double titleTopInset() const;
  // "windowOpacity": not finite counts as 1, else clamped to 0…1.
  [[nodiscard]] double windowOpacity() const;
  [[nodiscard]] RenderedSurfaceStyle surfaceStyle() const;
  [[nodiscard]] std::optional<RenderedSectionSheetConfiguration> sectionSheetConfiguration(
      const themes::Theme& theme) const;
  [[nodiscard]] RenderedReadingSurface readingSurface(const themes::Theme& theme) const;
  [[nodiscard]] bool hasMetadata() const;
  [[nodiscard]] bool isMetadataExpanded() const;
  [[nodiscard]] DisplayTitle displayTitle() const;
  [[nodiscard]] Content content() const;
  // The placeholder for `content()` (empty for sections).
  [[nodiscard]] PlaceholderContent placeholder() const;

  // ---- Pinch zoom
  // A change of the gesture's scale since its start; writes the new whole-point size (8…32)
  // through the throttler when it differs from the current one.
  void pinchChanged(double magnification);
  // The gesture ended: the next pinch starts from the size then current, and the last size
  // submitted is written on a later main-loop turn.
  void pinchEnded();
  [[nodiscard]] std::optional<double> pinchBaseFontSize() const { return pinchBaseFontSize_; }

  // Expands or collapses the metadata of a note with a vault path; nothing without one.
  void toggleMetadata();

  // The view came on screen: lends the session state to the instance, seeds a restore of the
  // saved position when none is pending, then asks for the pending restore (when active).
  void appeared();

 private:
  void watchInstance();
  void watchedCounterChanged();
  void requestRestore();
  [[nodiscard]] std::optional<kf::Text> vaultPath() const;

  SubtreeInputs inputs_;
  Services services_;
  double paneWidth_ = 0;
  double paneHeight_ = 0;
  std::optional<double> pinchBaseFontSize_;
  std::shared_ptr<kf::Throttler> pinchThrottler_;
  bool appearing_ = false;
  // The title font's metrics at the size last measured: each refresh asks for the inset, and a
  // measure loads the font and lays a line out.
  mutable std::optional<std::pair<double, TitleFontMetrics>> titleMetrics_;
  sigc::signal<void()> changed_;
  std::vector<sigc::connection> connections_;
};

// The content a note view shows for a note with these facts.
[[nodiscard]] RenderedNoteSubtreeModel::Content subtreeContent(bool hasSections, bool isActive,
                                                               bool hasVaultPath,
                                                               int64_t rebuildGeneration);
// The largest media preview height for a pane of height `paneHeight` (points).
[[nodiscard]] double mediaMaxHeightFor(double paneHeight);
// The whole-point font size a pinch by `magnification` from `base` gives, 8…32; none when the
// magnification is not a finite number.
[[nodiscard]] std::optional<double> pinchFontSize(double base, double magnification);

}  // namespace kestrow::rendered
