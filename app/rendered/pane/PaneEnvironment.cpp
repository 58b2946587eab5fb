/*
 * Carries the pane's surroundings to the hosted bodies along two paths. Values that shape what a
 * body draws are captured by `makeEnvironmentBag` and copied into a context by `applyEnvironment`.
 * Content padding and media heights go through the shared `RenderedPaneMetrics` instead:
 * `syncPaneMetrics` writes them or, when deferring, only marks them as pending, and
 * `flushPendingExactGeometry` can write them later. `inPaneMetricsColumn` reads whatever the
 * metrics hold at that moment, so geometry that still waits does not show in a context.
 */
#include "app/rendered/pane/PaneEnvironment.h"

#include <cassert>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/FindLineMoves.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// The leading extra of a section body on a spine: room for the spine line.
constexpr double spineLeadingExtra = 17;

// Bags and contexts share this rule, so both notice a theme change under the same conditions.
bool sameTheme(const themes::Theme& a, int64_t revisionA, const themes::Theme& b,
               int64_t revisionB) {
  return a.id == b.id && a.isDark == b.isDark && revisionA == revisionB;
}

// The spine's extra and the two insets are compared although they are geometry, because the
// metrics do not carry them. A change of content padding, media heights, settings, session state,
// title or creation date leaves two bags equal.
bool equalApartFromFindDirectives(const EnvironmentBag& a, const EnvironmentBag& b) {
  return sameTheme(a.theme, a.themeRevision, b.theme, b.themeRevision) &&
         a.isCompactMediaPreview == b.isCompactMediaPreview && a.vaultURL == b.vaultURL &&
         a.currentNoteVaultPath == b.currentNoteVaultPath &&
         a.noteLinkResolver == b.noteLinkResolver &&
         a.sectionContentLeadingExtra == b.sectionContentLeadingExtra &&
         a.titleTopInset == b.titleTopInset && a.bottomInset == b.bottomInset;
}

}  // namespace

DisplayTitle resolveDisplayTitle(kf::TextView noteTitle,
                                 const std::optional<kf::Text>& titleOverride) {
  if (titleOverride) return {.text = *titleOverride, .isPlaceholder = false};
  if (!noteTitle.empty()) return {.text = kf::Text(noteTitle), .isPlaceholder = false};
  // Only this fallback is marked as a placeholder; an empty override stays an ordinary title.
  return {.text = kf::tr("Untitled", "Fallback title and filename for a note without a title"),
          .isPlaceholder = true};
}

bool RenderedPaneMetrics::differsFrom(double padding, double maxHeight,
                                      std::optional<double> paneHeight) const {
  return padding != horizontalContentPadding.get() || maxHeight != mediaMaxHeight.get() ||
         paneHeight != mediaPaneHeight.get();
}

bool RenderedPaneMetrics::apply(double padding, double maxHeight,
                                std::optional<double> paneHeight) {
  // This must be worked out before the setters below overwrite the old values. A pane height going
  // from 600 to 500 under the same maximum answers false though it is written, while one going
  // from none to 500 answers true.
  const bool mediaSizingChanged = maxHeight != mediaMaxHeight.get() ||
                                  paneHeight.has_value() != mediaPaneHeight.get().has_value();
  horizontalContentPadding.set(padding);
  mediaMaxHeight.set(maxHeight);
  mediaPaneHeight.set(paneHeight);
  return mediaSizingChanged;
}

bool RenderedPaneMetrics::flushPendingExactGeometry(double padding, double maxHeight,
                                                    std::optional<double> paneHeight) {
  // A waiting flag gets past this check even when the values already match, so that it is cleared;
  // `apply` then finds no change in media sizing and answers false.
  if (!hasPendingExactGeometry.get() && !differsFrom(padding, maxHeight, paneHeight)) {
    return false;
  }
  hasPendingExactGeometry.set(false);
  return apply(padding, maxHeight, paneHeight);
}

bool EnvironmentBag::operator==(const EnvironmentBag& other) const {
  return equalApartFromFindDirectives(*this, other) && findDirectives == other.findDirectives;
}

bool EnvironmentBag::equalsApartFromFindLines(const EnvironmentBag& other) const {
  return equalApartFromFindDirectives(*this, other) &&
         sameDirectivesOnOtherLines(findDirectives, other.findDirectives);
}

