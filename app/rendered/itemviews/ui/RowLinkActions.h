#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <gio/gio.h>

namespace kestrow::rendered::ui {

class RichTextRowWidget;

// Follows the row's link at `index` (from 0, in reading order) as a click on it does; answers
// whether a link took the click.
bool followRowLink(RichTextRowWidget& row, size_t index);

struct ActionGroupUnref {
  void operator()(GActionGroup* group) const { g_object_unref(group); }
};
using OwnedActionGroup = std::unique_ptr<GActionGroup, ActionGroupUnref>;

// The actions assistive technologies offer for the links of a row, to insert as the group "link"
// on the widget a screen reader reads as the row (GTK offers a widget's own groups only):
// "link.open" follows its first link, "link.open-2" its second and so on, each as a click on it
// does. They are the links of the row `row` names at the moment they are asked for (none while it
// names no row). Main thread.
using LinkRowFinder = std::function<RichTextRowWidget*()>;
[[nodiscard]] OwnedActionGroup makeRowLinkActions(LinkRowFinder row);

}  // namespace kestrow::rendered::ui
