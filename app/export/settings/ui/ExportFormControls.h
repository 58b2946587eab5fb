#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>

#include "app/export/setup/SetupSteps.h"
#include "platform/base/Text.h"

// The controls the export destination screens are built from, in the screens' one look (see
// ExportSettingsCss.h for the classes). Main thread.
namespace kestrow::exporting::ui {

// A label with the given style classes ("kestrow-export-caption", …), made managed.
[[nodiscard]] Gtk::Label* makeExportLabel(const kf::Text& text,
                                          std::initializer_list<const char*> classes);
// A wrapping label that asks for no more width than its longest word, so it fills what its
// container gives it and grows in height.
[[nodiscard]] Gtk::Label* makeWrappingLabel(const kf::Text& text,
                                            std::initializer_list<const char*> classes);
// Section titles show in upper case (they are English keys; other characters keep their case).
[[nodiscard]] kf::Text upperCasedTitle(kf::Text text);
// A symbol of the symbol table at `pixelSize`, made managed.
[[nodiscard]] Gtk::Image* makeSymbol(std::string_view symbol, int pixelSize);
// An 11 px symbol for the start of a row of caption text, level with the caption's first line.
[[nodiscard]] Gtk::Widget* makeFirstLineSymbol(std::string_view symbol, const char* iconClass);
// Names a widget for assistive technology.
void setAccessibleLabel(Gtk::Widget& widget, const kf::Text& label);
void setAccessibleDescription(Gtk::Widget& widget, const kf::Text& description);

// The light outlined button of these screens: 12-point text, a hairline border (none when
// `subtle`, whose text is secondary), a tint while hovered and opacity 0.65 while pressed, and
// the pointing hand over it.
enum class GhostButtonLook { outlined, subtle };
void applyExportGhostButtonStyle(Gtk::Button& button, GhostButtonLook look);

// A destination's readiness as a small tinted capsule: a dot and "Finish setup", "Last export
// failed" or "Ready", read out as "Status: …".
class ReadinessPill : public Gtk::Box {
 public:
  explicit ReadinessPill(DestinationReadiness::Kind state);
  void setState(DestinationReadiness::Kind state);
  [[nodiscard]] DestinationReadiness::Kind state() const { return state_; }
  [[nodiscard]] const Gtk::Label& text() const { return text_; }

 private:
  DestinationReadiness::Kind state_;
  Gtk::Box dot_;
  Gtk::Label text_;
};

// An optional upper-case caption title over the section's rows, 8 points apart; no frame.
class ExportCardSection : public Gtk::Box {
 public:
  explicit ExportCardSection(std::optional<kf::Text> title);
  [[nodiscard]] Gtk::Box& content() { return content_; }

 private:
  Gtk::Label title_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 8};
};

// What a field edits: read when shown, written on every change.
struct ExportTextBinding {
  std::function<kf::Text()> get;
  std::function<void(const kf::Text&)> set;
};

// A caption label over a plain one-line field on a tinted, outlined box, its placeholder in the
// tertiary colour; the text cursor shows over the whole box.
class ExportStyledTextField : public Gtk::Box {
 public:
  ExportStyledTextField(const kf::Text& label, const kf::Text& placeholder, ExportTextBinding text);
  [[nodiscard]] Gtk::Entry& entry() { return entry_; }
  // Shows the bound text again (changed elsewhere).
  void refresh();

 private:
  ExportTextBinding binding_;
  Gtk::Label label_;
  Gtk::Box frame_;
  Gtk::Entry entry_;
  bool refreshing_ = false;
};

// The same field for a secret: its text is masked.
class ExportStyledSecureField : public Gtk::Box {
 public:
  ExportStyledSecureField(const kf::Text& label, const kf::Text& placeholder,
                          ExportTextBinding text);
  [[nodiscard]] Gtk::PasswordEntry& entry() { return entry_; }
  void refresh();

 private:
  ExportTextBinding binding_;
  Gtk::Label label_;
  Gtk::Box frame_;
  Gtk::PasswordEntry entry_;
  bool refreshing_ = false;
};

// A caption-sized note beside a blue information symbol, or a yellow warning triangle.
class ExportInfoRow : public Gtk::Box {
 public:
  explicit ExportInfoRow(const kf::Text& text);
};
class ExportWarningRow : public Gtk::Box {
 public:
  explicit ExportWarningRow(const kf::Text& text);
};

// The chosen folder's path (cut in the middle when long), or "No folder selected", and a
// "Choose…" button that calls `onPick`; the caller opens the chooser and passes the new path.
class ExportFolderPickerRow : public Gtk::Box {
 public:
  ExportFolderPickerRow(std::optional<kf::Text> resolvedPath, std::function<void()> onPick);
  void setResolvedPath(std::optional<kf::Text> resolvedPath);
  [[nodiscard]] const Gtk::Label& path() const { return path_; }
  [[nodiscard]] Gtk::Button& chooseButton() { return choose_; }

 private:
  Gtk::Label path_;
  Gtk::Button choose_;
  std::function<void()> onPick_;
};

}  // namespace kestrow::exporting::ui
