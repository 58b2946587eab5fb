/*
 * Shows the real palette view in a window and checks how the model, the widgets and the dismiss
 * stack follow one another. Opening or closing the model shows or hides the view and adds or
 * removes its stack entry at once, while commands run only after settle(). Input is simulated by
 * activating rows and by emitting signals on the event controllers found on the widgets. The last
 * test swaps in a host that counts size requests, to see when a closed card makes its host lay out
 * again.
 */
#include <memory>
#include <string>
#include <vector>

#include <gdkmm/frameclock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/commands/ui/ThinScroller.h"
#include "app/palette/CommandPaletteModel.h"
#include "app/palette/PaletteActionRegistry.h"
#include "app/palette/ui/CommandPaletteView.h"
#include "app/shell/DismissStack.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kestrow::palette::ui {
namespace {

using shortcuts::AppAction;

// Every descendant of `root` (itself included) for which `match` holds, in tree order.
std::vector<GtkWidget*> descendants(GtkWidget* root, bool (*match)(GtkWidget*)) {
  // `match` is a plain function pointer, so the lambdas passed in can't capture anything.
  std::vector<GtkWidget*> found;
  if (match(root)) found.push_back(root);
  for (GtkWidget* child = gtk_widget_get_first_child(root); child;
       child = gtk_widget_get_next_sibling(child)) {
    const auto below = descendants(child, match);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

template <class Controller>
Controller* controllerOf(GtkWidget* widget, GType type) {
  // The caller owns the returned list and has to release it, as it does below.
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  Controller* found = nullptr;
  for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
    // g_list_model_get_item hands out a reference of its own, dropped two lines down. The pointer
    // returned to the caller is therefore borrowed and good only while the widget keeps the
    // controller.
    auto* item = static_cast<GObject*>(g_list_model_get_item(controllers, index));
    if (G_TYPE_CHECK_INSTANCE_TYPE(item, type)) found = reinterpret_cast<Controller*>(item);
    g_object_unref(item);
  }
  g_object_unref(controllers);
  return found;
}

// Three enabled commands, the palette view as the window's only child, and a settled main loop
// before each test body starts.
class PaletteCardViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_shared<PaletteActionRegistry>();
    for (const AppAction action :
         {AppAction::newNote, AppAction::renameNote, AppAction::deleteNote}) {
      registry_->registerAction(action, {.handler = [this, action] { ran_.push_back(action); },
                                         .isEnabled = [] { return true; },
                                         .titleOverride = {}});
    }
    model_ = CommandPaletteModel::create();
    model_->setRegistry(registry_);
    model_->setShortcutProvider([](AppAction) { return std::nullopt; });
    // The focus coordinator is an empty weak pointer, so the view has to open and close without
    // one.
    view_ = std::make_unique<CommandPaletteView>(
        model_, std::weak_ptr<editor::EditorFocusCoordinator>(), &stack_);
    window_.set_default_size(1000, 800);
    window_.set_child(*view_);
    window_.present();
    kf::FakeMainLoopClock::settle();
  }
  // The view leaves the window before it is destroyed, and the last settle() runs queued work
  // while the model, registry and stack still exist.
  void TearDown() override {
    window_.unset_child();
    view_.reset();
    window_.destroy();
    kf::FakeMainLoopClock::settle();
  }
  [[nodiscard]] std::vector<GtkWidget*> rows() const {
    return descendants(GTK_WIDGET(view_->gobj()),
                       [](GtkWidget* widget) { return GTK_IS_LIST_BOX_ROW(widget) != 0; });
  }
  // The backdrop is the view's first child; the tests of presses and scrolling rely on that order.
  [[nodiscard]] GtkWidget* scrim() const {
    return gtk_widget_get_first_child(GTK_WIDGET(view_->gobj()));
  }

