/*
 * Shows a modal warning and suspends until it is answered. The response handler sends the choice
 * through a stream, which resumes the waiting coroutine.
 */
#include "app/export/ui/GtkAlertPresenter.h"

#include <memory>

#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/messagedialog.h>

#include "platform/base/Stream.h"

namespace kestrow::exporting::ui {

kf::Task<AlertAnswer> GtkAlertPresenter::present(MediaPreflightAlert alert) {
  auto dialog = std::make_shared<Gtk::MessageDialog>(
      kf::toUtf8(alert.message), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
  if (auto app = Gtk::Application::get_default()) {
    if (auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(app)) {
      if (auto* window = gtkApp->get_active_window()) dialog->set_transient_for(*window);
    }
  }
  dialog->set_secondary_text(kf::toUtf8(alert.detail));
  // Each button's response number is its index, so 0 is the first button and the handler can
  // convert it straight back.
  for (size_t index = 0; index < alert.buttons.size(); ++index) {
    dialog->add_button(kf::toUtf8(alert.buttons[index]), static_cast<int>(index));
  }
  auto* check = Gtk::make_managed<Gtk::CheckButton>(kf::toUtf8(alert.suppression));
  dialog->get_message_area()->append(*check);

  auto [answers, sender] = kf::makeStream<AlertAnswer>();
  // Captures a plain pointer, because a shared one held by the dialog's own signal would keep the
  // dialog alive forever.
  dialog->signal_response().connect([dialog = dialog.get(), check, sender](int response) {
    // The check box is read before the dialog is destroyed, since it belongs to the dialog.
    AlertAnswer answer{.suppressed = check->get_active()};
    // GTK's own responses, such as closing the window, are negative and leave the answer's default
    // button in place.
    if (response >= 0) answer.button = static_cast<size_t>(response);
    // Destroyed rather than hidden until the task lets go of it: a hidden window made last is
    // one the toolkit cannot name to an accessibility question.
    dialog->destroy();
    (void)sender.send(answer);
  });
  dialog->show();
  const auto answer = co_await answers.next();
  co_return answer.value_or(AlertAnswer{});
}

}  // namespace kestrow::exporting::ui
