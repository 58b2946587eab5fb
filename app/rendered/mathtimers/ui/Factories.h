/*
 * Declares the functions that create math and timer views, returning them as plain Gtk::Widget
 * pointers so that callers need not include the view classes. Nodes and settings are forward
 * declared for the same reason, and the environment is shared between the views that use it.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/widget.h>

#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "core/document/SharedItem.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered {
class RenderSettings;
}

namespace kestrow::rendered::ui {

// The views of math and timer items and of math blocks, managed (owned by their container).
// `settings` must outlive the view.
[[nodiscard]] Gtk::Widget* makeMathItemView(const document::ItemNode& node,
                                            std::shared_ptr<const ItemViewEnvironment> environment,
                                            const RenderSettings& settings,
                                            const markup::PrefixMapping& prefixMapping);
// The timer's inputs hold the address of `prefixMapping`, not a copy, so the mapping must stay
// alive as long as they are in use; do not pass a temporary.
[[nodiscard]] Gtk::Widget* makeTimerItemView(document::ItemPtr node, bool loops,
                                             std::shared_ptr<const ItemViewEnvironment> environment,
                                             const RenderSettings& settings,
                                             const markup::PrefixMapping& prefixMapping);
[[nodiscard]] Gtk::Widget* makeMathBlockView(const std::vector<document::ItemPtr>& nodes,
                                             const std::optional<kf::Text>& name,
                                             const std::optional<kf::Text>& function,
                                             std::shared_ptr<const ItemViewEnvironment> environment,
                                             const RenderSettings& settings);

}  // namespace kestrow::rendered::ui
