#include "app/settings/markup/ContentEntry.h"

namespace kestrow::settings {

kf::Text ContentEntry::id() const {
  if (kind == Kind::type) return kf::Text(markup::rawValue(type));
  return u"callout:" + calloutId;
}

}  // namespace kestrow::settings
