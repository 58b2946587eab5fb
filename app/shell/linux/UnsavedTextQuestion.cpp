/*
 * Builds the warning dialog, shows it and returns at once; the answer comes later through the
 * callback. The response handler holds the dialog's shared pointer, so no caller has to keep it,
 * and it takes the dialog down before passing the answer on.
 */
#include "app/shell/linux/UnsavedTextQuestion.h"

#include <memory>

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include "platform/base/L10n.h"

namespace kestrow::platform {

namespace {

// GTK's own responses, such as the one for a closed dialog, are negative, so they cannot be
// mistaken for either button.
constexpr int cancelResponse = 0;
constexpr int goOnResponse = 1;

// Titles A and B give “A”, “B”; an empty list gives empty text.
kf::Text quotedTitles(const std::vector<kf::Text>& titles) {
  kf::Text joined;
  for (const kf::Text& title : titles) {
    if (!joined.empty()) joined += u", ";
    joined += u"“" + title + u"”";
  }
  return joined;
}

}  // namespace

void askToLeaveUnsavedText(Gtk::Window* parent, LeavingUnsavedText leaving,
                           const std::vector<kf::Text>& titles,
                           std::function<void(bool goOn)> answered) {
  const bool quitting = leaving == LeavingUnsavedText::quit;
  const kf::Text heading =
      quitting ? kf::tr("Quit without saving?", "Question when quitting would lose unsaved text")
               : kf::tr("Close without saving?",
                        "Question when closing a window would lose unsaved text");
  const kf::Text detail = kf::trf(
      "The text of %@ could not be saved. It is only in the editor and is lost if you go on.",
      "Detail of the question before losing unsaved text; argument: the notes' quoted titles",
      quotedTitles(titles));
  // The false turns markup off, so the heading shows literally; the true makes the dialog modal.
  auto dialog = std::make_shared<Gtk::MessageDialog>(
      kf::toUtf8(heading), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
  if (parent != nullptr) dialog->set_transient_for(*parent);
  dialog->set_secondary_text(kf::toUtf8(detail));
  dialog->add_button(kf::toUtf8(kf::tr("Cancel", "Button keeping the unsaved text")),
                     cancelResponse);
  dialog->add_button(
      kf::toUtf8(quitting ? kf::tr("Quit Anyway", "Button quitting although text is unsaved")
                          : kf::tr("Close Anyway", "Button closing although text is unsaved")),
      goOnResponse);
  // Pressing Enter straight away keeps the text.
  dialog->set_default_response(cancelResponse);
  // The dialog keeps itself alive until it is answered.
  dialog->signal_response().connect([dialog, answered = std::move(answered)](int response) mutable {
    // Destroyed rather than hidden: a hidden window made last is one the toolkit cannot name to
    // an accessibility question.
    dialog->destroy();
    const auto answer = std::move(answered);
    // The wrapper is released after this handler returns.
    Glib::signal_idle().connect_once([kept = std::move(dialog)] {});
    // Runs last, when the dialog is already destroyed, so the callback may close the parent or
    // quit. Any response but goOnResponse counts as no.
    if (answer) answer(response == goOnResponse);
  });
  dialog->show();
}

}  // namespace kestrow::platform
