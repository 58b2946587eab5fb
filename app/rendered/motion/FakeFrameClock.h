#pragma once

#include <functional>
#include <utility>

#include "app/rendered/motion/ScrollPorts.h"

namespace kestrow::rendered {

// A frame clock for tests: frames come only when the test delivers them.
class FakeFrameClock final : public FrameClock {
 public:
  [[nodiscard]] bool isRunning() const override { return running_; }
  void start(std::function<void(double dt)> onTick) override {
    if (running_) return;
    running_ = true;
    onTick_ = std::move(onTick);
    ++starts_;
  }
  void stop() override {
    running_ = false;
    onTick_ = nullptr;
  }

  // Delivers one frame of `dt` seconds; false when the clock is not running.
  bool frame(double dt = 1.0 / 60) {
    if (!running_) return false;
    // The tick may stop the clock, which drops the stored callback: call a copy.
    auto tick = onTick_;
    tick(dt);
    return true;
  }
  // Delivers frames until the clock stops or `limit` frames have passed; returns the count.
  int runUntilStopped(double dt = 1.0 / 60, int limit = 100000) {
    int frames = 0;
    while (frames < limit && frame(dt)) ++frames;
    return frames;
  }
  [[nodiscard]] int starts() const { return starts_; }

 private:
  bool running_ = false;
  int starts_ = 0;
  std::function<void(double)> onTick_;
};

// A scroll viewport for tests: clamps like a real scroller and counts the scrolls.
class FakeScrollViewport final : public ScrollViewport {
 public:
  FakeScrollViewport(double documentHeight, double viewportHeight, double offset = 0)
      : document_(documentHeight), viewport_(viewportHeight), offset_(offset) {}

  [[nodiscard]] double documentHeight() const override { return document_; }
  [[nodiscard]] double viewportHeight() const override { return viewport_; }
  [[nodiscard]] double offset() const override { return offset_; }
  void scrollTo(double y) override {
    offset_ = std::clamp(y, 0.0, maximumOffset(*this));
    ++scrolls_;
  }

  // The user (or layout) moved the view.
  void setOffset(double y) { offset_ = y; }
  void setDocumentHeight(double height) { document_ = height; }
  [[nodiscard]] int scrolls() const { return scrolls_; }

 private:
  double document_;
  double viewport_;
  double offset_;
  int scrolls_ = 0;
};

}  // namespace kestrow::rendered
