#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"

namespace kestrow::capture::hotkeys::testing {

// A display server of its own: grabs succeed unless their combination is refused; a press is
// delivered as the real backends deliver it.
struct FakeHotKeyState {
  struct Grabbed {
    uint32_t id;
    uint32_t keyCode;
    uint32_t modifiers;
  };
  std::set<std::pair<uint32_t, uint32_t>> refused;
  // Whether the display server lets the process grab at all.
  bool canGrab = true;
  std::optional<HotKeyBackend::Grab> nextAnswer;
  std::vector<std::pair<uint64_t, Grabbed>> grabbed;
  std::vector<uint64_t> ungrabbed;
  std::function<void(uint32_t)> handler;
  // Where a later refusal of the desktop goes (the manager's).
  std::function<void(uint32_t)> refusal;
  int handlerInstalls = 0;
  uint64_t nextRef = 100;

  [[nodiscard]] std::optional<Grabbed> held(uint32_t keyCode, uint32_t modifiers) const {
    for (const auto& [ref, grab] : grabbed) {
      if (grab.keyCode == keyCode && grab.modifiers == modifiers) return grab;
    }
    return std::nullopt;
  }
  // Presses the combination: its id goes to the manager when something holds it.
  void press(uint32_t keyCode, uint32_t modifiers) const {
    if (const auto grab = held(keyCode, modifiers); grab && handler) handler(grab->id);
  }
};

class FakeHotKeyBackend final : public HotKeyBackend {
 public:
  explicit FakeHotKeyBackend(std::shared_ptr<FakeHotKeyState> state) : state_(std::move(state)) {}

  Grab grab(uint32_t id, shortcuts::AppAction, uint32_t keyCode, uint32_t modifiers) override {
    if (state_->nextAnswer) {
      const Grab answer = *std::exchange(state_->nextAnswer, std::nullopt);
      if (answer.ref) state_->grabbed.push_back({*answer.ref, {id, keyCode, modifiers}});
      return answer;
    }
    if (state_->refused.contains({keyCode, modifiers})) return {.status = 10};
    const uint64_t ref = state_->nextRef++;
    state_->grabbed.push_back({ref, {id, keyCode, modifiers}});
    return {.status = 0, .ref = ref};
  }
  void ungrab(uint64_t ref) override {
    state_->ungrabbed.push_back(ref);
    std::erase_if(state_->grabbed, [ref](const auto& entry) { return entry.first == ref; });
  }
  void setEventHandler(std::function<void(uint32_t)> handler) override {
    ++state_->handlerInstalls;
    state_->handler = std::move(handler);
  }
  void setRefusalHandler(std::function<void(uint32_t)> handler) override {
    state_->refusal = std::move(handler);
  }
  bool canGrab() override { return state_->canGrab; }

 private:
  std::shared_ptr<FakeHotKeyState> state_;
};

}  // namespace kestrow::capture::hotkeys::testing
