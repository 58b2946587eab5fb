#pragma once

#include <memory>

#include "app/editor/EditorCollaborators.h"
#include "app/rendered/instance/NoteRenderInstance.h"

namespace kestrow::rendered {

// The render instance as the editor view model reaches it: the note it shows and the edit
// events of syncs that kept the line structure. Holds the instance weakly; once it is gone the
// port shows no note and ignores events.
class EditorRenderInstancePort final : public editor::NoteRenderInstance {
 public:
  explicit EditorRenderInstancePort(std::weak_ptr<rendered::NoteRenderInstance> instance)
      : instance_(std::move(instance)) {}

  [[nodiscard]] std::optional<kf::Text> vaultPath() const override {
    const auto instance = instance_.lock();
    return instance ? instance->vaultPath.get() : std::nullopt;
  }
  void applyEditEvents(const std::set<int64_t>& lines) override {
    if (const auto instance = instance_.lock()) instance->applyEditEvents(lines);
  }

 private:
  std::weak_ptr<rendered::NoteRenderInstance> instance_;
};

}  // namespace kestrow::rendered
