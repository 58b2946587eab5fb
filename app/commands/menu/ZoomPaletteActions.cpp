/*
 * Reads and writes the two zoom font sizes straight through the settings store and keeps no copy:
 * each getter asks the store anew and falls back to its default when storedDouble yields nothing.
 */
#include "app/commands/menu/ZoomPaletteActions.h"

#include "platform/base/Defaults.h"
#include "platform/base/PlistValue.h"

namespace kestrow::commands {

double ZoomPaletteActions::renderedFontSize() const {
  return settings_->storedDouble("renderedFontSize").value_or(defaultRenderedFontSize);
}
void ZoomPaletteActions::setRenderedFontSize(double size) {
  settings_->set("renderedFontSize", kf::PlistValue(size));
}
double ZoomPaletteActions::editorFontSize() const {
  return settings_->storedDouble("editorFontSize").value_or(defaultEditorFontSize);
}
void ZoomPaletteActions::setEditorFontSize(double size) {
  settings_->set("editorFontSize", kf::PlistValue(size));
}

}  // namespace kestrow::commands
