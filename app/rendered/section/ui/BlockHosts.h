#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/blocks/ui/CodeBlockView.h"
#include "app/rendered/blocks/ui/TableBlockView.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::rendered::ui {

struct SectionEnvironment;

// A code block view placed among the section views: the host owns the view and shows its card.
class CodeBlockHost : public Gtk::Box {
 public:
  CodeBlockHost(CodeBlockContent content, const SectionEnvironment& environment);
  ~CodeBlockHost() override;
  [[nodiscard]] CodeBlockView& view() { return *view_; }

 private:
  std::unique_ptr<CodeBlockView> view_;
};

// A table block view placed among the section views; its whole-table copy goes to the
// environment's pasteboard.
class TableBlockHost : public Gtk::Box {
 public:
  TableBlockHost(TableBlockContent content, std::shared_ptr<const SectionEnvironment> environment);
  ~TableBlockHost() override;
  [[nodiscard]] TableBlockView& view() { return *view_; }

 private:
  markup::PrefixMapping mapping_;
  std::unique_ptr<TableBlockView> view_;
};

// The view of a code block, managed; none when the environment's services draw no code blocks.
[[nodiscard]] CodeBlockHost* makeCodeBlockView(CodeBlockContent content,
                                               const SectionEnvironment& environment);

// The view of a table chunk, managed; none when the environment's services draw no tables.
[[nodiscard]] TableBlockHost* makeTableBlockView(
    TableBlockContent content, const std::shared_ptr<const SectionEnvironment>& environment);

}  // namespace kestrow::rendered::ui
