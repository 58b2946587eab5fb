#pragma once

#include <gtkmm/widget.h>

#include "app/rendered/section/SectionHeadingModel.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::ui {

// The keyboard focus of a section's collapse button, kept across the change the button asks
// for. The pane shows a collapsed and an expanded section through views made for that state,
// so the button pressed goes with its view and the window would move the focus elsewhere (to
// the pane's top). The button of the section's view for the new state takes the focus over as
// it is shown. Main thread.

// `button`, pressed while it held the keyboard focus, asks its section `sectionID` to become
// `next`. Replaces what an earlier press left.
void rememberFocusedCollapse(Gtk::Widget& button, const kf::Text& sectionID, CollapseState next);

// `button`, holding the keyboard focus in a view of section `sectionID` shown in state `shown`,
// goes with its view as the pane builds the section's views again (a collapse ends by building
// the sections on screen anew). The button of the view built in its place takes the focus over
// as it is shown, within the same turn of the main loop; after it nothing is left remembered.
// What a press on that section's button left stays (the view goes because of it); anything else
// remembered is replaced.
void rememberFocusedCollapseForRebuild(Gtk::Widget& button, const kf::Text& sectionID,
                                       CollapseState shown);

// Whether `button`, just shown for section `sectionID` in state `shown`, is the one to take the
// focus the remembered press left: the same section, the state it asked for, the same window.
// True once only.
[[nodiscard]] bool takesRememberedCollapseFocus(Gtk::Widget& button, const kf::Text& sectionID,
                                                CollapseState shown);

}  // namespace kestrow::rendered::ui
