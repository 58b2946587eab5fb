#pragma once

#include <functional>
#include <map>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "app/notelist/browser/BrowserSearchControls.h"
#include "app/themes/Theme.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser::ui {

// The cross-note sheet: a modal window over the main window with the summary, the item-type
// picker, "Hide completed" for tasks and "Done" (also Ctrl+Escape); below them the collected
// items under their notes' headers in a list that builds only the groups on screen, or "No
// matches". A note's header asks to open the note; closing the window asks to dismiss. It
// changes the model only through its type filter and "Hide completed". Main thread only.
class AggregationView final : public Gtk::Window {
 public:
  AggregationView(AggregationSheetItem item, themes::Theme theme,
                  std::function<void(const kf::Text&)> onOpenNote,
                  std::function<void()> onDismiss);
  ~AggregationView() override;
  AggregationView(const AggregationView&) = delete;
  AggregationView& operator=(const AggregationView&) = delete;

  [[nodiscard]] const AggregationSheetItem& item() const { return item_; }
  [[nodiscard]] Gtk::Label& summary() { return summary_; }
  [[nodiscard]] Gtk::DropDown& typePicker() { return typePicker_; }
  [[nodiscard]] Gtk::CheckButton& hideCompleted() { return hideCompleted_; }
  [[nodiscard]] Gtk::Button& doneButton() { return done_; }
  [[nodiscard]] Gtk::Widget& emptyState() { return empty_; }
  [[nodiscard]] Gtk::ListView& groupList() { return groups_; }

 private:
  struct BoundGroup {
    Gtk::Box* box = nullptr;
    Gtk::Button* header = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Box* rows = nullptr;
    guint position = GTK_INVALID_LIST_POSITION;
  };
  void refresh();
  void drawGroup(BoundGroup& group);
  void applyThemeCss();

  AggregationSheetItem item_;
  themes::Theme theme_;
  std::function<void(const kf::Text&)> onOpenNote_;
  std::function<void()> onDismiss_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Box titles_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Label title_{"Cross-note view"};
  Gtk::Label summary_;
  Gtk::Box spacer_;
  Gtk::DropDown typePicker_;
  Gtk::CheckButton hideCompleted_{"Hide completed"};
  Gtk::Button done_{"Done"};
  Gtk::Stack content_;
  Gtk::ScrolledWindow scroller_;
  Glib::RefPtr<Gtk::StringList> positions_;
  Gtk::ListView groups_;
  Gtk::Box empty_{Gtk::Orientation::VERTICAL, 8};
  std::map<Gtk::ListItem*, BoundGroup> bound_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  bool updating_ = false;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::notelist::browser::ui
