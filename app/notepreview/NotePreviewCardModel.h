#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/notepreview/NotePreviewBuilder.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::vault {
class DisplayPreferenceStore;
class ParsedNoteCache;
}  // namespace kestrow::vault

namespace kestrow::notepreview {

// What preview cards read notes through: the vault's parsed-note cache (none: notes count as
// existing and show no excerpt), the current prefix mapping, the per-note display preferences
// (none: none apply) and the settings holding the application-wide preference.
struct NotePreviewSources {
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache;
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
  const vault::DisplayPreferenceStore* displayPreferenceStore = nullptr;
  const kf::Defaults* defaults = nullptr;
};

// The application installs the provider at launch; it is asked at every load, so cards follow
// the vault bound at the time. Without one, cards load with empty sources. Main thread.
void setNotePreviewSources(std::function<NotePreviewSources()> provider);
[[nodiscard]] NotePreviewSources currentNotePreviewSources();

enum class HeadingScope : uint8_t { none, currentNote, otherNote };

// What a card for `vaultPath` and `fragment` shows, given the note shown around it and the
// loaded data (none while loading).
struct NotePreviewCardModel {
  kf::Text vaultPath;
  std::optional<kf::Text> fragment;
  std::optional<kf::Text> currentNoteVaultPath;
  std::optional<NotePreviewData> data;

  [[nodiscard]] HeadingScope headingScope() const;
  [[nodiscard]] std::optional<kf::Text> headingLabel() const;
  [[nodiscard]] kf::Text fileName() const;
  [[nodiscard]] kf::Text displayTitle() const;
  [[nodiscard]] kf::Text accessibilityText() const;
  // The load's key: the path, "#" and the fragment (empty when absent).
  [[nodiscard]] kf::Text loadKey() const;
  [[nodiscard]] bool isMissing() const { return data && !data->exists; }

  // A missing note asks the in-app handler to create it; any other opens the note (at the
  // fragment) through the in-app routing of clicked links.
  void open() const;
};

// Reads the note through `sources` and builds its preview. A note that cannot be read is
// missing. Main thread; the parse may run elsewhere.
[[nodiscard]] kf::Task<NotePreviewData> loadNotePreview(kf::Text vaultPath,
                                                        std::optional<kf::Text> fragment,
                                                        NotePreviewSources sources,
                                                        bool inlineFormattingDisabled);

}  // namespace kestrow::notepreview
