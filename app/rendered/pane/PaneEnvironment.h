#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/media/MediaKind.h"
#include "app/themes/Theme.h"
#include "core/markup/FindDirective.h"
#include "core/markup/FindDirectiveList.h"
#include "platform/base/Date.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::resolution {
class NoteLinkResolving;
}

namespace kestrow::rendered {

class NoteRenderInstance;
class RenderSettings;
enum class RenderedSectionDecorationKind : uint8_t;

// The title the pane shows: the override, else the note's title, else the localized
// "Untitled" marked as a placeholder (drawn in the secondary colour).
struct DisplayTitle {
  kf::Text text;
  bool isPlaceholder = false;
  bool operator==(const DisplayTitle&) const = default;
};

// An override that is present wins even when empty.
[[nodiscard]] DisplayTitle resolveDisplayTitle(kf::TextView noteTitle,
                                               const std::optional<kf::Text>& titleOverride);

// The pane's geometry that hosted bodies follow in place, without a rebuild: the content inset
// and the media heights. Each field announces only a real change. Main thread.
class RenderedPaneMetrics {
 public:
  kf::Property<double> horizontalContentPadding{0};
  kf::Property<double> mediaMaxHeight{media::MediaMaxHeightKey::defaultValue};
  kf::Property<std::optional<double>> mediaPaneHeight;
  // The bag's geometry moved away from the fields above during a live resize and waits.
  kf::Property<bool> hasPendingExactGeometry{false};

  // Writes the geometry; answers whether media sizing changed: another maximum height, or a pane
  // height appearing or going away (one present height changing to another does not count).
  bool apply(double padding, double maxHeight, std::optional<double> paneHeight);
  // Applies the geometry when it differs or a deferred one waits; answers as `apply`, and false
  // without writing anything when there is nothing to do.
  bool flushPendingExactGeometry(double padding, double maxHeight,
                                 std::optional<double> paneHeight);
  [[nodiscard]] bool differsFrom(double padding, double maxHeight,
                                 std::optional<double> paneHeight) const;
};

// What the pane's update hands over: the values its surroundings set and its own inputs.
struct PaneInputs {
  themes::Theme theme = themes::Theme::fallback();
  // Raised whenever the theme documents are reloaded, so an edited theme that keeps its id
  // still rebuilds the bodies drawn with its old colours.
  int64_t themeRevision = 0;
  RenderSettings* settings = nullptr;
  std::vector<markup::FindDirective> findDirectives;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  resolution::NoteLinkResolving* noteLinkResolver = nullptr;
  bool isCompactMediaPreview = false;
  std::optional<std::filesystem::path> vaultURL;
  double mediaMaxHeight = media::MediaMaxHeightKey::defaultValue;
  std::optional<double> mediaPaneHeight;
  kf::Text noteTitle;
  std::optional<kf::Text> titleOverride;
  std::optional<kf::Date> noteCreatedAt;
  double horizontalContentPadding = 0;
  std::optional<RenderedSectionDecorationKind> sectionSheetKind;
  double titleTopInset = 0;
  double bottomInset = 0;
};

// Everything the pane's hosted bodies need of their surroundings, captured on every update. Two
// bags are equal when the cheap fields that change what a body draws are equal (see
// `operator==`); geometry travels through `RenderedPaneMetrics` instead.
struct EnvironmentBag {
  themes::Theme theme = themes::Theme::fallback();
  int64_t themeRevision = 0;
  RenderSettings* settings = nullptr;
  markup::FindDirectiveList findDirectives;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  resolution::NoteLinkResolving* noteLinkResolver = nullptr;
  bool isCompactMediaPreview = false;
  std::optional<std::filesystem::path> vaultURL;
  double mediaMaxHeight = media::MediaMaxHeightKey::defaultValue;
  std::optional<double> mediaPaneHeight;
  DisplayTitle displayTitle;
  std::optional<kf::Date> noteCreatedAt;
  // The render instance's path, not the surroundings' value of the same name.
  std::optional<kf::Text> currentNoteVaultPath;
  double horizontalContentPadding = 0;
  double sectionContentLeadingExtra = 0;
  RenderedPaneMetrics* paneMetrics = nullptr;
  double titleTopInset = 0;
  double bottomInset = 0;

  // Theme by id, dark flag and revision (not its colours), the compact flag, vault URL and
  // note path, the resolver by identity, the spine's leading extra, the two insets and the
  // find directives in order. Everything else may differ.
  bool operator==(const EnvironmentBag& other) const;
  // Equal but for the lines of the find directives (same directives in the same order).
  [[nodiscard]] bool equalsApartFromFindLines(const EnvironmentBag& other) const;
};

// The leading extra of section bodies: 17 on a spine, else 0.
[[nodiscard]] double sectionContentLeadingExtra(std::optional<RenderedSectionDecorationKind> kind);

[[nodiscard]] EnvironmentBag makeEnvironmentBag(const PaneInputs& inputs,
                                                const NoteRenderInstance& instance,
                                                RenderedPaneMetrics& metrics);

// The values one hosted body reads, handed to it explicitly. Outside the pane (nothing applied)
// it holds the defaults: no vault, media at most 400 high, no pane height, no directives.
struct RenderContext {
  std::optional<themes::Theme> theme;
  int64_t themeRevision = 0;
  RenderSettings* settings = nullptr;
  markup::FindDirectiveList findDirectives;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  resolution::NoteLinkResolving* noteLinkResolver = nullptr;
  bool isCompactMediaPreview = false;
  std::optional<kf::Text> currentNoteVaultPath;
  std::optional<std::filesystem::path> vaultURL;
  double mediaMaxHeight = media::MediaMaxHeightKey::defaultValue;
  std::optional<double> mediaPaneHeight;
  double leadingPadding = 0;
  double trailingPadding = 0;

  // The bag's rule over the fields a context has: theme id, dark flag and revision, compact
  // flag, vault URL, note path, resolver identity and directives.
  bool operator==(const RenderContext& other) const;
};

// The context of a section, heading or slice body built under the bag. The media heights stay
// at their defaults: `inPaneMetricsColumn` sets them.
[[nodiscard]] RenderContext applyEnvironment(const EnvironmentBag& bag);

// The context inside the pane's metrics column: media heights from the metrics, padded by the
// content inset on both sides plus `leadingExtra` on the leading side.
[[nodiscard]] RenderContext inPaneMetricsColumn(RenderContext context,
                                                const RenderedPaneMetrics& metrics,
                                                double leadingExtra);

enum class ExactGeometry : uint8_t { apply, defer };

// Brings the bag's geometry into the metrics; during a live resize (`defer`) only records
// whether it differs. Answers whether media sizing changed (always false when deferring).
bool syncPaneMetrics(const EnvironmentBag& bag, ExactGeometry timing, RenderedPaneMetrics& metrics);

}  // namespace kestrow::rendered
