#include "platform/base/Date.h"

#include <chrono>
#include <cstdint>

namespace kf {

Date Date::now() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return fromUnix(static_cast<double>(micros) / 1e6);
}

Date Date::fromTimespec(const timespec& time) {
  // Whole seconds first, so the large epoch shift loses nothing before the fraction is added.
  const auto whole = static_cast<double>(static_cast<int64_t>(time.tv_sec) - 978307200);
  return Date{.secondsSinceReference = whole + static_cast<double>(time.tv_nsec) / 1e9};
}

}  // namespace kf
