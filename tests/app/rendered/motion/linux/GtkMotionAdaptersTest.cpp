/*
 * Runs the GTK motion and window-gesture adapters against real widgets, which needs a display.
 * Mapping, layout and frames are waited for by turning the GLib main loop, while quiet periods are
 * stepped with a fake loop clock. Scroll input is made by emitting signals on the controller an
 * adapter adds, found by comparing the widget's capture-phase controllers before and after the
 * adapter is built. The fixture owns the window and its widgets, so adapters, being locals of a
 * test, are destroyed before the widgets they watch.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdkmm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "app/rendered/motion/HotkeyScrollAnimator.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/motion/linux/GtkScrollPorts.h"
#include "app/window/gestures/SwipeNavigator.h"
#include "app/window/gestures/TitleBarDoubleClickMonitor.h"
#include "app/window/gestures/linux/GtkWindowGestures.h"
#include "platform/base/MainLoop.h"

namespace kestrow::platform {
namespace {

// Turns the real main loop until `done` holds or `seconds` of wall time have passed; a short
// timer keeps the loop waking up so the deadline is checked.
bool pumpUntil(const std::function<bool()>& done, double seconds = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const guint wake = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
  // Asked once more to tell a met condition from a timeout, so a condition passed in has to go on
  // holding once it is true.
  return done();
}

// The capture-phase scroll controllers of `widget` (GTK's own widgets may have one too).
std::vector<Gtk::EventControllerScroll*> captureScrollControllers(Gtk::Widget& widget) {
  std::vector<Gtk::EventControllerScroll*> found;
  const auto controllers = widget.observe_controllers();
  for (guint i = 0; i < controllers->get_n_items(); ++i) {
    // The reference get_object() returns is dropped at the end of this statement. The pointers
    // collected here own nothing and hold only as long as the widget keeps its controllers.
    auto* controller = dynamic_cast<Gtk::EventControllerScroll*>(controllers->get_object(i).get());
    if (controller && controller->get_propagation_phase() == Gtk::PropagationPhase::CAPTURE) {
      found.push_back(controller);
    }
  }
  return found;
}

// The one capture-phase scroll controller in `after` that is not in `before`.
Gtk::EventControllerScroll* addedController(const std::vector<Gtk::EventControllerScroll*>& before,
                                            const std::vector<Gtk::EventControllerScroll*>& after) {
  Gtk::EventControllerScroll* added = nullptr;
  for (auto* controller : after) {
    if (std::find(before.begin(), before.end(), controller) != before.end()) continue;
    // Two new controllers leave no single answer, so the result is null just as when none was
    // added; callers assert on it before use.
    if (added) return nullptr;
    added = controller;
  }
  return added;
}

class GtkMotionAdapters : public ::testing::Test {
 protected:
  // Runs before the first fixture object is made, whose widget members need GTK to be ready.
  // gtk_init_check() reports a missing display instead of ending the process. As it is the C call,
  // the gtkmm wrappers have to be set up by a call of their own.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check()) << "needs a display";
    Gtk::init_gtkmm_internals();
  }

  // A shown window with a 400-point scrolled window over 3000 points of content.
  void showScrolledContent() {
    content_.set_size_request(300, 3000);
    scrolled_.set_child(content_);
    scrolled_.set_size_request(300, 400);
    window_.set_child(scrolled_);
    window_.present();
    // present() does not lay the window out at once. Offsets mean something only when the window
    // is mapped, the content's height has reached the adjustment and the page size is known.
    ASSERT_TRUE(pumpUntil([&] {
      const auto adjustment = scrolled_.get_vadjustment();
      return scrolled_.get_mapped() && adjustment->get_upper() >= 3000 &&
             adjustment->get_page_size() > 0;
    }));
  }

  Gtk::Window window_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::DrawingArea content_;
};

TEST_F(GtkMotionAdapters, theFrameClockDrivesAGlideToItsEndOverTheAdjustment) {
  showScrolledContent();
  const auto viewport = AdjustmentScrollViewport::ofScrolledWindow(scrolled_);
  const auto clock = std::make_shared<GtkFrameClock>(scrolled_);
  std::vector<double> intervals;
  rendered::HotkeyScrollAnimator animator;
  animator.bind({.viewport = viewport, .clock = clock});
  int settles = 0;
  animator.onSettle = [&] { ++settles; };
  // Hiding the widget ends the frames, and this hook passes that on to the animator. The second
  // settle counted at the end of the test depends on it.
  clock->onInterrupted = [&] { animator.stop(); };

  EXPECT_EQ(rendered::maximumOffset(*viewport),
            viewport->documentHeight() - viewport->viewportHeight());
  animator.glideTo(300);
  ASSERT_TRUE(clock->isRunning());
  ASSERT_TRUE(pumpUntil([&] { return !clock->isRunning(); }));
  // An exact comparison: the glide has to finish on its target, not within a fraction of it. 300
  // is well inside the range of 3000 points of content less the visible height.
  EXPECT_EQ(scrolled_.get_vadjustment()->get_value(), 300);
  EXPECT_EQ(settles, 1);

  // Frame intervals are positive and capped.
  clock->start([&](double dt) { intervals.push_back(dt); });
  ASSERT_TRUE(pumpUntil([&] { return intervals.size() >= 3; }));
  clock->stop();
  for (const double dt : intervals) {
    EXPECT_GT(dt, 0);
    EXPECT_LE(dt, rendered::FrameIntervalMeter::longestInterval);
  }

  // A one-shot wait for the next painted frame.
  int painted = 0;
  runAfterNextPaint(scrolled_, [&] { ++painted; });
  ASSERT_TRUE(pumpUntil([&] { return painted > 0; }));
  scrolled_.queue_draw();
  // A condition that is never true simply lets 0.1 s pass, time enough for the requested redraw to
  // run the callback again if it were still connected.
  pumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(painted, 1);

  // Hidden mid-glide: no more frames would come, so the glide is settled at once.
  animator.glideTo(2000);
  ASSERT_TRUE(clock->isRunning());
  // Hiding unmaps the widget within this call, so the checks below follow without turning the
  // loop.
  window_.set_visible(false);
  EXPECT_FALSE(clock->isRunning());
  EXPECT_EQ(settles, 2);
  // An unmapped widget gets no clock.
  animator.glideTo(0);
  EXPECT_FALSE(clock->isRunning());
}

TEST_F(GtkMotionAdapters, theViewportClampsLikeItsAdjustmentAndReduceMotionFollowsTheSetting) {
  AdjustmentScrollViewport viewport(Gtk::Adjustment::create(0, 0, 1000, 10, 100, 200));
  EXPECT_EQ(viewport.documentHeight(), 1000);
  EXPECT_EQ(viewport.viewportHeight(), 200);
  // The last offset is the upper bound less the page size, 1000 - 200 = 800, so 950 is pulled back
  // to it.
  viewport.scrollTo(950);
  EXPECT_EQ(viewport.offset(), 800);

  const auto settings = Gtk::Settings::get_default();
  // The setting has the opposite sense: animations off means reduced motion. The settings object
  // is shared beyond this test, which therefore ends with animations on.
  settings->property_gtk_enable_animations() = false;
  EXPECT_TRUE(gtkReducesMotion());
  settings->property_gtk_enable_animations() = true;
  EXPECT_FALSE(gtkReducesMotion());
}

TEST_F(GtkMotionAdapters, aTouchpadScrollEndsOnlyOnceTheScrollPositionIsQuiet) {
  kf::FakeMainLoopClock loop;
  showScrolledContent();
  rendered::LiveScrollEvents events;
  std::vector<std::string> log;
  events.willStartLiveScroll.connect([&] { log.push_back("start"); });
  events.didEndLiveScroll.connect([&] { log.push_back("end"); });
  const auto before = captureScrollControllers(scrolled_);
  {
    // The inner block bounds the detector's life, so that it can be destroyed while a scroll is
    // under way.
    GtkLiveScrollDetector detector(scrolled_, events);
    auto* controller = addedController(before, captureScrollControllers(scrolled_));
    ASSERT_NE(controller, nullptr);
    g_signal_emit_by_name(controller->gobj(), "scroll-begin");
    EXPECT_TRUE(detector.isLiveScrolling());
    g_signal_emit_by_name(controller->gobj(), "scroll-end");
    // Kinetic scrolling goes on after the fingers lifted.
    for (int i = 0; i < 4; ++i) {
      loop.advance(0.05);
      // Each value differs from the one before, 100 to 400, because an adjustment tells of no
      // change when it is set to the value it has. Every change puts the end off again, though the
      // scroll-end signal came before them.
      scrolled_.get_vadjustment()->set_value(100.0 * (i + 1));
    }
    EXPECT_TRUE(detector.isLiveScrolling());
    // Longer than the 0.05 s between the changes above, and now with no movement in it.
    loop.advance(0.13);
    EXPECT_FALSE(detector.isLiveScrolling());
    EXPECT_EQ(log, (std::vector<std::string>{"start", "end"}));

    g_signal_emit_by_name(controller->gobj(), "scroll-begin");
  }
  // Going away mid-scroll ends it and takes the controller along.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "end", "start", "end"}));
  EXPECT_EQ(captureScrollControllers(scrolled_).size(), before.size());
}

TEST_F(GtkMotionAdapters, sizeChangesOfAWindowMakeOneLiveResize) {
  kf::FakeMainLoopClock loop;
  showScrolledContent();
  GtkLiveResizeDetector detector;
  std::vector<std::string> log;
  // The id differs from run to run, so only whether it is nonzero is logged: a good one gives
  // "start 1".
  detector.events().willStartLiveResize.connect(
      [&](rendered::WindowID id) { log.push_back("start " + std::to_string(id != 0)); });
  detector.events().didEndLiveResize.connect([&](rendered::WindowID) { log.push_back("end"); });
  detector.attach(window_);
  EXPECT_EQ(windowIDOf(content_), windowIDOf(window_));

  // The surface's own layouts reach the detector; its size again is no resize.
  loop.advance(1);
  log.clear();
  const auto surface = window_.get_surface();
  ASSERT_TRUE(surface);
  detector.sizeChanged(window_, surface->get_width(), surface->get_height());
  detector.sizeChanged(window_, surface->get_width(), surface->get_height());
  EXPECT_TRUE(log.empty());
  // Five widths, 650 to 690, arrive 0.05 s apart. They are too close together for an end between
  // them, so the log gets one start and one end.
  for (int width = 650; width < 700; width += 10) {
    detector.sizeChanged(window_, width, 480);
    loop.advance(0.05);
  }
  EXPECT_TRUE(detector.isLiveResizing(window_));
  loop.advance(0.3);
  EXPECT_FALSE(detector.isLiveResizing(window_));
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end"}));

  detector.detach(window_);
  // 300 by 300 is a new size, which would start a resize if the window were still attached.
  detector.sizeChanged(window_, 300, 300);
  EXPECT_FALSE(detector.isLiveResizing(window_));
}

TEST_F(GtkMotionAdapters, theSwipeFeedPassesEveryScrollOnWithoutClaimingIt) {
  window::ScrollEventFeed feed;
  std::vector<window::ScrollSample> samples;
  feed.scrolled.connect([&](const window::ScrollSample& sample) { samples.push_back(sample); });
  const auto before = captureScrollControllers(window_);
  GtkSwipeScrollFeed adapter(window_, feed);
  auto* controller = addedController(before, captureScrollControllers(window_));
  ASSERT_NE(controller, nullptr);

  g_signal_emit_by_name(controller->gobj(), "scroll-begin");
  // Starts as TRUE, so the check below passes only if the emission wrote FALSE here.
  gboolean claimed = TRUE;
  // For a signal with a return value the last argument receives it. The deltas come out with their
  // signs turned: 12 becomes -12 and -3 becomes 3.
  g_signal_emit_by_name(controller->gobj(), "scroll", 12.0, -3.0, &claimed);
  g_signal_emit_by_name(controller->gobj(), "scroll-end");
  EXPECT_FALSE(claimed);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].phase, window::ScrollSample::began);
  EXPECT_EQ(samples[1].deltaX, -12);  // following the fingers
  EXPECT_EQ(samples[1].deltaY, 3);
  EXPECT_EQ(samples[2].phase, window::ScrollSample::ended);
}

TEST_F(GtkMotionAdapters, aWindowIsServedByTheDoubleClickMonitorWhileAttached) {
  const auto settings = Gtk::Settings::get_default();
  // The action is read from the desktop setting at each call. The second value, "toggle-maximize",
  // stays in force and is what the release further down answers with as zoom.
  settings->property_gtk_titlebar_double_click() = "minimize";
  EXPECT_EQ(gtkTitleBarDoubleClickAction(), window::DoubleClickAction::minimize);
  settings->property_gtk_titlebar_double_click() = "toggle-maximize";
  EXPECT_EQ(gtkTitleBarDoubleClickAction(), window::DoubleClickAction::zoom);

  window::TitleBarDoubleClickMonitor monitor(gtkTitleBarDoubleClickAction);
  // The monitor knows the window by the address of its GtkWindow, so the id is made from the same
  // address for the press to find it.
  const auto id =
      static_cast<window::TitleBarWindowID>(reinterpret_cast<uintptr_t>(window_.gobj()));
  const window::TitleBarPress press{
      .window = id, .x = 5, .y = 10, .contentWidth = 100, .clickCount = 2};
  {
    GtkTitleBarDoubleClick adapter(window_, monitor);
    // The press is only accepted here; the action comes with the release.
    EXPECT_TRUE(monitor.handlePress(press));
    EXPECT_EQ(monitor.handleRelease(id), window::DoubleClickAction::zoom);
    adapter.perform(window::DoubleClickAction::none);
  }
  // The same press is refused once the adapter is gone, since its destructor takes the window off
  // the monitor.
  EXPECT_FALSE(monitor.handlePress(press));
}

TEST_F(GtkMotionAdapters, anInactiveWindowTellsThatItResigned) {
  sigc::signal<void()> resigned;
  int count = 0;
  resigned.connect([&] { ++count; });
  GtkWindowActivity activity(window_, resigned);
  // The virtual server has no window manager to move the focus: announce the state as it is.
  ASSERT_FALSE(window_.is_active());
  // Sends the property's notification without a change of its value. The adapter finds the window
  // inactive and emits the signal once.
  g_object_notify(G_OBJECT(window_.gobj()), "is-active");
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace kestrow::platform
