#pragma once

namespace kf {
class Defaults;
}

namespace kestrow::commands {

// The zoom pair the zoom commands (menus and palette) step: the rendered and the editor font
// sizes as stored in the settings ("renderedFontSize", default 15; "editorFontSize", default
// 16). Borrows the settings store, which must outlive it.
class ZoomPaletteActions {
 public:
  static constexpr double defaultRenderedFontSize = 15;
  static constexpr double defaultEditorFontSize = 16;
  explicit ZoomPaletteActions(kf::Defaults& settings) : settings_(&settings) {}
  [[nodiscard]] double renderedFontSize() const;
  void setRenderedFontSize(double size);
  [[nodiscard]] double editorFontSize() const;
  void setEditorFontSize(double size);

 private:
  kf::Defaults* settings_;
};

}  // namespace kestrow::commands
