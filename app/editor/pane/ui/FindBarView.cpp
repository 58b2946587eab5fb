/*
 * Builds the find bar's widgets and ties them to the shared model in both directions. A keystroke
 * goes into the model's query, and the model's signals come back to redraw the field, the counter
 * and the step buttons. Opening and closing also start from the model: its visibility signal
 * drives the revealer, and with it the focus claim, taken on appearing and given back on
 * disappearing. Widget signals carry a bare pointer to the bar, so the destructor has to cut them
 * before the object goes.
 */
#include "app/editor/pane/ui/FindBarView.h"

#include <string>
#include <utility>

#include "platform/base/Exec.h"
#include "platform/base/Text.h"

namespace kestrow::editor::ui {

namespace {

// An icon button is named by its tooltip: without a label of its own a screen reader would
// read the icon's type name.
GtkWidget* iconButton(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip,
                                 -1);
  gtk_widget_set_cursor_from_name(button, "pointer");
  return button;
}

}  // namespace

// The model is used without a null check from the constructor on, so it must be given. The
// coordinator may be gone and `onClose` may be empty; both cases are handled where they are used.
FindBarView::FindBarView(std::shared_ptr<FindBarViewModel> model,
                         std::weak_ptr<EditorFocusCoordinator> coordinator,
                         std::function<void()> onClose)
    : model_(std::move(model)), coordinator_(std::move(coordinator)), onClose_(std::move(onClose)) {
  revealer_ = gtk_revealer_new();
  // Turns the floating reference into one the bar owns. The pointer then stays valid even if the
  // parent drops the widget first, and the destructor gives the reference back.
  g_object_ref_sink(revealer_);
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  // The find bar comes and goes with the toolbar's 0.15 s fade.
  gtk_revealer_set_transition_duration(GTK_REVEALER(revealer_), 150);
  gtk_widget_set_valign(revealer_, GTK_ALIGN_END);
  // The bar starts hidden, so it starts out of the pointer's way too; visibilityChanged() switches
  // this together with the reveal.
  gtk_widget_set_can_target(revealer_, FALSE);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(row, "toolbar");
  gtk_widget_add_css_class(row, "osd");
  gtk_widget_set_margin_start(row, 12);
  gtk_widget_set_margin_end(row, 12);
  gtk_widget_set_margin_bottom(row, 8);
  // The magnifier only decorates the field, which says what it is.
  gtk_box_append(GTK_BOX(row), GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "icon-name",
                                                       "system-search-symbolic", "accessible-role",
                                                       GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr)));
  entry_ = gtk_search_entry_new();
  g_object_set(entry_, "placeholder-text", "Find\u2026", nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find in Note", -1);
  gtk_widget_set_hexpand(entry_, TRUE);
  gtk_widget_set_cursor_from_name(entry_, "text");
  gtk_box_append(GTK_BOX(row), entry_);
  counter_ = gtk_label_new("");
  gtk_label_set_single_line_mode(GTK_LABEL(counter_), TRUE);
  gtk_widget_add_css_class(counter_, "caption");
  gtk_box_append(GTK_BOX(row), counter_);
  previous_ = iconButton("go-previous-symbolic", "Previous Match");
  next_ = iconButton("go-next-symbolic", "Next Match");
  close_ = iconButton("window-close-symbolic", "Close");
  gtk_box_append(GTK_BOX(row), previous_);
  gtk_box_append(GTK_BOX(row), next_);
  gtk_box_append(GTK_BOX(row), close_);
  gtk_revealer_set_child(GTK_REVEALER(revealer_), row);

  // Keeps the object beside the handler's id, for the destructor needs both to disconnect.
  const auto connect = [this](gpointer object, const char* signal, GCallback callback) {
    handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
  };
  // "changed" and not "search-changed": every keystroke reaches the page at once.
  connect(entry_, "changed", G_CALLBACK(+[](GtkEditable* editable, FindBarView* self) {
            self->model_->query.set(kf::toUtf16(gtk_editable_get_text(editable)));
          }));
  connect(previous_, "clicked", G_CALLBACK(+[](GtkButton*, FindBarView* self) {
            if (self->model_->onFindPrevious) self->model_->onFindPrevious();
          }));
  connect(next_, "clicked", G_CALLBACK(+[](GtkButton*, FindBarView* self) {
            if (self->model_->onFindNext) self->model_->onFindNext();
          }));
  connect(close_, "clicked", G_CALLBACK(+[](GtkButton*, FindBarView* self) {
            // A given handler replaces the model's own close() instead of running beside it. The
            // pane passes one that calls closeFindBar() on its model.
            if (self->onClose_) {
              self->onClose_();
            } else {
              self->model_->close();
            }
          }));
  // Return and Shift+Return before the entry's own activation.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed",
          G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                         FindBarView* self) -> gboolean {
            // FALSE lets other keys travel on to the entry. The keypad's Enter counts as Return,
            // and the Shift bit alone picks the direction: Shift+Return gives submit(true), Return
            // with Ctrl or no modifier gives submit(false).
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) return FALSE;
            self->model_->submit((state & GDK_SHIFT_MASK) != 0);
            return TRUE;
          }));
  gtk_widget_add_controller(entry_, keys);

  connections_.push_back(model_->isVisible.changed().connect([this] { visibilityChanged(); }));
  // The field is brought up to date first, then the counter and buttons, which depend on the query
  // as well as on the matches.
  connections_.push_back(model_->query.changed().connect([this] {
    queryChanged();
    matchesChanged();
  }));
  connections_.push_back(model_->matchCount.changed().connect([this] { matchesChanged(); }));
  connections_.push_back(model_->currentMatchIndex.changed().connect([this] { matchesChanged(); }));
  // The signals report later changes only, so the state the model already has is drawn by hand.
  // Visibility is applied only when the bar is open: a hidden start already matches the revealer,
  // and there is no claim or focus to give up.
  queryChanged();
  matchesChanged();
  if (model_->isVisible.get()) visibilityChanged();
}

