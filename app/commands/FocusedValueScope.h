#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <typeindex>
#include <utility>

#include <sigc++/signal.h>

namespace kestrow::commands {

// The values one view publishes to the menu bar, under the keys of FocusedValueKeys.h. A key
// is a type whose `Value` names what it carries. Readers see a view's values while the keyboard
// focus lies in that view or inside it (FocusedValues); when several views on the focus path
// publish a key, the one nearest to the focused view wins. `changed` fires on every publish and
// withdrawal, and when the publisher says a computed value moved (`invalidate`). Main thread.
class FocusedValueScope {
 public:
  FocusedValueScope() = default;
  FocusedValueScope(const FocusedValueScope&) = delete;
  FocusedValueScope& operator=(const FocusedValueScope&) = delete;

  template <class Key>
  using Reader = std::function<std::optional<typename Key::Value>()>;

  template <class Key>
  void publish(typename Key::Value value) {
    publishComputed<Key>(
        [value = std::move(value)]() -> std::optional<typename Key::Value> { return value; });
  }
  // A value read afresh at each reading; while `read` yields none the key counts as not
  // published by this view. Call `invalidate` when what it yields changes.
  template <class Key>
  void publishComputed(Reader<Key> read) {
    values_[std::type_index(typeid(Key))] = std::move(read);
    changed_.emit();
  }
  template <class Key>
  void withdraw() {
    if (values_.erase(std::type_index(typeid(Key))) > 0) changed_.emit();
  }
  // The view's value under `Key`, or none.
  template <class Key>
  [[nodiscard]] std::optional<typename Key::Value> read() const {
    const auto found = values_.find(std::type_index(typeid(Key)));
    if (found == values_.end()) return std::nullopt;
    // A copy: the reader may publish or withdraw while it runs.
    const Reader<Key> reader = std::any_cast<const Reader<Key>&>(found->second);
    return reader();
  }

  // Withdraws every value (the publisher is going).
  void withdrawAll() {
    if (values_.empty()) return;
    values_.clear();
    changed_.emit();
  }

  void invalidate() { changed_.emit(); }
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  std::map<std::type_index, std::any> values_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::commands
