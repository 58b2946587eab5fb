#pragma once

#include "app/window/MainWindowActions.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

// The window's copies of its rendered note, through the export engine's actions: the note's
// sections in the "copyFormat" setting's format, or its Notes-native form. Main thread.
class RenderedNoteCopier final : public window::RenderedNoteCopying {
 public:
  // Borrows `settings`, which outlives the copier.
  explicit RenderedNoteCopier(const kf::Defaults& settings) : settings_(&settings) {}
  void copyNote(const window::ExportedNote& note) override;
  void exportToAppleNotes(const window::ExportedNote& note) override;

 private:
  const kf::Defaults* settings_;
};

}  // namespace kestrow::exporting
