/*
 * Turns a command into a pair: an enabled flag worked out once, at build time, and a closure that
 * does the work later. `focusedCommand` picks a helper by command, and nearly all helpers follow
 * one pattern: look up a value for the flag, capture a copy of the focused values, and look the
 * value up again when run. The zoom commands differ, as they work on the settings alone and need
 * no focused window. Because the flag can go stale between builds, code that reads a match count
 * or the pins also records the matching signal in `observed`.
 */
#include "app/commands/menu/FocusedCommands.h"

#include "app/commands/menu/ZoomPaletteActions.h"
#include "app/editor/Note.h"
#include "app/editor/pane/FindBarViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/vault/PinState.h"
#include "platform/base/Defaults.h"

namespace kestrow::commands {

using shortcuts::AppAction;

namespace {

using ActionReader = std::optional<FocusedAction> (FocusedValues::*)() const;
using FlagReader = std::optional<FocusedFlag> (FocusedValues::*)() const;

// `reader` is a pointer to one of the getters of `FocusedValues`, so one helper serves every plain
// action. The closure holds its own copy of `values`, since the caller's reference may be gone by
// the time the item is chosen.
FocusedCommand actionCommand(const FocusedValues& values, ActionReader reader) {
  return {.isEnabled = (values.*reader)().has_value(), .run = [values, reader] {
            if (const auto action = (values.*reader)()) (*action)();
          }};
}

// A window that publishes no settings flag counts as not showing its settings.
bool settingsShown(const FocusedValues& values) {
  const auto settings = values.showSettings();
  return settings && settings->get();
}

// Toggles the flag; `offWhileSettings`: no note switcher or palette over the settings.
FocusedCommand flagCommand(const FocusedValues& values, FlagReader reader,
                           bool offWhileSettings = false) {
  // Both conditions are fixed here for the item's state. The closure tests only that the flag is
  // still published, so a caller has to respect `isEnabled` to keep a palette from opening over
  // the settings.
  const bool published = (values.*reader)().has_value();
  return {.isEnabled = published && !(offWhileSettings && settingsShown(values)),
          .run = [values, reader] {
            if (const auto flag = (values.*reader)()) flag->set(!flag->get());
          }};
}

// Steps one size of the zoom pair. The step starts from the size drawn, so a size stored beyond
// what is drawn moves the drawing at the first step: the rendered pane draws its size within
// its bounds (the default for what is no number), the editor any size it holds.
enum class ZoomedSize { rendered, editor };
// The closure keeps a reference to `settings`, which must therefore outlive the command. The size
// is read when the command runs, so repeated runs of one command go on stepping: 14, 15, 16.
FocusedCommand zoomCommand(kf::Defaults& settings, ZoomedSize size, double (*step)(double)) {
  return {.isEnabled = true, .run = [&settings, size, step] {
            ZoomPaletteActions zoom(settings);
            if (size == ZoomedSize::rendered) {
              zoom.setRenderedFontSize(
                  step(rendered::RenderSettings::fontSizeFromStored(zoom.renderedFontSize())));
            } else {
              // No bounding before the step: a stored 40 zooms in to 32, and zooms out to 39.
              zoom.setEditorFontSize(step(zoom.editorFontSize()));
            }
          }};
}

// The note browser's search is asked first, so it wins when both are published. It is toggled,
// while the find bar is only ever set visible: a second "Find…" leaves an open bar open.
FocusedCommand findCommand(const FocusedValues& values) {
  return {.isEnabled = values.findBarVM().has_value() || values.browserFindToggle().has_value(),
          .run = [values] {
            if (const auto toggle = values.browserFindToggle()) {
              (*toggle)();
            } else if (const auto findBar = values.findBarVM(); findBar && *findBar) {
              (*findBar)->isVisible.set(true);
            }
          }};
}

// Serves both directions. The match count decides the enabled state only; the run tests that the
// find bar and its callback are there, as either may be unset by then.
FocusedCommand findStepCommand(const FocusedValues& values, bool forward,
                               BuildObservations* observed) {
  const auto findBar = values.findBarVM();
  bool enabled = false;
  if (findBar && *findBar) {
    // Recorded whatever the count is now. With 0 matches the item is off, and this signal is what
    // asks for the build that turns it on once a match appears.
    if (observed) observed->observe((*findBar)->matchCount.changed());
    enabled = (*findBar)->matchCount.get() >= 1;
  }
  return {.isEnabled = enabled, .run = [values, forward] {
            const auto current = values.findBarVM();
            if (!current || !*current) return;
            const auto& step = forward ? (*current)->onFindNext : (*current)->onFindPrevious;
            if (step) step();
          }};
}

// The window publishes one function for all formatting commands, and the command itself is passed
// on to tell them apart. They are thus all enabled or disabled together.
FocusedCommand formatCommand(const FocusedValues& values, AppAction action) {
  return {.isEnabled = values.formatEditorCommand().has_value(), .run = [values, action] {
            if (const auto format = values.formatEditorCommand()) (*format)(action);
          }};
}

// `position` counts from zero. The command is enabled wherever pinned notes can be selected,
// without regard to how many there are.
FocusedCommand pinnedNoteCommand(const FocusedValues& values, int64_t position) {
  return {.isEnabled = values.selectPinnedNote().has_value(), .run = [values, position] {
            if (const auto select = values.selectPinnedNote()) (*select)(position);
          }};
}

}  // namespace

// Only the upper bound is applied: 31.5 gives 32, and 32 stays 32.
double zoomedInFontSize(double size) {
  const double next = size + 1;
  return next > maximumZoomFontSize ? maximumZoomFontSize : next;
}

// Only the lower bound is applied: 8.5 gives 8, and 8 stays 8.
double zoomedOutFontSize(double size) {
  const double next = size - 1;
  return next <= minimumZoomFontSize ? minimumZoomFontSize : next;
}

std::optional<FocusedCommand> focusedCommand(AppAction action, const FocusedValues& values,
                                             kf::Defaults& settings, BuildObservations* observed) {
  // Formatting commands are taken out before the switch, which has no case for them and would
  // answer with none.
  if (shortcuts::isFormatCommand(action)) return formatCommand(values, action);
  // Relies on the nine jump commands being declared one after another in `AppAction`. The
  // difference from the first is the position: `jumpToPinnedNote1` gives 0, `jumpToPinnedNote9`
  // gives 8.
  if (action >= AppAction::jumpToPinnedNote1 && action <= AppAction::jumpToPinnedNote9) {
    return pinnedNoteCommand(
        values, static_cast<int64_t>(action) - static_cast<int64_t>(AppAction::jumpToPinnedNote1));
  }
  const auto act = [&values](ActionReader reader) { return actionCommand(values, reader); };
  switch (action) {
    // Not held back while the settings show, since the same command has to close them again.
    case AppAction::showSettings:
      return flagCommand(values, &FocusedValues::showSettings);
    case AppAction::showCommandPalette:
      return flagCommand(values, &FocusedValues::showCommandPalette, true);
    case AppAction::showNoteSwitcher:
      return flagCommand(values, &FocusedValues::showNoteSwitcher, true);
    case AppAction::browseNotes:
      return flagCommand(values, &FocusedValues::browseNotes);
    case AppAction::newNote:
      return act(&FocusedValues::createNote);
    case AppAction::openTodaysNote:
      return act(&FocusedValues::openTodaysNote);
    case AppAction::importNote:
      return act(&FocusedValues::importNote);
    case AppAction::pinNote:
      return act(&FocusedValues::pinNote);
    case AppAction::renameNote:
      return act(&FocusedValues::renameNote);
    case AppAction::duplicateNote:
      return act(&FocusedValues::duplicateNote);
    case AppAction::deleteNote:
      return act(&FocusedValues::deleteNote);
    case AppAction::squashNote:
      return act(&FocusedValues::squashNote);
    case AppAction::openReferenceWindow:
      return act(&FocusedValues::openReferenceWindow);
    case AppAction::exportNote:
      return act(&FocusedValues::exportNote);
    case AppAction::toggleRenderedPane:
      return act(&FocusedValues::toggleRenderedPane);
    case AppAction::toggleTextPane:
      return act(&FocusedValues::toggleTextPane);
    case AppAction::collapseAllSections:
      return act(&FocusedValues::collapseAllSections);
    case AppAction::expandAllSections:
      return act(&FocusedValues::expandAllSections);
    case AppAction::restartTimers:
      return act(&FocusedValues::restartTimers);
    case AppAction::pinWindowOnTop:
      return act(&FocusedValues::pinWindowOnTop);
    case AppAction::printNote:
      return act(&FocusedValues::printNote);
    case AppAction::savePDF:
      return act(&FocusedValues::savePDF);
    case AppAction::showCheatSheet:
      return act(&FocusedValues::showCheatSheet);
    case AppAction::restoreTutorialNote:
      return act(&FocusedValues::restoreTutorialNote);
    case AppAction::toggleAppearanceControls:
      return act(&FocusedValues::toggleAppearanceControls);
    case AppAction::copySource:
      return act(&FocusedValues::copySource);
    case AppAction::copyRendered:
      return act(&FocusedValues::copyRendered);
    case AppAction::pasteAsTable:
      return act(&FocusedValues::pasteAsTable);
    case AppAction::pasteAndMatchStyle:
      return act(&FocusedValues::pasteAndMatchStyle);
    case AppAction::browseMedia:
      return act(&FocusedValues::browseMedia);
    case AppAction::previousNote:
      return act(&FocusedValues::selectPreviousNote);
    case AppAction::nextNote:
      return act(&FocusedValues::selectNextNote);
    case AppAction::findInText:
      return findCommand(values);
    case AppAction::findNext:
      return findStepCommand(values, true, observed);
    case AppAction::findPrevious:
      return findStepCommand(values, false, observed);
    case AppAction::zoomIn:
      return zoomCommand(settings, ZoomedSize::rendered, zoomedInFontSize);
    case AppAction::zoomOut:
      return zoomCommand(settings, ZoomedSize::rendered, zoomedOutFontSize);
    case AppAction::zoomInEditor:
      return zoomCommand(settings, ZoomedSize::editor, zoomedInFontSize);
    case AppAction::zoomOutEditor:
      return zoomCommand(settings, ZoomedSize::editor, zoomedOutFontSize);
    // None differs from a disabled command: it tells the caller that the focused values have no
    // part in this one. A new `AppAction` also ends up here until it is given a case.
    default:
      return std::nullopt;
  }
}

// The note is looked up by its vault path among the list's pin entries. The signal is recorded
// before they are read and even when the note is not pinned, so that pinning it later asks for a
// new build.
bool isSelectedNotePinned(const FocusedValues& values, BuildObservations* observed) {
  const auto note = values.selectedNote();
  if (!note) return false;
  const auto list = values.noteListVM();
  if (!list || !*list) return false;
  if (observed) observed->observe((*list)->pinChangeNonce.changed());
  return vault::PinState::isPinned(note->vaultPath, (*list)->pinStoreState().entries);
}

}  // namespace kestrow::commands
