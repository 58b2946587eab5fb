#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/SettingsObserver.h"
#include "app/shortcuts/AppAction.h"
#include "core/markup/ItemType.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::shortcuts {
class ShortcutStore;
}

namespace kestrow::editor {

// The item types whose prefixes the user disabled ("disabledPrefixes").
using DisabledPrefixesProvider = std::function<markup::ItemTypeSet()>;
// The capture bar's destination note title, or none.
using DestinationTitleProvider = std::function<std::optional<kf::Text>()>;

// The editor's behaviour settings read from `settings` now (nothing is cached), the disabled
// prefixes as the sorted text forms of "lockedTypes", indent 2 and the default texts.
[[nodiscard]] EditorConfig currentEditorConfig(const kf::Defaults& settings, bool captureBarMode,
                                               const DisabledPrefixesProvider& disabledPrefixes);
// The same; in capture-bar mode the first two texts name the destination note (shortened past
// 40 characters), the defaults staying when there is no title or it is empty. The title is only
// asked for in capture-bar mode.
[[nodiscard]] EditorConfig currentEditorConfig(const kf::Defaults& settings, bool captureBarMode,
                                               const DisabledPrefixesProvider& disabledPrefixes,
                                               const DestinationTitleProvider& destinationTitle);

// The key bindings of `actions` in list order: the user's binding when the store has an entry
// for the action (possibly "no shortcut"), else the action's default; actions without a
// combination, or whose key has no name in the page's notation, are left out.
[[nodiscard]] std::vector<EditorShortcutBinding> editorShortcutBindings(
    std::span<const shortcuts::AppAction> actions, const shortcuts::ShortcutStore& store);
// The 38 editing actions from insertLineBelow to scrollRenderedDown, in declaration order.
[[nodiscard]] std::span<const shortcuts::AppAction> editorBindingActions();
// The eleven formatting toggles the capture bar binds.
[[nodiscard]] std::span<const shortcuts::AppAction> formattingActions();
[[nodiscard]] std::vector<EditorShortcutBinding> mainEditorShortcutBindings(
    const shortcuts::ShortcutStore& store);

// When a settings pusher sends the page its value again.
enum class PushRule : uint8_t {
  // On every change of the settings store, whichever key changed: the value is sent whole,
  // without comparing it with the last one.
  everyChange,
  // Only when the provider's value differs from the last one sent (at start, the value the
  // initial configuration carried).
  whenChanged,
};

// A pusher of one piece of page state that follows the settings store: the host sends the
// first value in the initial configuration and starts the pusher, which from then on sends the
// provider's value by `rule` through `send` (a member of EditorBridgeCommands, or a function
// taking the bridge first). Main thread.
template <class Value, auto send, PushRule rule = PushRule::everyChange>
class SettingsPusher {
 public:
  using Provider = std::function<Value()>;

  SettingsPusher(std::shared_ptr<EditorBridgeCommands> bridge, Provider provider,
                 kf::Defaults& settings)
      : bridge_(std::move(bridge)), provider_(std::move(provider)), settings_(settings) {}
  SettingsPusher(const SettingsPusher&) = delete;
  SettingsPusher& operator=(const SettingsPusher&) = delete;

  // Subscribes to the settings store once; sends nothing.
  void start() {
    kf::assertMain();
    if (hasStarted_) return;
    hasStarted_ = true;
    if constexpr (rule == PushRule::whenChanged) lastPushed_ = provider_();
    observer_.observe(settings_, [this] {
      if constexpr (rule == PushRule::whenChanged) {
        pushIfChanged();
      } else {
        push();
      }
    });
  }
  // Sends the provider's value now.
  void push() { push(provider_()); }
  void push(const Value& value) {
    kf::assertMain();
    std::invoke(send, *bridge_, value);
    if constexpr (rule == PushRule::whenChanged) lastPushed_ = value;
    ++pushCount_;
  }
  // Sends the provider's value when it differs from the last one sent.
  void pushIfChanged() requires(rule == PushRule::whenChanged) {
    kf::assertMain();
    Value fresh = provider_();
    if (lastPushed_ && *lastPushed_ == fresh) return;
    push(fresh);
  }

  [[nodiscard]] int64_t pushCount() const { return pushCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  // What was sent last (under `whenChanged` only; none before the start).
  [[nodiscard]] const std::optional<Value>& lastPushed() const
      requires(rule == PushRule::whenChanged) {
    return lastPushed_;
  }

 protected:
  [[nodiscard]] Value currentValue() const { return provider_(); }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  Provider provider_;
  kf::Defaults& settings_;
  SettingsObserver observer_;
  int64_t pushCount_ = 0;
  bool hasStarted_ = false;
  std::optional<Value> lastPushed_;
};

using EditorConfigPusher = SettingsPusher<EditorConfig, &EditorBridgeCommands::setEditorConfig>;
using EditorKeyboardShortcutsPusher =
    SettingsPusher<std::vector<EditorShortcutBinding>, &EditorBridgeCommands::setEditorShortcuts>;
// The editor font and paper style, sent only when one of them changed.
using EditorAppearancePusher =
    SettingsPusher<EditorAppearance, &EditorBridgeCommands::setEditorAppearance,
                   PushRule::whenChanged>;

}  // namespace kestrow::editor
