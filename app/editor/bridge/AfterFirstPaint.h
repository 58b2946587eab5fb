#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::editor {

// Work that can wait for the first note on screen: `job` runs once, on the main thread,
// `afterPaintSeconds` after the first `documentPaintedNotification` posted while this lives, or
// `atLatestSeconds` after it was made when no note paints sooner, whichever comes first. It never
// runs inside the constructor or inside the notification's delivery (a delay of 0 runs it on a
// later turn of the main loop). Destroying it before the job ran drops the job unrun; the job may
// destroy it. Main thread only.
class AfterFirstPaint {
 public:
  AfterFirstPaint(double afterPaintSeconds, double atLatestSeconds, std::function<void()> job);
  AfterFirstPaint(const AfterFirstPaint&) = delete;
  AfterFirstPaint& operator=(const AfterFirstPaint&) = delete;

  // True until the job has started.
  [[nodiscard]] bool isPending() const { return static_cast<bool>(job_); }

 private:
  void painted();
  void run();

  std::function<void()> job_;
  int64_t afterPaint_;
  int64_t latest_;
  kf::MainTimer timer_;
  kf::ObserverToken paintObserver_;
};

}  // namespace kestrow::editor