  // Declared before view_, which holds a raw pointer to it, so it is also destroyed later.
  shell::DismissStack stack_;
  std::shared_ptr<PaletteActionRegistry> registry_;
  std::shared_ptr<CommandPaletteModel> model_;
  std::unique_ptr<CommandPaletteView> view_;
  Gtk::Window window_;
  std::vector<AppAction> ran_;
};

TEST_F(PaletteCardViewTest, showsWhileOpenAndKeepsItsEntryOnTheDismissStack) {
  EXPECT_FALSE(view_->get_visible());
  model_->open();
  EXPECT_TRUE(view_->get_visible());
  EXPECT_EQ(rows().size(), 3U);
  ASSERT_EQ(stack_.entries().size(), 1U);
  EXPECT_EQ(stack_.entries().front().label, "CommandPalette");

  model_->setQuery(u"nothing like it");
  EXPECT_TRUE(rows().empty());
  // Visibility is part of the match, so a placeholder label that is in the tree but hidden doesn't
  // count.
  const auto labels = descendants(GTK_WIDGET(view_->gobj()), [](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget) &&
           std::string(gtk_label_get_text(GTK_LABEL(widget))) == "No Matching Commands";
  });
  EXPECT_EQ(labels.size(), 1U);

  // Dismissing through the stack has to reach the model and the view in the same call; there is no
  // settle() before the checks.
  EXPECT_TRUE(stack_.dismissTopmost());
  EXPECT_FALSE(model_->isOpen().get());
  EXPECT_FALSE(view_->get_visible());
  EXPECT_TRUE(stack_.isEmpty());
}

TEST_F(PaletteCardViewTest, aRowClickRunsThatCommandOnceAfterClosing) {
  model_->open();
  const auto shown = rows();
  ASSERT_EQ(shown.size(), 3U);
  // Row 1 is renameNote, as the rows stand in the order newNote, renameNote, deleteNote.
  gtk_widget_activate(shown[1]);
  EXPECT_FALSE(model_->isOpen().get());
  EXPECT_TRUE(stack_.isEmpty());
  kf::FakeMainLoopClock::settle();
  // Comparing the whole list also proves that the command ran once and no other ran.
  EXPECT_EQ(ran_, std::vector<AppAction>{AppAction::renameNote});
}

TEST_F(PaletteCardViewTest, theBackdropDismissesOnAPressAndSwallowsScrolling) {
  model_->open();
  auto* press = controllerOf<GtkGestureClick>(scrim(), GTK_TYPE_GESTURE_CLICK);
  ASSERT_NE(press, nullptr);
  // Emitted on the gesture itself, with press count and position, so no pointer device is needed.
  g_signal_emit_by_name(press, "pressed", 1, 10.0, 10.0);
  EXPECT_FALSE(model_->isOpen().get());
  // Gives a wrongly queued command its chance to run before the check.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(ran_.empty());

  auto* scroll = controllerOf<GtkEventControllerScroll>(scrim(), GTK_TYPE_EVENT_CONTROLLER_SCROLL);
  ASSERT_NE(scroll, nullptr);
  gboolean claimed = FALSE;
  // The handler's return value lands in `claimed`; TRUE stops the scroll from going on to the
  // widgets behind.
  g_signal_emit_by_name(scroll, "scroll", 0.0, 3.0, &claimed);
  EXPECT_TRUE(claimed);
}

TEST_F(PaletteCardViewTest, theListScrollsWithTheThinScrollerInTheThemesKnobColour) {
  model_->open();
  const auto scrolled = descendants(GTK_WIDGET(view_->gobj()), [](GtkWidget* widget) {
    return GTK_IS_SCROLLED_WINDOW(widget) != 0;
  });
  // Exactly one, so the list can't be mistaken for another scrolling area.
  ASSERT_EQ(scrolled.size(), 1U);
  auto* list = Glib::wrap(GTK_SCROLLED_WINDOW(scrolled.front()));
  const commands::ui::ThinScroller* scroller = commands::ui::ThinScroller::of(*list);
  ASSERT_NE(scroller, nullptr);
  // The expected colour is resolved from the current theme rather than written out, so the test
  // holds for whichever theme is active.
  EXPECT_EQ(scroller->knobColor(),
            themes::drawnColor(themes::ThemeManager::shared().currentTheme().scrollbarKnob,
                               themes::SystemColors::shared()));
  EXPECT_FALSE(list->get_overlay_scrolling()) << "the strip keeps its own column";
}

