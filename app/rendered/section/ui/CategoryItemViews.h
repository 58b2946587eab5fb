#pragma once

#include <memory>
#include <optional>

#include <gtkmm/widget.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/section/SectionServices.h"

namespace kestrow::rendered {
class RenderSettings;
}

namespace kestrow::rendered::ui {

struct SectionEnvironment;
struct ItemViewEnvironment;

// The view of an item, named after the chosen view (`get_name`) so the choice can be seen:
// the row views of tasks, bullets, numbered items, plain text, footnote definitions and rules,
// the callout card, the code block (with the environment's services), the math item and the
// timer item, the media item view (pictures, link cards, videos, placeholders) and the compact
// preview rows. Nothing for the empty view. `itemEnvironment`, when given, is what
// `itemViewEnvironment(environment)` makes now: the rows built together share one.
[[nodiscard]] Gtk::Widget* makeItemView(
    const ItemViewChoice& choice, const ItemNodePtr& node, const SectionEnvironment& environment,
    std::shared_ptr<const ItemViewEnvironment> itemEnvironment = nullptr);

// The card of a web link on a line of its own (`LinkPreviewCard`) and the card of a linked note
// (`NotePreviewCard`, `fragment` the linked heading), both one compact row when the context is a
// compact preview. `itemEnvironment` as for `makeItemView`.
[[nodiscard]] Gtk::Widget* makeLinkPreviewCard(
    const kf::Text& url, const SectionEnvironment& environment,
    std::shared_ptr<const ItemViewEnvironment> itemEnvironment = nullptr);
[[nodiscard]] Gtk::Widget* makeNotePreviewCard(
    kf::Text vaultPath, std::optional<kf::Text> fragment, const SectionEnvironment& environment,
    std::shared_ptr<const ItemViewEnvironment> itemEnvironment = nullptr);

// The render settings the section's views follow (the shared ones when the context has none).
[[nodiscard]] const RenderSettings& renderSettingsOf(const SectionEnvironment& environment);
// The environment of the item views built inside the section.
[[nodiscard]] std::shared_ptr<const ItemViewEnvironment> itemViewEnvironment(
    const SectionEnvironment& environment);

// The name a widget of that view kind carries.
[[nodiscard]] const char* itemViewName(ItemViewKind kind);

}  // namespace kestrow::rendered::ui
