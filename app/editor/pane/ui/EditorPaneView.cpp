#include "app/editor/pane/ui/EditorPaneView.h"

#include <iterator>
#include <utility>

#include "app/commands/ui/ToolbarButtonStyles.h"

namespace kestrow::editor::ui {

namespace {

// Freedesktop icon names standing for the toolbar's symbols.
const char* iconFor(const std::string& symbol) {
  if (symbol == "gearshape") return "emblem-system-symbolic";
  if (symbol == "list.bullet") return "view-list-symbolic";
  if (symbol == "magnifyingglass") return "system-search-symbolic";
  if (symbol == "pencil.line") return "document-new-symbolic";
  if (symbol == "pin.fill") return "view-pin-symbolic";
  if (symbol == "questionmark.circle") return "help-about-symbolic";
  return "view-dual-symbolic";
}

}  // namespace

EditorPaneView::EditorPaneView(EditorPaneModel& model, GtkWidget* content, Banner banner,
                               Toolbar toolbar, std::weak_ptr<EditorFocusCoordinator> coordinator)
    : model_(model),
      coordinator_(coordinator),
      bannerBinding_(std::move(banner)),
      toolbarBinding_(std::move(toolbar)) {
  // The banner stands above the content rather than over it: the page draws the note's title
  // at its top edge, and a banner laid over it would mix the two texts.
  root_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(root_);
  overlay_ = gtk_overlay_new();
  gtk_widget_set_vexpand(overlay_, TRUE);
  gtk_overlay_set_child(GTK_OVERLAY(overlay_),
                        content != nullptr ? content : gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));

  // The file-changed banner.
  banner_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(banner_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  // An alert, named by its sentence: a screen reader reads it out when it appears, while the
  // focus stays in the editor, where the typing now goes to memory only.
  GtkWidget* row =
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 8,
                              "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
  gtk_widget_set_margin_start(row, 24);
  gtk_widget_set_margin_end(row, 24);
  gtk_widget_set_margin_top(row, 4);
  gtk_widget_set_margin_bottom(row, 4);
  GtkWidget* message = gtk_label_new("File changed on disk");
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "File changed on disk", -1);
  gtk_widget_add_css_class(message, "caption");
  gtk_widget_set_hexpand(message, TRUE);
  gtk_widget_set_halign(message, GTK_ALIGN_START);
  // The banner stands in the pane's column and counts in its minimum width, hidden or not: the
  // sentence gives way in a narrow pane rather than pushing the page out of the column.
  gtk_label_set_ellipsize(GTK_LABEL(message), PANGO_ELLIPSIZE_END);
  GtkWidget* reload = gtk_button_new_with_label("Reload");
  GtkWidget* dismiss = gtk_button_new_with_label("Dismiss");
  for (GtkWidget* button : {reload, dismiss}) {
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    gtk_widget_add_css_class(button, "caption");
    gtk_widget_set_cursor_from_name(button, "pointer");
  }
  gtk_widget_add_css_class(reload, "caption-heading");
  gtk_widget_set_opacity(dismiss, 0.7);
  gtk_box_append(GTK_BOX(row), message);
  gtk_box_append(GTK_BOX(row), reload);
  gtk_box_append(GTK_BOX(row), dismiss);
  gtk_revealer_set_child(GTK_REVEALER(banner_), row);
  gtk_box_append(GTK_BOX(root_), banner_);

