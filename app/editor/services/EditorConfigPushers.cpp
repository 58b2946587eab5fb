/*
 * Gathers the editor's settings, texts and key bindings from the settings and shortcut stores. The
 * longer `currentEditorConfig` starts from the shorter one's result and replaces two capture bar
 * texts in it. `editorShortcutBindings` looks up whichever list of actions it is handed, and
 * `mainEditorShortcutBindings` hands it the full editing list. The two action lists are fixed for
 * the life of the program, while settings and bindings are read again on each call.
 */
#include "app/editor/services/EditorConfigPushers.h"

#include <array>
#include <string>
#include <utility>

#include "app/editor/bridge/EditorSettingsRecords.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {
namespace {

using shortcuts::AppAction;

constexpr std::array<AppAction, 11> formatting = {
    AppAction::toggleBold,       AppAction::toggleItalic,   AppAction::toggleInlineCode,
    AppAction::toggleNoteLink,   AppAction::toggleHeading,  AppAction::toggleTask,
    AppAction::toggleCompletion, AppAction::toggleBullet,   AppAction::toggleNumbered,
    AppAction::toggleQuotation,  AppAction::toggleHighlight};

// Steps through the enum by number, so the enumerators from the first to the last must stay
// contiguous; an action declared between these two joins the list by itself.
std::vector<AppAction> makeEditorBindingActions() {
  std::vector<AppAction> actions;
  for (auto value = static_cast<int>(AppAction::insertLineBelow);
       value <= static_cast<int>(AppAction::scrollRenderedDown); ++value) {
    actions.push_back(static_cast<AppAction>(value));
  }
  return actions;
}

}  // namespace

EditorConfig currentEditorConfig(const kf::Defaults& settings, bool captureBarMode,
                                 const DisabledPrefixesProvider& disabledPrefixes) {
  std::vector<std::string> locked;
  // An empty provider may not be called: no type is locked then.
  if (disabledPrefixes) {
    for (markup::ItemType type : disabledPrefixes().members()) {
      locked.emplace_back(markup::rawValueUtf8(type));
    }
  }
  return editorConfig(settings, captureBarMode, std::move(locked));
}

EditorConfig currentEditorConfig(const kf::Defaults& settings, bool captureBarMode,
                                 const DisabledPrefixesProvider& disabledPrefixes,
                                 const DestinationTitleProvider& destinationTitle) {
  EditorConfig config = currentEditorConfig(settings, captureBarMode, disabledPrefixes);
  if (!captureBarMode || !destinationTitle) return config;
  const std::optional<kf::Text> title = destinationTitle();
  // `title` owns the characters the view reads, so it has to live until the call returns.
  EditorStrings named =
      captureBarStrings(title ? std::optional<kf::TextView>(*title) : std::nullopt);
  // Just these two texts are taken over; the rest of `named` is dropped and `config` keeps its
  // own.
  config.strings.captureBarPlaceholder = std::move(named.captureBarPlaceholder);
  config.strings.captureBarDestinationTitle = std::move(named.captureBarDestinationTitle);
  return config;
}

std::vector<EditorShortcutBinding> editorShortcutBindings(std::span<const AppAction> actions,
                                                          const shortcuts::ShortcutStore& store) {
  std::vector<EditorShortcutBinding> bindings;
  for (AppAction action : actions) {
    const std::optional<shortcuts::KeyCombo> combo = store.effectiveBinding(action);
    if (!combo) continue;
    if (std::optional<std::string> key = combo->editorKeySpec()) {
      bindings.push_back(
          {.commandId = std::string(shortcuts::rawValue(action)), .key = std::move(*key)});
    }
  }
  return bindings;
}

std::span<const AppAction> editorBindingActions() {
  // Built on the first call and never changed after, so the returned span stays valid.
  static const std::vector<AppAction> actions = makeEditorBindingActions();
  return actions;
}

std::span<const AppAction> formattingActions() { return formatting; }

std::vector<EditorShortcutBinding> mainEditorShortcutBindings(
    const shortcuts::ShortcutStore& store) {
  return editorShortcutBindings(editorBindingActions(), store);
}

}  // namespace kestrow::editor
