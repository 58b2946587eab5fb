#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/widget.h>

#include "app/rendered/richblock/RichTextBlock.h"
#include "core/document/SharedItem.h"
#include "core/markup/CalloutDefinition.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

struct SectionEnvironment;
class RichTextBlockWidget;

// The block environment of a section's context: its theme's drawn colours, the render and
// locale settings, the note's directives and the stored user defaults.
[[nodiscard]] BlockEnvironment blockEnvironment(const SectionEnvironment& environment);

// The rows of a block in one rich-text block view; none without the environment's services.
[[nodiscard]] RichTextBlockWidget* makeRichTextBlockView(const std::vector<RichTextBlockRow>& rows,
                                                         const SectionEnvironment& environment);

// Shows `rows` in a block view made by `makeRichTextBlockView` with the same environment, as a
// view made for them would show them.
void showRichTextBlockRows(RichTextBlockWidget& view, const std::vector<RichTextBlockRow>& rows,
                           const SectionEnvironment& environment);

// One callout line as a rich row in the definition's weight and italic style; none without the
// environment's services.
[[nodiscard]] Gtk::Widget* makeCalloutLine(const document::ItemNode& node,
                                           const markup::CalloutDefinition& definition,
                                           const SectionEnvironment& environment);

// A callout item: its line on the callout card; none without the environment's services.
[[nodiscard]] Gtk::Widget* makeCalloutItemView(const document::ItemNode& node,
                                               const markup::CalloutDefinition& definition,
                                               const SectionEnvironment& environment);

// A named block's card, tinted by its first item, its items drawn by `itemView` and its header
// wrapped by `copyableHeader` when given.
[[nodiscard]] Gtk::Widget* makeNamedBlockView(
    const kf::Text& name, const std::vector<document::ItemPtr>& nodes,
    const SectionEnvironment& environment,
    std::function<Gtk::Widget*(const document::ItemPtr&)> itemView,
    std::function<Gtk::Widget*(Gtk::Widget& header)> copyableHeader);

}  // namespace kestrow::rendered::ui
