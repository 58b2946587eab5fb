#include "app/editor/pane/host/EditorViewModelBinding.h"

#include "app/editor/EditorViewModel.h"

namespace kestrow::editor {

namespace {

std::vector<PageSpan> spans(const EditorViewModel::Selection& selection) {
  std::vector<PageSpan> result;
  result.reserve(selection.size());
  for (const auto& range : selection) {
    result.push_back({.location = range.location, .length = range.length});
  }
  return result;
}

}  // namespace

MarkupEditor::State markupEditorState(const EditorViewModel& viewModel, bool isEditable) {
  return {.text = viewModel.text.shared(),
          .selectedRanges = spans(viewModel.selectedRanges.get()),
          .scrollOffsetY = viewModel.scrollOffsetY.get(),
          .noteTitle = viewModel.noteTitle.get(),
          .isEditable = isEditable};
}

MarkupEditorBinding::MarkupEditorBinding(const std::shared_ptr<EditorViewModel>& viewModel,
                                         MarkupEditor& editor) {
  // Observed members are reached through the shared model; the slots run only while both live
  // (the connections end with this binding, the model's signals with the model).
  EditorViewModel* model = viewModel.get();
  // A note being loaded reaches the page whole, its text, selection and scroll offset in one
  // load: each of them sent on its own as well would reach the page first, and the page's
  // reports of those steps come back after the load.
  connections_.push_back(model->text.changed().connect([model, &editor] {
    // The page's own edits come back as the model's text: the page holds it already, and a long
    // note's two texts are not compared to learn so.
    if (model->isLoadingNote.get() || model->textIsPublishersLatest()) return;
    editor.textChanged(model->text.shared());
  }));
  connections_.push_back(model->selectedRanges.changed().connect([model, &editor] {
    // A report of the page's comes back behind its later ones: sent back, it would move the
    // caret to where it was.
    if (model->isLoadingNote.get() || model->isTakingPageSelection()) return;
    editor.selectionChanged(spans(model->selectedRanges.get()));
  }));
  connections_.push_back(model->scrollOffsetY.changed().connect([model, &editor] {
    if (model->isLoadingNote.get()) return;
    editor.scrollOffsetChanged(model->scrollOffsetY.get());
  }));
  connections_.push_back(model->noteTitle.changed().connect(
      [model, &editor] { editor.noteTitleChanged(model->noteTitle.get()); }));
  connections_.push_back(model->isEditable.changed().connect(
      [model, &editor] { editor.editableChanged(model->isEditable.get()); }));
}

MarkupEditorBinding::~MarkupEditorBinding() {
  for (auto& connection : connections_) connection.disconnect();
}

void bindPaneSelection(EditorPaneModel::Collaborators& collaborators,
                       const std::shared_ptr<EditorViewModel>& viewModel) {
  std::weak_ptr<EditorViewModel> weak = viewModel;
  collaborators.selectionCount = [weak]() -> size_t {
    const auto model = weak.lock();
    return model ? model->selectedRanges.get().size() : 0;
  };
  collaborators.collapseToPrimarySelection = [weak] {
    if (const auto model = weak.lock()) model->collapseSelection();
  };
}

}  // namespace kestrow::editor
