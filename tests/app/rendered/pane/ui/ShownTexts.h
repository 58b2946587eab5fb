#pragma once

#include <string>
#include <vector>

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/section/ui/HeadingTitle.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::test {

// The text every label, heading title and drawn item text (simple text, rich rows) under `widget`
// shows, in tree order.
inline void collectShownTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* title = dynamic_cast<ui::HeadingTitle*>(&widget)) texts.push_back(title->text());
  if (auto* simple = dynamic_cast<ui::SimpleTextView*>(&widget); simple && simple->text().string)
    texts.push_back(kf::toUtf8(simple->text().string->text()));
  if (auto* row = dynamic_cast<ui::RichTextRowWidget*>(&widget))
    texts.push_back(kf::toUtf8(row->model().shownText().text()));
  for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
    collectShownTexts(*child, texts);
  }
}

// True when some shown text under `widget` holds `text`.
inline bool showsText(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> texts;
  collectShownTexts(widget, texts);
  for (const auto& shown : texts) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrow::rendered::test