  // The notice: a sentence the user closes, wrapped rather than cut, for it names notes.
  notice_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(notice_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  GtkWidget* noticeRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_start(noticeRow, 24);
  gtk_widget_set_margin_end(noticeRow, 24);
  gtk_widget_set_margin_top(noticeRow, 4);
  gtk_widget_set_margin_bottom(noticeRow, 4);
  noticeLabel_ = gtk_label_new("");
  gtk_widget_add_css_class(noticeLabel_, "caption");
  gtk_widget_set_hexpand(noticeLabel_, TRUE);
  gtk_widget_set_halign(noticeLabel_, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(noticeLabel_), 0);
  gtk_label_set_wrap(GTK_LABEL(noticeLabel_), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(noticeLabel_), PANGO_WRAP_WORD_CHAR);
  // Wrapping labels ask for little width: the sentence never widens the pane's column.
  gtk_label_set_width_chars(GTK_LABEL(noticeLabel_), 1);
  noticeButton_ = gtk_button_new_with_label("OK");
  gtk_button_set_has_frame(GTK_BUTTON(noticeButton_), FALSE);
  gtk_widget_add_css_class(noticeButton_, "caption-heading");
  gtk_widget_set_cursor_from_name(noticeButton_, "pointer");
  gtk_widget_set_valign(noticeButton_, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(noticeRow), noticeLabel_);
  gtk_box_append(GTK_BOX(noticeRow), noticeButton_);
  gtk_revealer_set_child(GTK_REVEALER(notice_), noticeRow);
  gtk_box_append(GTK_BOX(root_), notice_);
  gtk_box_append(GTK_BOX(root_), overlay_);

  // The toolbar.
  toolbar_ = gtk_revealer_new();
  gtk_widget_set_valign(toolbar_, GTK_ALIGN_END);
  GtkWidget* bar = gtk_center_box_new();
  gtk_widget_add_css_class(bar, "toolbar");
  gtk_widget_add_css_class(bar, "osd");
  gtk_widget_set_margin_start(bar, 12);
  gtk_widget_set_margin_end(bar, 12);
  gtk_widget_set_margin_bottom(bar, 8);
  GtkWidget* groups[3];
  for (auto& group : groups) group = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  const auto buttons = paneToolbarButtons(false, false, false);
  for (size_t i = 0; i < buttons.size(); ++i) {
    GtkWidget* button = gtk_button_new_from_icon_name(iconFor(buttons[i].symbol));
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    commands::ui::tintedCard(button, {});
    gtk_widget_set_cursor_from_name(button, "pointer");
    gtk_box_append(GTK_BOX(groups[i < 2 ? 0 : (i < 5 ? 1 : 2)]), button);
    buttons_.push_back(button);
  }
  gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), groups[0]);
  gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), groups[1]);
  gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), groups[2]);
  gtk_revealer_set_child(GTK_REVEALER(toolbar_), bar);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), toolbar_);

  // The find bar, above the toolbar's place.
  findBar_ = std::make_unique<FindBarView>(model_.sharedFindBar(), std::move(coordinator),
                                           [this] { model_.closeFindBar(); });
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), findBar_->widget());

  const auto connect = [this](gpointer object, const char* signal, GCallback callback) {
    handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
  };
  // The answers count only while the banner asks: a press that reaches a button after the
  // banner has gone (an assistive technology's action, a second click) would otherwise throw
  // away the editor's text or write it over the file with nothing to answer.
  connect(reload, "clicked", G_CALLBACK(+[](GtkButton*, EditorPaneView* self) {
            if (self->isBannerShown() && self->bannerBinding_.reload) {
              self->bannerBinding_.reload();
            }
          }));
  connect(dismiss, "clicked", G_CALLBACK(+[](GtkButton*, EditorPaneView* self) {
            if (self->isBannerShown() && self->bannerBinding_.dismiss) {
              self->bannerBinding_.dismiss();
            }
          }));
  connect(noticeButton_, "clicked", G_CALLBACK(+[](GtkButton*, EditorPaneView* self) {
            if (self->bannerBinding_.closeNotice) self->bannerBinding_.closeNotice();
          }));
  using Action = void (*)(EditorPaneView*);
  static const Action actions[] = {
      [](EditorPaneView* self) {
        if (self->toolbarBinding_.onShowSettings) self->toolbarBinding_.onShowSettings();
      },
      [](EditorPaneView* self) {
        if (self->toolbarBinding_.onBrowseNotes) self->toolbarBinding_.onBrowseNotes();
      },
      [](EditorPaneView* self) { self->model_.toggleFindBar(); },
      [](EditorPaneView* self) {
        if (self->toolbarBinding_.onCreateNote) self->toolbarBinding_.onCreateNote();
      },
      [](EditorPaneView* self) {
        self->model_.togglePinnedOnTop();
        self->refreshToolbar();
      },
      [](EditorPaneView* self) {
        if (self->toolbarBinding_.onToggleCheatSheet) self->toolbarBinding_.onToggleCheatSheet();
      },
      [](EditorPaneView* self) {
        if (self->toolbarBinding_.onToggleRenderedPane) {
          self->toolbarBinding_.onToggleRenderedPane();
        }
      },
  };
  for (size_t i = 0; i < buttons_.size(); ++i) {
    g_object_set_data(G_OBJECT(buttons_[i]), "kestrow-action", reinterpret_cast<gpointer>(i));
    connect(buttons_[i], "clicked", G_CALLBACK(+[](GtkButton* button, EditorPaneView* self) {
              const auto index =
                  reinterpret_cast<size_t>(g_object_get_data(G_OBJECT(button), "kestrow-action"));
              actions[index](self);
            }));
  }

  hoverToolbar_ = std::make_unique<commands::ui::BottomHoverToolbar>(
      overlay_, GTK_REVEALER(toolbar_), toolbarBinding_.initiallyVisible);

  if (bannerBinding_.changed != nullptr) {
    connections_.push_back(bannerBinding_.changed->connect([this] { updateBanner(); }));
  }
  connections_.push_back(
      model_.findBar().isVisible.changed().connect([this] { updateToolbarVisibility(); }));
  if (bannerBinding_.noticeChanged != nullptr) {
    connections_.push_back(bannerBinding_.noticeChanged->connect([this] { updateNotice(); }));
  }
  updateBanner();
  updateNotice();
  updateToolbarVisibility();
  refreshToolbar();
}

