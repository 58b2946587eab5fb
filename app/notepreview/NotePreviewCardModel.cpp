/*
 * Works out what a preview card shows for a note link and loads the note behind it. Until
 * loadNotePreview delivers data, titles and labels come from the link's path and fragment alone;
 * afterwards headingScope and headingLabel answer from what was found in the note. The loader
 * takes the display preference first, then awaits the parsed note and passes its items through the
 * builder's sections, heading match and snippet, in that order.
 */
#include "app/notepreview/NotePreviewCardModel.h"

#include <glib.h>

#include "app/rendered/rows/RowServices.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "core/formatting/InlineExportContext.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::notepreview {

namespace {

std::function<NotePreviewSources()>& sourcesProvider() {
  static std::function<NotePreviewSources()> provider;
  return provider;
}

}  // namespace

void setNotePreviewSources(std::function<NotePreviewSources()> provider) {
  kf::assertMain();
  sourcesProvider() = std::move(provider);
}

NotePreviewSources currentNotePreviewSources() {
  kf::assertMain();
  return sourcesProvider() ? sourcesProvider()() : NotePreviewSources{};
}

// While loading, the linked heading is taken as present. Once data arrives without a matched
// heading the scope falls back to none, and the card presents the note as a whole.
HeadingScope NotePreviewCardModel::headingScope() const {
  if (!fragment || fragment->empty()) return HeadingScope::none;
  if (data && !data->matchedHeading) return HeadingScope::none;
  if (!currentNoteVaultPath) return HeadingScope::otherNote;
  return vaultPath == *currentNoteVaultPath ? HeadingScope::currentNote : HeadingScope::otherNote;
}

// After loading, the note's own spelling replaces the fragment: a link to "setup" that matched
// "Setup" changes its label. Without a match the fragment is still returned, so the scope must
// decide whether the label is shown.
std::optional<kf::Text> NotePreviewCardModel::headingLabel() const {
  if (!fragment || fragment->empty()) return std::nullopt;
  if (data && data->matchedHeading) return data->matchedHeading;
  return fragment;
}

kf::Text NotePreviewCardModel::fileName() const { return vault::splitRelativePath(vaultPath).name; }

kf::Text NotePreviewCardModel::displayTitle() const {
  if (headingScope() == HeadingScope::currentNote) {
    if (auto label = headingLabel()) return *label;
  }
  return fileName();
}

kf::Text NotePreviewCardModel::accessibilityText() const {
  const std::optional<kf::Text> label = headingLabel();
  switch (headingScope()) {
    case HeadingScope::none:
      return u"Note: " + fileName();
    case HeadingScope::currentNote:
      return u"Heading: " + label.value_or(fileName());
    case HeadingScope::otherNote:
      return u"Heading: " + label.value_or(kf::Text{}) + u", in " + fileName();
  }
  return fileName();
}

// An absent and an empty fragment give the same key, just as headingScope treats both as no
// heading.
kf::Text NotePreviewCardModel::loadKey() const {
  return vaultPath + u"#" + fragment.value_or(kf::Text{});
}

void NotePreviewCardModel::open() const {
  kf::assertMain();
  if (isMissing()) {
    if (rendered::hasInAppNavigationHandler()) {
      (void)rendered::sendInAppRequest(
          {automation::InAppLinkAction::CreateNote{kf::toUtf8(vaultPath)}});
    }
    return;
  }
  const std::string url = kf::toUtf8(formatting::InlineExportContext::kestrowHref(
      vaultPath, fragment ? std::optional<kf::TextView>(*fragment) : std::nullopt));
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return;
  (void)rendered::routeInAppKestrowURL(url);
}

kf::Task<NotePreviewData> loadNotePreview(kf::Text vaultPath, std::optional<kf::Text> fragment,
                                          NotePreviewSources sources,
                                          bool inlineFormattingDisabled) {
  // The store and settings are raw pointers and are read only before the co_await below; nothing
  // here touches them after the suspension. The note's own preference wins over the user default.
  std::optional<rendered::DisplayPreference> preference;
  if (sources.displayPreferenceStore != nullptr) {
    preference = sources.displayPreferenceStore->prefs(vaultPath);
    if (!preference) {
      preference = rendered::DisplayPreference::userDefault(
          sources.defaults != nullptr ? *sources.defaults : kf::Defaults::standard());
    }
  }
  if (!sources.parsedNoteCache) {
    co_return NotePreviewData::make(std::move(vaultPath), std::nullopt, std::nullopt, true);
  }
  const std::shared_ptr<vault::ParsedNoteCache> cache = sources.parsedNoteCache;
  const vault::ParsedNoteCache::LoadResult loaded = co_await cache->parsedNote(vaultPath);
  if (!loaded || !*loaded || !(*loaded)->document) {
    co_return NotePreviewData::make(std::move(vaultPath), std::nullopt, std::nullopt, false);
  }
  const std::vector<ItemNodePtr> items = sync::SyncEngine::flattenedItems(*(*loaded)->document);
  const auto sections = NotePreviewBuilder::previewSections(items, sources.prefixMapping,
                                                            inlineFormattingDisabled, preference);
  auto [shown, heading] = NotePreviewBuilder::matchHeading(sections, fragment);
  // Heading lines are left out when a heading matched, since the card already shows that heading
  // itself. This must run before the next statement moves the heading away.
  auto snippet = NotePreviewBuilder::snippet(shown, !heading.has_value());
  co_return NotePreviewData::make(std::move(vaultPath), std::move(snippet), std::move(heading),
                                  true);
}

}  // namespace kestrow::notepreview
