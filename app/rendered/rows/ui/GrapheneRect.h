#pragma once

#include <gtk/gtk.h>

#include "app/rendered/rows/RowPayloads.h"

namespace kestrow::rendered::ui {

// `rect` as the scene graph's rectangle, for snapshot drawing.
inline graphene_rect_t grapheneRect(const Rect& rect) {
  graphene_rect_t result;
  graphene_rect_init(&result, static_cast<float>(rect.x), static_cast<float>(rect.y),
                     static_cast<float>(rect.width), static_cast<float>(rect.height));
  return result;
}

}  // namespace kestrow::rendered::ui
