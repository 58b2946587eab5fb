/*
 * Builds the widgets for math items, timer items and math blocks from a shared view environment.
 * The math functions pass their arguments straight to the view, while the timer function first
 * derives the node to show and gathers the model's inputs from the environment. The views come
 * from make_managed, so a container has to take them over.
 */
#include "app/rendered/mathtimers/ui/Factories.h"

#include "app/rendered/mathtimers/FindDisplay.h"
#include "app/rendered/mathtimers/ui/MathViews.h"
#include "app/rendered/mathtimers/ui/TimerViews.h"
#include "app/rendered/settings/RenderSettings.h"

namespace kestrow::rendered::ui {

Gtk::Widget* makeMathItemView(const document::ItemNode& node,
                              std::shared_ptr<const ItemViewEnvironment> environment,
                              const RenderSettings& settings,
                              const markup::PrefixMapping& prefixMapping) {
  return Gtk::make_managed<MathItemView>(node, std::move(environment), settings, prefixMapping);
}

Gtk::Widget* makeTimerItemView(document::ItemPtr node, bool loops,
                               std::shared_ptr<const ItemViewEnvironment> environment,
                               const RenderSettings& settings,
                               const markup::PrefixMapping& prefixMapping) {
  // The view reads the timer the item shows: the note's find lines replace in its text.
  document::ItemPtr shown = timerDisplayNode(
      std::move(node), {.directives = environment->text.findDirectives,
                        .prefixMapping = prefixMapping,
                        .inlineFormattingDisabled = settings.inlineFormattingDisabled.get()});
  // The clock and pasteboard are left null, which makes the model use the system clock and the
  // general pasteboard.
  TimerItemModel::Inputs inputs{.node = std::move(shown),
                                .loops = loops,
                                .vaultPath = environment->row.currentNoteVaultPath,
                                .session = environment->noteSessionState,
                                .tick = environment->tick,
                                .isCompactMediaPreview = environment->text.isCompactMediaPreview,
                                .prefixMapping = &prefixMapping};
  // The environment is moved only now, after its fields have been read above; moved any earlier,
  // the pointer would be null when they are read.
  return Gtk::make_managed<TimerItemView>(std::move(inputs), std::move(environment), settings);
}

Gtk::Widget* makeMathBlockView(const std::vector<document::ItemPtr>& nodes,
                               const std::optional<kf::Text>& name,
                               const std::optional<kf::Text>& function,
                               std::shared_ptr<const ItemViewEnvironment> environment,
                               const RenderSettings& settings) {
  return Gtk::make_managed<MathBlockView>(nodes, name, function, std::move(environment), settings);
}

}  // namespace kestrow::rendered::ui
