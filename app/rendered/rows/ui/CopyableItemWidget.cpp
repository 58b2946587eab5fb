/*
 * Wraps a borrowed child widget and turns primary clicks and the "copy" action into calls on the
 * item's model, which decides what a click does. The widget reads the stored copy format anew for
 * each call. When the model's copied state changes the widget redraws, and the snapshot lays a
 * tint over the child while that state is set. The child is unparented on disposal or in the
 * destructor, whichever comes first.
 */
#include "app/rendered/rows/ui/CopyableItemWidget.h"

#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

namespace kestrow::rendered::ui {

CopyableItemWidget::CopyableItemWidget(CopyableItemModel::Options options,
                                       std::function<std::string()> storedCopyFormat,
                                       kf::Rgba flashColor)
    : Glib::ObjectBase("KestrowCopyableItem"),
      model_(std::move(options)),
      storedCopyFormat_(std::move(storedCopyFormat)),
      flashColor_(flashColor) {
  set_layout_manager(Gtk::BinLayout::create());
  gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // Bubble phase: a row inside that claimed the press has stopped it before it gets here.
  click->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
  // The gesture is captured as a raw pointer because a counted one, held by the gesture's own
  // signal, would keep it alive forever. Presses after the first of a multiple click are ignored,
  // so a double click acts once.
  click->signal_pressed().connect([this, gesture = click.get()](int count, double, double) {
    if (count != 1) return;
    gesture->set_state(Gtk::EventSequenceState::CLAIMED);
    handleClick(gesture->get_current_event_state());
  });
  add_controller(click);
  auto actions = Gio::SimpleActionGroup::create();
  actions->add_action("copy",
                      [this] { model_.copy(storedCopyFormat_ ? storedCopyFormat_() : ""); });
  insert_action_group("item", actions);
  flashConnection_ = model_.isCopied.changed().connect([this] { queue_draw(); });
  // Managed, the widget's destructor runs only once the toolkit has finalized it, and finalizing
  // must find no child left: it goes when the widget is disposed.
  disposed_ = signal_destroy().connect([this] { releaseChild(); });
}

// Disconnecting first keeps both callbacks from reaching a half-destroyed widget. The release does
// nothing if disposal has already cleared the child.
CopyableItemWidget::~CopyableItemWidget() {
  disposed_.disconnect();
  flashConnection_.disconnect();
  releaseChild();
}

void CopyableItemWidget::releaseChild() {
  if (child_ != nullptr) child_->unparent();
  child_ = nullptr;
}

// The old child is let go before the new one is attached, and null just empties the item. The new
// child must have no parent yet, as GTK requires.
void CopyableItemWidget::setChild(Gtk::Widget* child) {
  if (child_ != nullptr) child_->unparent();
  child_ = child;
  if (child_ != nullptr) child_->set_parent(*this);
}

CopyableItemModel::ClickOutcome CopyableItemWidget::handleClick(Gdk::ModifierType modifiers) {
  const bool command =
      (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
  return model_.click(command, storedCopyFormat_ ? storedCopyFormat_() : "");
}

void CopyableItemWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The child is drawn first so that the flash lies over it. The tint has a fixed opacity of a
  // quarter, whatever the flash colour's own alpha.
  if (child_ != nullptr) snapshot_child(*child_, snapshot);
  if (!model_.isCopied.get()) return;
  graphene_rect_t bounds;
  graphene_rect_init(&bounds, 0, 0, static_cast<float>(get_width()),
                     static_cast<float>(get_height()));
  const GdkRGBA color{static_cast<float>(flashColor_.red), static_cast<float>(flashColor_.green),
                      static_cast<float>(flashColor_.blue), 0.25F};
  gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
}

}  // namespace kestrow::rendered::ui
