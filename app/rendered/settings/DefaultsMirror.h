#pragma once

#include <functional>
#include <memory>

#include <sigc++/connection.h>

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

// Follows a settings store for a model that mirrors some of its keys: every change of the store
// asks for one reload on a later main-loop turn, never inside the call that wrote the store.
// Changes that arrive while a reload is waiting share it (the reload reads every key afresh).
// A reload still waiting when the mirror is destroyed does nothing. Main thread only; borrows
// the store, which must outlive the mirror.
class DefaultsMirror {
 public:
  DefaultsMirror(kf::Defaults& store, std::function<void()> reload);
  ~DefaultsMirror();
  DefaultsMirror(const DefaultsMirror&) = delete;
  DefaultsMirror& operator=(const DefaultsMirror&) = delete;

  [[nodiscard]] kf::Defaults& store() const { return store_; }

 private:
  struct Pending {
    std::function<void()> reload;
    bool isScheduled = false;
  };

  void schedule();

  kf::Defaults& store_;
  std::shared_ptr<Pending> pending_;
  sigc::connection connection_;
};

}  // namespace kestrow::rendered