bool RenderContext::operator==(const RenderContext& other) const {
  // Comparing presence first makes it valid to read `*other.theme` once this theme is known to be
  // present. With no theme on either side, the revisions are not compared.
  const bool themesEqual =
      theme.has_value() == other.theme.has_value() &&
      (!theme || sameTheme(*theme, themeRevision, *other.theme, other.themeRevision));
  // Paddings and media heights are left out, so contexts that differ only in their column geometry
  // are equal.
  return themesEqual && isCompactMediaPreview == other.isCompactMediaPreview &&
         vaultURL == other.vaultURL && currentNoteVaultPath == other.currentNoteVaultPath &&
         noteLinkResolver == other.noteLinkResolver && findDirectives == other.findDirectives;
}

double sectionContentLeadingExtra(std::optional<RenderedSectionDecorationKind> kind) {
  return kind == RenderedSectionDecorationKind::spine ? spineLeadingExtra : 0;
}

// The bag keeps plain pointers to the settings, the resolver and the metrics, so these must
// outlive its use; it shares ownership of the session state.
EnvironmentBag makeEnvironmentBag(const PaneInputs& inputs, const NoteRenderInstance& instance,
                                  RenderedPaneMetrics& metrics) {
  assert(kf::isMainThread());
  return {.theme = inputs.theme,
          .themeRevision = inputs.themeRevision,
          .settings = inputs.settings,
          .findDirectives = inputs.findDirectives,
          .noteSessionState = inputs.noteSessionState,
          .noteLinkResolver = inputs.noteLinkResolver,
          .isCompactMediaPreview = inputs.isCompactMediaPreview,
          .vaultURL = inputs.vaultURL,
          .mediaMaxHeight = inputs.mediaMaxHeight,
          .mediaPaneHeight = inputs.mediaPaneHeight,
          .displayTitle = resolveDisplayTitle(inputs.noteTitle, inputs.titleOverride),
          .noteCreatedAt = inputs.noteCreatedAt,
          .currentNoteVaultPath = instance.vaultPath.get(),
          .horizontalContentPadding = inputs.horizontalContentPadding,
          .sectionContentLeadingExtra = sectionContentLeadingExtra(inputs.sectionSheetKind),
          .paneMetrics = &metrics,
          .titleTopInset = inputs.titleTopInset,
          .bottomInset = inputs.bottomInset};
}

// Designated initializers must follow the order in which `RenderContext` declares its fields,
// where the note path comes before the vault URL, the reverse of the bag.
RenderContext applyEnvironment(const EnvironmentBag& bag) {
  return {.theme = bag.theme,
          .themeRevision = bag.themeRevision,
          .settings = bag.settings,
          .findDirectives = bag.findDirectives,
          .noteSessionState = bag.noteSessionState,
          .noteLinkResolver = bag.noteLinkResolver,
          .isCompactMediaPreview = bag.isCompactMediaPreview,
          .currentNoteVaultPath = bag.currentNoteVaultPath,
          .vaultURL = bag.vaultURL};
}

RenderContext inPaneMetricsColumn(RenderContext context, const RenderedPaneMetrics& metrics,
                                  double leadingExtra) {
  context.mediaMaxHeight = metrics.mediaMaxHeight.get();
  context.mediaPaneHeight = metrics.mediaPaneHeight.get();
  // Only the leading side gets the extra: with an inset of 24 on a spine, the leading padding is
  // 24 + 17 = 41 and the trailing one 24.
  context.leadingPadding = metrics.horizontalContentPadding.get() + leadingExtra;
  context.trailingPadding = metrics.horizontalContentPadding.get();
  return context;
}

bool syncPaneMetrics(const EnvironmentBag& bag, ExactGeometry timing,
                     RenderedPaneMetrics& metrics) {
  if (timing == ExactGeometry::defer) {
    // The flag is worked out anew on each deferred update, so a resize that returns to the
    // geometry already applied leaves nothing waiting.
    metrics.hasPendingExactGeometry.set(
        metrics.differsFrom(bag.horizontalContentPadding, bag.mediaMaxHeight, bag.mediaPaneHeight));
    return false;
  }
  metrics.hasPendingExactGeometry.set(false);
  return metrics.apply(bag.horizontalContentPadding, bag.mediaMaxHeight, bag.mediaPaneHeight);
}

}  // namespace kestrow::rendered