// A host of one child that counts how often the toolkit asks its size: a cached answer is not
// asked again until a resize is queued on it.
class CountingHost : public Gtk::Widget {
 public:
  // Its own type, for the toolkit to call the overrides.
  explicit CountingHost(Gtk::Widget& child)
      : Glib::ObjectBase("KestrowPaletteCountingHost"), child_(child) {
    child_.set_parent(*this);
  }
  // The child was parented by hand, so it has to be unparented by hand before the host goes away.
  ~CountingHost() override { child_.unparent(); }
  int measured = 0;
  // Asks for the height at a width of 1000 and returns the running count. If the toolkit answers
  // from its cache, measure_vfunc isn't called and the count stays the same, so a higher count
  // means that a resize was queued in between.
  int measureNow() {
    int minimum = 0;
    int natural = 0;
    int ignored = -1;
    measure(Gtk::Orientation::VERTICAL, 1000, minimum, natural, ignored, ignored);
    return measured;
  }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    // The override is const, but the count has to change.
    ++const_cast<CountingHost*>(this)->measured;
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
  }
  void size_allocate_vfunc(int width, int height, int baseline) override {
    // The child gets the host's whole area.
    child_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
  }

 private:
  // Borrowed: the child must outlive the host. The test declares the view first, so the host is
  // destroyed before it.
  Gtk::Widget& child_;
};

TEST(PaletteCardViewHostTest, aClosedCardHasItsHostLaidOutAgainInTheNextFrames) {
  auto registry = std::make_shared<PaletteActionRegistry>();
  auto model = CommandPaletteModel::create();
  model->setRegistry(registry);
  model->setShortcutProvider([](AppAction) { return std::nullopt; });
  shell::DismissStack stack;
  CommandPaletteView view(model, std::weak_ptr<editor::EditorFocusCoordinator>(), &stack);
  CountingHost host(view);
  Gtk::Window window;
  window.set_default_size(800, 600);
  window.set_child(host);
  window.present();
  kf::FakeMainLoopClock::settle();
  // A frame clock exists only once the host is realized in a window, hence present() and settle()
  // first.
  const auto clock = host.get_frame_clock();
  ASSERT_TRUE(clock);
  // One frame's layout and paint phases.
  const auto frame = [&clock] {
    // The phases are emitted by hand, so the test doesn't depend on real frame timing.
    g_signal_emit_by_name(clock->gobj(), "layout");
    g_signal_emit_by_name(clock->gobj(), "paint");
  };

  model->open();
  kf::FakeMainLoopClock::settle();
  const int open = host.measureNow();
  frame();
  EXPECT_EQ(host.measureNow(), open) << "an open card leaves its host's layout alone";

  ASSERT_TRUE(stack.dismissTopmost());
  // Measured right after the close, so a resize queued by hiding the card is used up here and the
  // next increase can come only from the frame.
  const int closed = host.measureNow();
  frame();
  const int afterFrame = host.measureNow();
  EXPECT_GT(afterFrame, closed) << "the frame after the close lays the host out again";
  frame();
  EXPECT_GT(host.measureNow(), afterFrame) << "and so does the next one";

  // The host lives on the stack and must be out of the window before the window is destroyed.
  window.unset_child();
  window.destroy();
  kf::FakeMainLoopClock::settle();
}

}  // namespace
}  // namespace kestrow::palette::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Needs a display: gtk_init ends the program if it can't open one.
  gtk_init();
  // The C++ wrappers of GTK's types (no Gtk::Application here to do it).
  Gtk::init_gtkmm_internals();
  // Marks the thread that goes on to run all tests, before any of them starts.
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
