#include "app/settings/linux/PangoFontFamilies.h"

#include <glib-object.h>
#include <pango/pangocairo.h>

namespace kestrow::platform {

std::set<std::string> pangoInstalledFontFamilies() {
  std::set<std::string> names;
  // The default map is shared and owned by Pango: it is not unreferenced here.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (map == nullptr) return names;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  for (int index = 0; index < count; ++index) {
    if (const char* name = pango_font_family_get_name(families[index]); name != nullptr) {
      names.insert(name);
    }
  }
  g_free(families);
  return names;
}

settings::FontCatalog& applicationFontCatalog() {
  static settings::FontCatalog catalog(pangoInstalledFontFamilies);
  return catalog;
}

}  // namespace kestrow::platform
