#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/MarkupEditor.h"

namespace kestrow::editor {

class EditorViewModel;

// The markup editor's state as the window's editor view model holds it, with `isEditable` from
// the pane.
[[nodiscard]] MarkupEditor::State markupEditorState(const EditorViewModel& viewModel,
                                                    bool isEditable);

// Tells `editor` every change of the view model's text, selection, scroll offset and title
// (never the initial values) while it lives. The view model is held weakly.
class MarkupEditorBinding {
 public:
  MarkupEditorBinding(const std::shared_ptr<EditorViewModel>& viewModel, MarkupEditor& editor);
  ~MarkupEditorBinding();
  MarkupEditorBinding(const MarkupEditorBinding&) = delete;
  MarkupEditorBinding& operator=(const MarkupEditorBinding&) = delete;

 private:
  std::vector<sigc::connection> connections_;
};

// The pane's view-model collaborators: the selection count and "keep only the first range".
void bindPaneSelection(EditorPaneModel::Collaborators& collaborators,
                       const std::shared_ptr<EditorViewModel>& viewModel);

}  // namespace kestrow::editor
