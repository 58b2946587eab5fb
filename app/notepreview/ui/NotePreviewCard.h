#pragma once

#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/notepreview/NotePreviewCardModel.h"
#include "app/themes/Theme.h"
#include "platform/base/Task.h"

namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}

namespace kestrow::notepreview::ui {

// What a card reads of the pane around it.
struct NotePreviewCardEnvironment {
  themes::Theme theme = themes::Theme::fallback();
  double fontSize = 15;  // the rendered font size
  bool inlineFormattingDisabled = false;
  bool isCompactMediaPreview = false;
  std::optional<kf::Text> currentNoteVaultPath;
  // The compact row's environment; required when `isCompactMediaPreview`.
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> itemEnvironment;
};

// A linked note as a card: an icon, its title, the folder or the linked heading, and three
// lines of the note; a click opens the note (or asks to create a missing one). In a compact
// preview one row with the title, never loaded. The note is loaded once per path and fragment
// from the installed sources. Main thread.
class NotePreviewCard : public Gtk::Box {
 public:
  NotePreviewCard(kf::Text vaultPath, std::optional<kf::Text> fragment,
                  NotePreviewCardEnvironment environment);
  ~NotePreviewCard() override;

  // Another link: loads again when the path or the fragment changed.
  void setLink(kf::Text vaultPath, std::optional<kf::Text> fragment);
  [[nodiscard]] const NotePreviewCardModel& model() const { return model_; }

  // Sets the loaded data as the load would, for tests.
  void showData(NotePreviewData data);

 private:
  void load();
  void rebuild();

  NotePreviewCardModel model_;
  NotePreviewCardEnvironment environment_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  kf::TaskHandle task_;
  kf::Text loadedKey_;
};

}  // namespace kestrow::notepreview::ui
