#pragma once

#include <optional>

#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/capture/TransientMessage.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace Gtk {
class CssProvider;
}  // namespace Gtk

namespace kestrow::capture::ui {

// One line of text showing a transient error message that clears itself. The message lives in
// the parent's `message` property; the line shows it in the theme's completion-failure colour
// and sets the property to none `dismissAfter` seconds later, unless the message changed
// meanwhile (a new message gets a full delay of its own). Without a message the line is hidden
// and takes no room. The line lives as long as its window, so a message goes with the window.
// Main thread only.
class ErrorLine final : public Gtk::Label {
 public:
  ErrorLine(kf::Property<std::optional<kf::Text>>& message, double dismissAfter);
  ~ErrorLine() override;
  ErrorLine(const ErrorLine&) = delete;
  ErrorLine& operator=(const ErrorLine&) = delete;

 private:
  void messageChanged();
  void applyColour();

  kf::Property<std::optional<kf::Text>>& message_;
  TransientMessage dismissal_;
  Glib::RefPtr<Gtk::CssProvider> colour_;
  sigc::connection messageConnection_;
  sigc::connection themeConnection_;
};

}  // namespace kestrow::capture::ui
