/*
 * Fills a prefix grid row with the texts of one item type and keeps its off state in a shared flag
 * that the base's test reads. A click only calls the supplied callback; the flag changes when the
 * owner calls `setDisabled`.
 */
#include "app/settings/markup/ui/EditorOnlyRow.h"

#include <utility>

#include "app/settings/markup/ItemTypeNames.h"
#include "app/settings/markup/MarkupRowTexts.h"

namespace kestrow::settings::ui {

namespace {

PrefixGridRowView::Parts editorOnlyParts(markup::ItemType type) {
  const kf::Text name = displayName(type);
  return {.target = type,
          .name = name,
          .message = editorOnlyRowMessage(),
          .helpOn = disableHelp(name),
          .helpOff = enableHelp(name)};
}

}  // namespace

// The flag is made here because the base needs its test before any member exists.
EditorOnlyRow::EditorOnlyRow(markup::ItemType type, bool isDisabled,
                             PrefixMappingBinding prefixMapping,
                             std::function<void()> onToggleDisabled, themes::Theme theme)
    : EditorOnlyRow(type, std::make_shared<bool>(isDisabled), std::move(prefixMapping),
                    std::move(onToggleDisabled), std::move(theme)) {}

// The base is initialised before the members, so the lambda copies the pointer before
// `isDisabled_` takes it by move.
EditorOnlyRow::EditorOnlyRow(markup::ItemType type, std::shared_ptr<bool> isDisabled,
                             PrefixMappingBinding prefixMapping,
                             std::function<void()> onToggleDisabled, themes::Theme theme)
    : PrefixGridRowView(
          editorOnlyParts(type), std::move(prefixMapping),
          [isDisabled](const markup::PrefixMapping&) { return *isDisabled; },
          std::move(onToggleDisabled), std::move(theme)),
      type_(type),
      isDisabled_(std::move(isDisabled)) {}

void EditorOnlyRow::setDisabled(bool isDisabled) {
  if (isDisabled == *isDisabled_) return;
  *isDisabled_ = isDisabled;
  // The flag is written first, so the test already gives the new value here.
  applyOff();
}

}  // namespace kestrow::settings::ui
