#include "app/editor/bridge/AfterFirstPaint.h"

#include <string>
#include <utility>

#include "app/editor/bridge/DocumentPainted.h"

namespace kestrow::editor {

AfterFirstPaint::AfterFirstPaint(double afterPaintSeconds, double atLatestSeconds,
                                 std::function<void()> job)
    : job_(std::move(job)),
      afterPaint_(kf::mainLoopDuration(afterPaintSeconds)),
      latest_(kf::mainLoopNow() + kf::mainLoopDuration(atLatestSeconds)),
      timer_(latest_, [this] { run(); }),
      paintObserver_(kf::NotificationCenter::shared().addObserver(
          std::string(documentPaintedNotification),
          [this](const kf::Notification&) { painted(); })) {}

void AfterFirstPaint::painted() {
  // Only the first paint counts; the observer may be dropped in its own delivery.
  paintObserver_.reset();
  const int64_t deadline = kf::mainLoopNow() + afterPaint_;
  if (deadline < latest_) timer_ = kf::MainTimer(deadline, [this] { run(); });
}

void AfterFirstPaint::run() {
  paintObserver_.reset();
  // The job may destroy this object: nothing of it is touched once the job starts.
  const std::function<void()> job = std::exchange(job_, nullptr);
  if (job) job();
}

}  // namespace kestrow::editor
