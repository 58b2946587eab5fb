#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include <sigc++/signal.h>

namespace kestrow::document {

// The change signals of a node's observable fields, one per field, made together when the first
// observer asks for one. Most nodes of a long note are never observed, and a signal object per
// field would take more room than the node's values; until then emitting costs one test.
template <std::size_t Count>
class FieldSignals {
 public:
  FieldSignals() = default;
  FieldSignals(const FieldSignals&) = delete;
  FieldSignals& operator=(const FieldSignals&) = delete;

  [[nodiscard]] sigc::signal<void()>& at(std::size_t field) {
    if (!signals_) signals_ = std::make_unique<std::array<sigc::signal<void()>, Count>>();
    return (*signals_)[field];
  }
  // Whether a slot is connected to the signal of `field`.
  [[nodiscard]] bool holds(std::size_t field) const {
    return signals_ && !(*signals_)[field].empty();
  }
  void emit(std::size_t field) const {
    if (signals_) (*signals_)[field].emit();
  }

 private:
  std::unique_ptr<std::array<sigc::signal<void()>, Count>> signals_;
};

}  // namespace kestrow::document
