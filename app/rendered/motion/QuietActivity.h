#pragma once

#include <functional>
#include <memory>

#include "platform/base/Debouncer.h"

namespace kestrow::rendered {

// An activity the toolkit reports without a reliable end, closed by a quiet period: a live
// scroll whose kinetic motion goes on after the fingers lifted, or a live resize, which has no
// signal at all. `begin` starts it (once), `endAfterQuiet` lets it end after `quietPeriod`
// seconds, and `stillMoving` pushes that end back while the content still moves. `pulse` is a
// one-off sign of the activity (one size change): begin, then end after the quiet period.
// Main thread only.
class QuietActivity {
 public:
  explicit QuietActivity(double quietPeriod);
  ~QuietActivity();
  QuietActivity(const QuietActivity&) = delete;
  QuietActivity& operator=(const QuietActivity&) = delete;

  [[nodiscard]] bool isActive() const { return isActive_; }
  // Whether the end waits for quiet.
  [[nodiscard]] bool isEnding() const { return isEnding_; }

  // Starts the activity (calling `onStart`) unless it runs; a pending end is called off.
  void begin();
  // The activity may end: `onEnd` runs after a quiet period. Nothing when not active.
  void endAfterQuiet();
  // Movement while ending: the quiet period starts again.
  void stillMoving();
  void pulse();

  std::function<void()> onStart;
  std::function<void()> onEnd;

 private:
  struct Alive {};
  void scheduleEnd();

  bool isActive_ = false;
  bool isEnding_ = false;
  kf::Debouncer quiet_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace kestrow::rendered