// The order counts. The alive flag falls first, so that a focus turn still queued does nothing.
// The handlers are cut while the owned revealer still keeps their widgets alive, and a claim still
// held is returned before that last reference goes, because disappeared() reads the revealer.
FindBarView::~FindBarView() {
  *alive_ = false;
  for (auto& connection : connections_) connection.disconnect();
  for (const auto& [object, id] : handlers_) g_signal_handler_disconnect(object, id);
  if (focusClaim_) disappeared();
  g_object_unref(revealer_);
}

void FindBarView::queryChanged() {
  const std::string text = kf::toUtf8(model_->query.get());
  // Only a differing text is written. After typing "ab" the query comes back as the same "ab" and
  // the field is left alone; writing it again would disturb the cursor and emit "changed" once
  // more. A query set from elsewhere differs and does replace the text.
  if (text != gtk_editable_get_text(GTK_EDITABLE(entry_))) {
    gtk_editable_set_text(GTK_EDITABLE(entry_), text.c_str());
  }
}

void FindBarView::matchesChanged() {
  gtk_label_set_text(GTK_LABEL(counter_), model_->statusText().c_str());
  // The counter follows the query and not the number of matches: an empty query hides it, while a
  // query that finds nothing still shows the model's status text.
  gtk_widget_set_visible(counter_, !model_->query.get().empty());
  gtk_widget_set_sensitive(previous_, model_->canStep());
  gtk_widget_set_sensitive(next_, model_->canStep());
}

void FindBarView::visibilityChanged() {
  const bool visible = model_->isVisible.get();
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), visible);
  // A cross-faded revealer keeps its size while hidden: it must not take the clicks meant for
  // the pane's toolbar under it.
  gtk_widget_set_can_target(revealer_, visible);
  if (visible) {
    appeared();
  } else {
    disappeared();
  }
}

void FindBarView::appeared() {
  // A claim already held is kept. Overwriting the token would lose the only means of releasing the
  // first claim.
  if (!focusClaim_) {
    if (const auto coordinator = coordinator_.lock()) focusClaim_ = coordinator->claim();
  }
  // By the time this turn runs the bar may be destroyed or closed again. The flag is tested before
  // the model, since `this` may be read only while the bar lives; a bar closed in between does not
  // pull the focus back.
  kf::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
    const auto stillAlive = alive.lock();
    if (stillAlive && *stillAlive && model_->isVisible.get()) gtk_widget_grab_focus(entry_);
  });
}

void FindBarView::disappeared() {
  // The hidden bar's field gives the focus up, or the editor could not take it back: the
  // coordinator leaves the focus alone while a text field holds it.
  if (GtkRoot* root = gtk_widget_get_root(revealer_); root && GTK_IS_WINDOW(root)) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(root));
    // The focus usually sits on the text widget inside the search entry, so descendants of the
    // revealer count too. Focus held elsewhere in the window is left untouched.
    if (focus && (focus == revealer_ || gtk_widget_is_ancestor(focus, revealer_))) {
      gtk_window_set_focus(GTK_WINDOW(root), nullptr);
    }
  }
  if (focusClaim_) {
    if (const auto coordinator = coordinator_.lock()) coordinator->releaseClaim(*focusClaim_);
  }
  // Emptied even when the coordinator is gone, so that the next appearance can claim afresh and
  // the destructor does not repeat the release.
  focusClaim_.reset();
}

}  // namespace kestrow::editor::ui
