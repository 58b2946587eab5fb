#pragma once

namespace kf {

// The quadratic ease-in-out curve of the app's slides, fades and glides: slow at both ends,
// 0.5 at the middle. `t` is the fraction of the motion's time, clamped to 0...1 (not a number
// counts as 0).
[[nodiscard]] double easeInOut(double t);
// The quadratic ease-out curve of the copy flash: fast at first, slowing to the end; `t` as
// for `easeInOut`.
[[nodiscard]] double easeOut(double t);

}  // namespace kf
