#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "app/notelist/browser/NoteRowContent.h"
#include "app/themes/Theme.h"
#include "platform/base/Rgba.h"

namespace kestrow::notelist::browser::ui {

// What a row being renamed in place is given: the edited title and what committing or
// cancelling does.
struct InlineRenameBinding {
  kf::Text text;
  std::function<void(const kf::Text&)> textChanged;
  std::function<void()> onCommit;
  std::function<void()> onCancel;
  // The field took (true) or lost (false) the keyboard focus.
  std::function<void(bool)> focusChanged;
};

// One note of the browser: status dot, priority flag, title (or the rename field), pin glyph and
// tag chips on the first line, the search snippet with its matches emphasised and the match count
// on the second, the pin hot key at the trailing edge. Rebuilt from its content by `show`; it
// keeps no state of its own. Main thread only.
class NoteRowView final : public Gtk::Box {
 public:
  NoteRowView();
  NoteRowView(const NoteRowView&) = delete;
  NoteRowView& operator=(const NoteRowView&) = delete;

  // Draws `content`; with `rename` the title is an editable field, focused.
  void show(const NoteRowContent& content, const themes::Theme& theme,
            std::optional<InlineRenameBinding> rename);

  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] Gtk::Entry& renameField() { return renameField_; }
  [[nodiscard]] Gtk::Label& snippet() { return snippet_; }
  [[nodiscard]] Gtk::Label& matchCount() { return matchCount_; }
  [[nodiscard]] Gtk::Box& tags() { return tags_; }
  [[nodiscard]] Gtk::Widget& statusDot() { return statusDot_; }
  [[nodiscard]] Gtk::Label& priorityFlag() { return priorityFlag_; }
  [[nodiscard]] Gtk::Widget& pinGlyph() { return *pinGlyph_; }
  [[nodiscard]] Gtk::Label& hotkey() { return hotkey_; }
  // A key press reaching the rename field (from its key controller): Return and keypad Enter
  // commit, Escape cancels; whether the press was consumed.
  bool renameKeyPressed(unsigned keyval);

 private:
  void showSnippet(const NoteRowContent& content, const kf::Rgba& plain);
  void showTags(const std::vector<kf::Text>& tags);

  Gtk::Box lines_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Box titleLine_;
  Gtk::Box statusDot_;
  Gtk::Label priorityFlag_;
  Gtk::Label title_;
  Gtk::Entry renameField_;
  Gtk::Widget* pinGlyph_ = nullptr;
  Gtk::Box tags_{Gtk::Orientation::HORIZONTAL, 2};
  Gtk::Box snippetLine_;
  Gtk::Label snippet_;
  Gtk::Label matchCount_;
  Gtk::Box spacer_;
  Gtk::Label hotkey_;
  std::optional<InlineRenameBinding> rename_;
  // The field is being filled by `show`: its change is not the user's edit.
  bool filling_ = false;
};

}  // namespace kestrow::notelist::browser::ui
