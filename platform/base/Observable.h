#pragma once

#include <functional>
#include <utility>

#include <sigc++/signal.h>

// How models tell their observers that a value changed. Models and their observers live on the
// main thread; nothing here takes a lock.
namespace kf {

// One observable field of a model: a value and the signal that tells of its changes. `set`
// emits only on a real change, so rewriting a whole model with mostly unchanged values wakes
// only the observers of what changed. `Equal` decides what counts as a change (value equality
// by default; a list of node objects compares by identity through its element type's ==).
template <class T, class Equal = std::equal_to<T>>
class Property {
 public:
  Property() = default;
  explicit Property(T value) : value_(std::move(value)) {}
  // A property belongs to one model object; observers connect to that object's signal.
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  [[nodiscard]] const T& get() const { return value_; }

  // Stores `value` in every case (an equal value may still differ in ways `Equal` ignores) and
  // emits `changed` once when it differs from the stored one. Returns whether it differed.
  bool set(T value) {
    const bool differs = !Equal{}(value_, value);
    value_ = std::move(value);
    if (differs) changed_.emit();
    return differs;
  }

  // Hands the stored value to `edit` for an in-place change and emits `changed` afterwards
  // without comparing: the caller asked for a change.
  template <class Edit>
  void modify(Edit&& edit) {
    std::invoke(std::forward<Edit>(edit), value_);
    changed_.emit();
  }

  // Emitted after the new value is stored, so a slot reads the new value through `get`.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  T value_{};
  sigc::signal<void()> changed_;
};

}  // namespace kf
