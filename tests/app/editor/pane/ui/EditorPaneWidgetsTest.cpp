/*
 * Drives the pane's GTK widgets in a presented window and checks them against the models behind
 * them. The fixture supplies the window, an entry, a text view in the editor's place and the focus
 * coordinator; tests add a find bar or a pane view to its box. State flows in through observable
 * properties and model calls, and user actions are imitated by emitting button clicks or setting
 * entry text. Results are read from revealers, labels, focus and recorded callbacks, with waits on
 * the main loop where layout, activation or focus needs more turns.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/editor/pane/ui/FindBarView.h"
#include "app/editor/pane/ui/GtkFocus.h"
#include "app/editor/pane/ui/X11WindowLevel.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"

namespace kestrow::editor::ui {
namespace {

// Gives up after ten seconds and returns false, so the caller decides whether a timeout fails the
// test.
bool waitFor(const std::function<bool()>& done) { return kf::turnMainLoopUntil(done, 10, 0.05); }

// A presented window holding an entry and a text view standing for the editor page. Without a
// window manager a window may stay inactive, so tests that need a key window wait for it.
struct WindowFixture {
  // The order of these members matters, as they are initialised from top to bottom: the port needs
  // the window, the focusable editor needs the text view and the port, and the coordinator needs
  // the port.
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* entry = gtk_entry_new();
  GtkWidget* editor = gtk_text_view_new();
  std::shared_ptr<GtkFocusPort> port = std::make_shared<GtkFocusPort>(window);
  std::shared_ptr<GtkFocusableEditor> focusable =
      std::make_shared<GtkFocusableEditor>(editor, port);
  std::shared_ptr<EditorFocusCoordinator> coordinator = EditorFocusCoordinator::create(port, true);

  // An extra widget is placed directly after the editor, so it is a neighbour the toolkit can move
  // focus to.
  explicit WindowFixture(GtkWidget* extra = nullptr) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), entry);
    gtk_box_append(GTK_BOX(box), editor);
    if (extra != nullptr) gtk_box_append(GTK_BOX(box), extra);
    gtk_window_set_child(window, box);
    gtk_window_set_default_size(window, 400, 300);
    gtk_window_present(window);
    (void)waitFor([&] { return gtk_window_is_active(window); });
    // Attached last, once the editor sits in a presented window.
    coordinator->attachEditor(focusable);
  }
  // Destroying the window takes the widgets in its box with it. A view declared after the fixture
  // in a test is destructed before this runs.
  ~WindowFixture() { gtk_window_destroy(window); }
};

TEST(GtkFocus, theCoordinatorFocusesTheEditorButNeverAFieldBeingEdited) {
  WindowFixture f;
  ASSERT_TRUE(f.port->isKeyWindow());
  EXPECT_TRUE(f.focusable->isInWindow());
  gtk_widget_grab_focus(f.entry);
  ASSERT_TRUE(f.port->fieldEditorOwnsFocus());
  // Capturing starts after the entry has focus, so the exact comparison below admits one message
  // and no others: the reason for the skipped request.
  kf::LogCapture logs;
  f.coordinator->requestFocus(EditorFocusCoordinator::Reason::remount);
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(f.focusable->ownsFocus());
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"remount: skip: field editor owns focus"});

  // With no focused widget in the window there is no field being edited, and the next request may
  // go through.
  gtk_window_set_focus(f.window, nullptr);
  f.coordinator->requestFocus(EditorFocusCoordinator::Reason::windowBecameKey);
  EXPECT_TRUE(waitFor([&] { return f.focusable->ownsFocus(); }));
  EXPECT_FALSE(f.port->fieldEditorOwnsFocus());

  // A widget that left the window is not focused.
  GtkWidget* other = gtk_text_view_new();
  // No container adopts this widget, so the test takes over its floating reference and releases it
  // at the end.
  g_object_ref_sink(other);
  GtkFocusableEditor outside(other, f.port);
  EXPECT_FALSE(outside.isInWindow());
  g_object_unref(other);
}

TEST(FindBarView, typingAndReturnDriveTheModelAndTheBarHoldsAClaimWhileShown) {
  auto model = std::make_shared<FindBarViewModel>();
  std::vector<std::string> steps;
  model->onFindNext = [&] { steps.emplace_back("next"); };
  model->onFindPrevious = [&] { steps.emplace_back("previous"); };
  WindowFixture f;
  FindBarView bar(model, f.coordinator, {});
  // The window's child is the fixture's vertical box, so the bar lands below the editor.
  gtk_box_append(GTK_BOX(gtk_window_get_child(f.window)), bar.widget());

  model->isVisible.set(true);
  EXPECT_EQ(f.coordinator->claims().size(), 1u);
  // A GTK entry passes focus to an inner text widget. The window's focus is then a descendant of
  // the entry, and asking the entry alone would answer false.
  EXPECT_TRUE(waitFor([&] {
    return gtk_widget_has_focus(bar.entry()) ||
           gtk_widget_is_ancestor(gtk_window_get_focus(f.window), bar.entry());
  }));
  // Setting the text emits the same change signal as typing, which is how the query reaches the
  // model.
  gtk_editable_set_text(GTK_EDITABLE(bar.entry()), "ab");
  EXPECT_EQ(model->query.get(), u"ab");
  // The index counts from zero and the label from one: seven matches with index 1 read "2 of 7".
  model->updateMatches(7, 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(bar.counter())), "2 of 7");
  EXPECT_TRUE(gtk_widget_get_sensitive(bar.nextButton()));
  g_signal_emit_by_name(bar.previousButton(), "clicked");
  g_signal_emit_by_name(bar.nextButton(), "clicked");
  EXPECT_EQ(steps, (std::vector<std::string>{"previous", "next"}));

  // Closing does more than hide the bar: it empties the query and the entry, gives up the focus
  // claim and disables the next button.
  g_signal_emit_by_name(bar.closeButton(), "clicked");
  EXPECT_FALSE(model->isVisible.get());
  EXPECT_TRUE(model->query.get().empty());
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(bar.entry())), "");
  EXPECT_TRUE(f.coordinator->claims().empty());
  EXPECT_FALSE(gtk_widget_get_sensitive(bar.nextButton()));
}

TEST(EditorPaneView, bannerFollowsTheFlagAndTheToolbarStaysAwayWhileFindIsOpen) {
  // The toolbar's delays run on this clock, so the test steps through them without waiting in real
  // time.
  kf::FakeMainLoopClock clock;
  // Declared before the pane, which is handed a pointer to its change signal, so the signal
  // outlives the view.
  kf::Property<bool> externallyModified;
  int reloads = 0;
  bool pinned = false;
  auto level = std::make_shared<X11WindowLevel>();
  // The pin state lives in the local variable through these two callbacks, so the test can check
  // the stored value apart from the state of the window.
  EditorPaneModel model({.windowLevel = level,
                         .readPinnedOnTop = [&] { return pinned; },
                         .writePinnedOnTop = [&](bool value) { pinned = value; }});
  WindowFixture f;
  EditorPaneView pane(model, nullptr,
                      {.isShown = [&] { return externallyModified.get(); },
                       .changed = &externallyModified.changed(),
                       .reload = [&] { ++reloads; }},
                      {.initiallyVisible = false}, f.coordinator);
  gtk_box_append(GTK_BOX(gtk_window_get_child(f.window)), pane.widget());

  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.banner())));
  externallyModified.set(true);
  EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.banner())));

  // The pointer rests in the bottom zone: the toolbar fades in after a moment.
  pane.hoverToolbar().modifier().zoneReported(true);
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.toolbar())));
  // Nothing shows at the moment the pointer arrives; 0.31 seconds later the fade-in delay has
  // passed.
  clock.advance(0.31);
  EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.toolbar())));
  g_signal_emit_by_name(pane.toolbarButtons()[2], "clicked");  // Find
  EXPECT_TRUE(model.findBar().isVisible.get());
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.toolbar())));
  // The pointer was never reported as leaving the zone, so closing the find bar brings the toolbar
  // back without another delay.
  model.closeFindBar();
  EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.toolbar())));
  pane.hoverToolbar().modifier().zoneReported(false);
  // Hiding is delayed as well, and 0.21 seconds is enough for it to take effect.
  clock.advance(0.21);
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.toolbar())));

  // The pin button pins every window but panels, and its title follows.
  GtkWindow* panel = GTK_WINDOW(gtk_window_new());
  // Marked before it is presented and before the pin button is pressed, so the panel is already
  // exempt when the pin is applied.
  X11WindowLevel::markAsPanel(panel);
  gtk_window_present(panel);
  g_signal_emit_by_name(pane.toolbarButtons()[4], "clicked");
  EXPECT_TRUE(pinned);
  EXPECT_TRUE(X11WindowLevel::isPinned(f.window));
  EXPECT_FALSE(X11WindowLevel::isPinned(panel));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(pane.toolbarButtons()[4]), "Unpin Window");
  // The second press takes the pin off again, so the button works as a toggle.
  g_signal_emit_by_name(pane.toolbarButtons()[4], "clicked");
  EXPECT_FALSE(X11WindowLevel::isPinned(f.window));
  gtk_window_destroy(panel);
}

TEST(EditorPaneView, theBannersButtonsAnswerOnlyWhileItAsksAndItLeavesOnceAnswered) {
  kf::Property<bool> externallyModified;
  std::vector<std::string> answers;
  EditorPaneModel model({.windowLevel = std::make_shared<X11WindowLevel>(),
                         .readPinnedOnTop = [] { return false; },
                         .writePinnedOnTop = [](bool) {}});
  WindowFixture f;
  EditorPaneView pane(model, nullptr,
                      {.isShown = [&] { return externallyModified.get(); },
                       .changed = &externallyModified.changed(),
                       .reload =
                           [&] {
                             // Each answer is recorded before the flag is cleared. Clearing it
                             // notifies the view, which takes the banner away.
                             answers.emplace_back("reload");
                             externallyModified.set(false);
                           },
                       .dismiss =
                           [&] {
                             answers.emplace_back("dismiss");
                             externallyModified.set(false);
                           }},
                      {.initiallyVisible = false}, f.coordinator);
  gtk_box_append(GTK_BOX(gtk_window_get_child(f.window)), pane.widget());
  // Finds a button by its label among the direct children of the banner's row. An unknown label
  // records a test failure and returns null.
  const auto button = [&](const char* label) -> GtkWidget* {
    GtkWidget* row = gtk_revealer_get_child(GTK_REVEALER(pane.banner()));
    for (GtkWidget* child = gtk_widget_get_first_child(row); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_BUTTON(child) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(child)), label) == 0) {
        return child;
      }
    }
    ADD_FAILURE() << "no button " << label;
    return nullptr;
  };
  // Not asking: hidden outright (not just folded away), and a press reaching a button anyway
  // answers nothing.
  EXPECT_FALSE(gtk_widget_get_visible(pane.banner()));
  // Emitting the signal calls the click handlers directly, so a hidden banner does not stop the
  // press; the handlers themselves have to ignore it.
  for (const char* label : {"Reload", "Dismiss"}) g_signal_emit_by_name(button(label), "clicked");
  EXPECT_TRUE(answers.empty());

  struct Case {
    const char* label;
    const char* answer;
  };
  for (const Case& c : {Case{"Reload", "reload"}, Case{"Dismiss", "dismiss"}}) {
    SCOPED_TRACE(c.label);
    // Each case starts with an empty record, so an answer from the case before cannot satisfy this
    // one.
    answers.clear();
    externallyModified.set(true);
    EXPECT_TRUE(gtk_widget_get_visible(pane.banner()));
    EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.banner())));
    g_signal_emit_by_name(button(c.label), "clicked");
    EXPECT_FALSE(gtk_widget_get_visible(pane.banner())) << "the banner leaves once answered";
    // A second press of either button finds nothing to answer.
    g_signal_emit_by_name(button("Reload"), "clicked");
    g_signal_emit_by_name(button("Dismiss"), "clicked");
    // Three presses were made while the list was filling, and only the first may count: for
    // "Reload" the list is exactly one "reload".
    EXPECT_EQ(answers, std::vector<std::string>{c.answer});
  }
}

// Answering the banner or closing the notice from the keyboard hides the focused button; the
// editor takes the focus back, not the widget the toolkit would pick next (the rendered pane).
// A bar that goes while the focus is elsewhere leaves it there.
TEST(EditorPaneView, aBarThatLeavesWithTheFocusGivesItBackToTheEditor) {
  kf::Property<bool> externallyModified;
  kf::Property<std::optional<std::string>> notice;
  EditorPaneModel model({.windowLevel = std::make_shared<X11WindowLevel>(),
                         .readPinnedOnTop = [] { return false; },
                         .writePinnedOnTop = [](bool) {}});
  // Stands for the rendered pane's control, the place focus could drift to when a bar's button
  // disappears.
  GtkWidget* renderedPaneButton = gtk_button_new_with_label("Expand metadata");
  WindowFixture f(renderedPaneButton);
  // Widget focus below is checked with the window active, so a window that never became active
  // stops the test here.
  ASSERT_TRUE(f.port->isKeyWindow());
  EditorPaneView pane(model, nullptr,
                      {.isShown = [&] { return externallyModified.get(); },
                       .changed = &externallyModified.changed(),
                       .reload = [&] { externallyModified.set(false); },
                       .dismiss = [&] { externallyModified.set(false); },
                       .notice = [&] { return notice.get(); },
                       .noticeChanged = &notice.changed(),
                       .closeNotice = [&] { notice.set(std::nullopt); }},
                      {.initiallyVisible = false}, f.coordinator);
  // Put first in the box, so the bars come before the entry, the editor and the extra button.
  gtk_box_prepend(GTK_BOX(gtk_window_get_child(f.window)), pane.widget());
  GtkWidget* bannerRow = gtk_revealer_get_child(GTK_REVEALER(pane.banner()));
  // The banner's buttons are found by position from the end of its row: the last button is Dismiss
  // and the sibling before it is Reload.
  GtkWidget* reload = gtk_widget_get_last_child(bannerRow);
  while (reload != nullptr && !GTK_IS_BUTTON(reload)) reload = gtk_widget_get_prev_sibling(reload);
  ASSERT_NE(reload, nullptr);
  GtkWidget* dismiss = reload;
  reload = gtk_widget_get_prev_sibling(dismiss);
  // The type check is false for null too, so a row with a single button stops the test here.
  ASSERT_TRUE(GTK_IS_BUTTON(reload));

  struct Case {
    const char* name;
    GtkWidget* button;
    bool noticeBar;
  };
  // Both bars go through the same steps; the last member of the case tells which property makes
  // the bar appear.
  for (const Case& c : {Case{"Reload", reload, false}, Case{"Dismiss", dismiss, false},
                        Case{"OK", pane.noticeButton(), true}}) {
    SCOPED_TRACE(c.name);
    if (c.noticeBar) {
      notice.set("“A” changed on disk; that version was kept as the note “A 2”.");
    } else {
      externallyModified.set(true);
    }
    // The bar was revealed just before, since a hidden button cannot take focus. The assertion
    // confirms the starting point, without which the focus would have nothing to return from.
    gtk_widget_grab_focus(c.button);
    ASSERT_TRUE(gtk_widget_has_focus(c.button));
    g_signal_emit_by_name(c.button, "clicked");
    // Focus may come back on a later turn of the main loop, hence the wait.
    EXPECT_TRUE(waitFor([&] { return f.focusable->ownsFocus(); }));
  }

  // The focus in a field of the window while the bars go: it stays there.
  externallyModified.set(true);
  notice.set("The note “B” could not be opened.");
  gtk_widget_grab_focus(f.entry);
  externallyModified.set(false);
  notice.set(std::nullopt);
  // Lets pending work run first, so a late focus request to the editor would be caught by the
  // check below.
  kf::FakeMainLoopClock::settle();
  // The focused widget is the entry's inner text widget, so the test looks for a descendant of the
  // entry.
  EXPECT_TRUE(gtk_widget_is_ancestor(gtk_window_get_focus(f.window), f.entry));
}

TEST(EditorPaneView, theNoticeShowsItsTextUntilItsButtonClosesIt) {
  // An empty optional means there is no notice, and the bar starts out folded.
  kf::Property<std::optional<std::string>> notice;
  EditorPaneModel model({.windowLevel = std::make_shared<X11WindowLevel>()});
  WindowFixture f;
  EditorPaneView pane(model, nullptr,
                      {.notice = [&] { return notice.get(); },
                       .noticeChanged = &notice.changed(),
                       .closeNotice = [&] { notice.set(std::nullopt); }},
                      {.initiallyVisible = false}, f.coordinator);
  gtk_box_append(GTK_BOX(gtk_window_get_child(f.window)), pane.widget());
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.notice())));

  notice.set("“A” changed on disk; that version was kept as the note “A 2”.");
  EXPECT_TRUE(gtk_widget_get_visible(pane.notice()));
  EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.notice())));
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.banner())))
      << "the banner keeps following its own flag";
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(pane.noticeLabel())),
               "“A” changed on disk; that version was kept as the note “A 2”.");
  // A new text replaces the one on show without the notice being closed in between.
  notice.set("The note “B” could not be opened: its file could not be read as text.");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(pane.noticeLabel())),
               "The note “B” could not be opened: its file could not be read as text.");

  g_signal_emit_by_name(pane.noticeButton(), "clicked");
  // The button changes only the property through its callback; the bar leaves because the
  // property's change signal reaches the view.
  EXPECT_EQ(notice.get(), std::nullopt);
  EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(pane.notice())));
  EXPECT_FALSE(gtk_widget_get_visible(pane.notice()));
}

TEST(EditorPaneView, theBannerPushesTheContentDownInsteadOfCoveringIt) {
  kf::Property<bool> externallyModified;
  EditorPaneModel model({.windowLevel = std::make_shared<X11WindowLevel>(),
                         .readPinnedOnTop = [] { return false; },
                         .writePinnedOnTop = [](bool) {}});
  WindowFixture f;
  // The content stands for the editor page, whose note title is drawn at its top edge.
  GtkWidget* content = gtk_label_new("Shopping");
  // Aligned to the start, the label sits at the top of its area instead of being stretched or
  // centred, so its y position shows where the content area begins.
  gtk_widget_set_valign(content, GTK_ALIGN_START);
  EditorPaneView pane(model, content,
                      {.isShown = [&] { return externallyModified.get(); },
                       .changed = &externallyModified.changed()},
                      {.initiallyVisible = false}, f.coordinator);
  gtk_widget_set_vexpand(pane.widget(), TRUE);
  gtk_box_append(GTK_BOX(gtk_window_get_child(f.window)), pane.widget());

  // Bounds are taken relative to the pane, so the banner and the content can be compared in one
  // coordinate system.
  const auto boundsIn = [&](GtkWidget* widget) {
    graphene_rect_t bounds{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, pane.widget(), &bounds));
    return bounds;
  };
  // Before the first layout the height is zero and the positions mean nothing, so the baseline is
  // read after this.
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_height(content) > 0; }));
  const float topWithoutBanner = boundsIn(content).origin.y;

  externallyModified.set(true);
  // The revealer reports its child as revealed only when the animation has ended. The second
  // condition also waits for a layout that has moved the content.
  ASSERT_TRUE(waitFor([&] {
    return gtk_revealer_get_child_revealed(GTK_REVEALER(pane.banner())) &&
           boundsIn(content).origin.y > topWithoutBanner;
  }));
  const graphene_rect_t banner = boundsIn(pane.banner());
  const graphene_rect_t title = boundsIn(content);
  // Without this a banner of no height would pass the next check. With a banner at 0 and 40 high,
  // for example, the title has to start at 40 or lower down.
  EXPECT_GT(banner.size.height, 0);
  EXPECT_GE(title.origin.y, banner.origin.y + banner.size.height)
      << "the banner ends at " << banner.origin.y + banner.size.height << ", the title starts at "
      << title.origin.y;

  // Once the flag drops, the content takes the top edge again.
  externallyModified.set(false);
  // The content moves back while the banner folds, so the test waits until it reaches the exact
  // starting position.
  EXPECT_TRUE(waitFor([&] { return boundsIn(content).origin.y == topWithoutBanner; }));
}

TEST(EditorPaneView, theBannerAsksNoMoreWidthThanANarrowPaneHas) {
  kf::Property<bool> externallyModified;
  EditorPaneModel model({.windowLevel = std::make_shared<X11WindowLevel>(),
                         .readPinnedOnTop = [] { return false; },
                         .writePinnedOnTop = [](bool) {}});
  WindowFixture f;
  EditorPaneView pane(model, gtk_label_new("Shopping"),
                      {.isShown = [&] { return externallyModified.get(); },
                       .changed = &externallyModified.changed()},
                      {.initiallyVisible = false}, f.coordinator);
  // The banner row counts in the pane's minimum width whether it shows or not; a sentence that
  // cannot give way made the pane wider than its column, and the page was drawn cut at the left.
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    externallyModified.set(shown);
    int minimum = 0;
    // The -1 asks for the width without fixing a height. Only the minimum is read, since a
    // container cannot give the pane less than that.
    gtk_widget_measure(pane.widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr,
                       nullptr);
    // The same limit holds with the banner hidden and shown, so a banner text that cannot wrap or
    // shorten fails in either pass.
    EXPECT_LE(minimum, 240);
  }
}

}  // namespace
}  // namespace kestrow::editor::ui

// GoogleTest takes its own flags out of the arguments first. GTK is initialised before the tests
// run because they create widgets straight away, and the running thread is marked as the main one
// before any test turns the main loop.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
