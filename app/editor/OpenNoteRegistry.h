#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::editor {

class EditorViewModel;

// Which editor view models show a note right now, for code that must change a note's text
// through the editors showing it instead of writing the file underneath them. Several windows
// may show one note. Models are held weakly: the registry never keeps a window's model alive,
// and the entries of released models are dropped the next time their path is touched.
// Paths are keyed in NFC, so differently normalised spellings of a path share one entry.
// Main thread only.
class OpenNoteRegistry {
 public:
  // The process's registry.
  static OpenNoteRegistry& shared();

  OpenNoteRegistry() = default;
  OpenNoteRegistry(const OpenNoteRegistry&) = delete;
  OpenNoteRegistry& operator=(const OpenNoteRegistry&) = delete;

  // Records that `viewModel` shows the note at `path` (once, however often it is called).
  void registerViewModel(kf::TextView path, const std::shared_ptr<EditorViewModel>& viewModel);
  // Records that it no longer does; nothing when it was not recorded.
  void unregisterViewModel(kf::TextView path, const EditorViewModel* viewModel);
  // The live models showing the note, in the order they registered.
  [[nodiscard]] std::vector<std::shared_ptr<EditorViewModel>> viewModels(kf::TextView path);

  // The table itself, dead references included, for inspection.
  [[nodiscard]] const std::map<kf::Text, std::vector<std::weak_ptr<EditorViewModel>>>& table()
      const {
    return table_;
  }

 private:
  std::map<kf::Text, std::vector<std::weak_ptr<EditorViewModel>>> table_;
};

}  // namespace kestrow::editor
