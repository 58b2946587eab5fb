#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/settings/markup/CalloutRows.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

// What the editor's controls report; each runs with the new value on the user's edit only.
struct CalloutEditorActions {
  std::function<void(kf::Text)> onName;
  std::function<void(kf::Text)> onPrefix;
  std::function<void(kf::Text)> onColor;
  std::function<void(kf::Text)> onIcon;
  std::function<void(bool)> onBold;
  std::function<void(bool)> onItalic;
};

// The form of one callout's look: prefix (for callouts with their own) and name, the palette
// swatches, the icon grid, the Bold and Italic chips and a live preview card. It holds no
// values of its own: the owner passes what to show with `show` after every change. Main
// thread.
class CalloutInlineEditor : public Gtk::Box, public ThemedSettingsWidget {
 public:
  CalloutInlineEditor(bool hasPrefixField, CalloutEditorActions actions, themes::Theme theme);
  ~CalloutInlineEditor() override;

  void show(const CalloutEditState& state, bool prefixError, kf::TextView namePlaceholder);
  void setTheme(themes::Theme theme) override;

  // Null without a prefix field.
  [[nodiscard]] Gtk::Entry* prefixEntry() { return prefix_.get(); }
  [[nodiscard]] Gtk::Entry& nameEntry() { return name_; }
  [[nodiscard]] std::vector<Gtk::Button*> swatches();
  [[nodiscard]] std::vector<Gtk::Button*> iconCells();
  [[nodiscard]] Gtk::Button& boldChip() { return bold_; }
  [[nodiscard]] Gtk::Button& italicChip() { return italic_; }
  [[nodiscard]] std::optional<std::size_t> selectedSwatch() const { return selectedSwatch_; }
  [[nodiscard]] std::optional<std::size_t> selectedIcon() const { return selectedIcon_; }
  [[nodiscard]] Gtk::Box& preview() { return preview_; }
  [[nodiscard]] Gtk::Image& previewIcon() { return previewIcon_; }
  [[nodiscard]] Gtk::Label& previewName() { return previewName_; }
  [[nodiscard]] Gtk::Label& previewBody() { return previewBody_; }

 private:
  Gtk::Box& block(const char* caption);

  CalloutEditorActions actions_;
  themes::Theme theme_;
  CalloutEditState shown_;
  std::optional<std::size_t> selectedSwatch_;
  std::optional<std::size_t> selectedIcon_;
  bool updating_ = false;
  std::unique_ptr<Gtk::Entry> prefix_;
  Gtk::Entry name_;
  std::vector<std::unique_ptr<Gtk::Button>> swatches_;
  std::vector<std::unique_ptr<Gtk::Button>> cells_;
  std::vector<std::unique_ptr<Gtk::Image>> cellImages_;
  Gtk::Button bold_;
  Gtk::Button italic_;
  Gtk::Box preview_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Box previewHeader_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Image previewIcon_;
  Gtk::Label previewName_;
  Gtk::Label previewBody_;
};

// The style of the callout rows and editor, in the theme's colours and the palette's: loaded
// for the whole display, again only when it changes.
void useCalloutRowCss(const themes::Theme& theme);
[[nodiscard]] std::string calloutRowStyleSheet(const themes::Theme& theme);
// Colours `widget` in the palette entry of `paletteId` (retired ids and unknown ones resolved
// as the palette does).
void useCalloutPalette(Gtk::Widget& widget, kf::TextView paletteId);

}  // namespace kestrow::settings::ui