EditorPaneView::~EditorPaneView() {
  for (auto& connection : connections_) connection.disconnect();
  for (const auto& [object, id] : handlers_) g_signal_handler_disconnect(object, id);
  findBar_.reset();
  hoverToolbar_.reset();
  g_object_unref(root_);
}

bool EditorPaneView::isBannerShown() const {
  return bannerBinding_.isShown && bannerBinding_.isShown();
}

void EditorPaneView::updateBanner() {
  const bool shown = isBannerShown();
  // It slides in; once answered it leaves at once, like the notice: a revealer's hidden child
  // still counts as showing to assistive technologies, which would offer "Reload" and "Dismiss"
  // with nothing left to answer.
  if (!shown) {
    hideBar(banner_);
    return;
  }
  gtk_widget_set_visible(banner_, true);
  gtk_revealer_set_reveal_child(GTK_REVEALER(banner_), true);
}

void EditorPaneView::updateNotice() {
  const std::optional<std::string> text =
      bannerBinding_.notice ? bannerBinding_.notice() : std::nullopt;
  if (text) gtk_label_set_text(GTK_LABEL(noticeLabel_), text->c_str());
  // It slides in; once closed it leaves at once, so that nothing reads a message gone by (a
  // revealer's hidden child still counts as showing to assistive technologies).
  if (!text) {
    hideBar(notice_);
    return;
  }
  gtk_widget_set_visible(notice_, true);
  gtk_revealer_set_reveal_child(GTK_REVEALER(notice_), true);
}

void EditorPaneView::hideBar(GtkWidget* bar) {
  GtkRoot* root = gtk_widget_get_root(bar);
  GtkWidget* focus = GTK_IS_WINDOW(root) ? gtk_window_get_focus(GTK_WINDOW(root)) : nullptr;
  const bool heldFocus = focus != nullptr && (focus == bar || gtk_widget_is_ancestor(focus, bar));
  // Cleared first, so that the toolkit passes the focus to no other widget (a text field it
  // picked would keep it from the coordinator, which never displaces one).
  if (heldFocus) gtk_window_set_focus(GTK_WINDOW(root), nullptr);
  gtk_widget_set_visible(bar, false);
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar), false);
  if (!heldFocus) return;
  if (const auto coordinator = coordinator_.lock()) {
    coordinator->requestFocus(EditorFocusCoordinator::Reason::barClosed);
  }
}

void EditorPaneView::updateToolbarVisibility() {
  // The find bar takes the toolbar's place; the toolbar's own state keeps following the pointer.
  hoverToolbar_->modifier().setSuppressed(model_.findBar().isVisible.get());
}

void EditorPaneView::refreshToolbar() {
  const auto read = [](const std::function<bool()>& value) { return value && value(); };
  const auto buttons =
      paneToolbarButtons(model_.pinnedOnTop(), read(toolbarBinding_.isShowingCheatSheet),
                         read(toolbarBinding_.showRenderedPane));
  // A button whose action the window does not offer (yet) is not shown at all.
  const bool offered[] = {bool(toolbarBinding_.onShowSettings),
                          bool(toolbarBinding_.onBrowseNotes),
                          true,
                          bool(toolbarBinding_.onCreateNote),
                          true,
                          bool(toolbarBinding_.onToggleCheatSheet),
                          bool(toolbarBinding_.onToggleRenderedPane)};
  for (size_t i = 0; i < buttons.size() && i < buttons_.size(); ++i) {
    gtk_widget_set_visible(buttons_[i], i >= std::size(offered) || offered[i]);
    gtk_widget_set_tooltip_text(buttons_[i], buttons[i].title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(buttons_[i]), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   buttons[i].title.c_str(), -1);
    commands::ui::setTintedCardActive(buttons_[i], buttons[i].active);
    // The active look is also the toolkit's pressed state, which assistive tools read.
    gtk_accessible_update_state(
        GTK_ACCESSIBLE(buttons_[i]), GTK_ACCESSIBLE_STATE_PRESSED,
        buttons[i].active ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  }
}

}  // namespace kestrow::editor::ui
