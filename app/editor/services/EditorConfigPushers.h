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

// A pusher of one piece of page state that follows the settings store: the host sends the
// first value in the initial configuration and starts the pusher, which from then on sends the
// provider's value on every change of the store, whichever key changed. Main thread.
template <class Value, void (EditorBridgeCommands::*send)(const Value&)>
class SettingsResendPusher {
 public:
  using Provider = std::function<Value()>;

  SettingsResendPusher(std::shared_ptr<EditorBridgeCommands> bridge, Provider provider,
                       kf::Defaults& settings)
      : bridge_(std::move(bridge)), provider_(std::move(provider)), settings_(settings) {}
  SettingsResendPusher(const SettingsResendPusher&) = delete;
  SettingsResendPusher& operator=(const SettingsResendPusher&) = delete;

  void start() {
    kf::assertMain();
    if (hasStarted_) return;
    hasStarted_ = true;
    observer_.observe(settings_, [this] { push(); });
  }
  // Sends the provider's value whole, without comparing it with the last one.
  void push() {
    kf::assertMain();
    ((*bridge_).*send)(provider_());
    ++pushCount_;
  }

  [[nodiscard]] int64_t pushCount() const { return pushCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  Provider provider_;
  kf::Defaults& settings_;
  SettingsObserver observer_;
  int64_t pushCount_ = 0;
  bool hasStarted_ = false;
};

using EditorConfigPusher =
    SettingsResendPusher<EditorConfig, &EditorBridgeCommands::setEditorConfig>;
using EditorKeyboardShortcutsPusher =
    SettingsResendPusher<std::vector<EditorShortcutBinding>,
                         &EditorBridgeCommands::setEditorShortcuts>;

// Sends the editor font and paper style only when one of them changed.
class EditorAppearancePusher {
 public:
  using Provider = std::function<EditorAppearance()>;

  EditorAppearancePusher(std::shared_ptr<EditorBridgeCommands> bridge, Provider provider,
                         kf::Defaults& settings);
  EditorAppearancePusher(const EditorAppearancePusher&) = delete;
  EditorAppearancePusher& operator=(const EditorAppearancePusher&) = delete;

  // Records the current appearance (what the initial configuration carried) and subscribes.
  void start();
  void pushIfChanged();
  void push(const EditorAppearance& appearance);

  [[nodiscard]] int64_t pushCount() const { return pushCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] const std::optional<EditorAppearance>& lastPushed() const { return lastPushed_; }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  Provider provider_;
  kf::Defaults& settings_;
  SettingsObserver observer_;
  int64_t pushCount_ = 0;
  bool hasStarted_ = false;
  std::optional<EditorAppearance> lastPushed_;
};

}  // namespace kestrow::editor
