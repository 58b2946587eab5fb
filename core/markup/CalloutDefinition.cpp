/*
 * Supplies the fixed callout definitions, the names derived from a definition, and its JSON form.
 * The id links these parts: the default name and the export name are both chosen by comparing it
 * with "highlight" and "quotation", so changing either id means changing those comparisons too.
 * Encoder and decoder share one set of seven keys and have to change together.
 */
#include "core/markup/CalloutDefinition.h"

#include <utility>

#include "platform/base/L10n.h"

namespace kestrow::markup {

// Built on the first call and shared from then on, so the reference stays valid until program
// exit. No name is set here; an empty one makes `displayName` look up the translated default.
const CalloutDefinition& CalloutDefinition::highlight() {
  static const CalloutDefinition definition{.id = u"highlight",
                                            .icon = u"exclamationmark.triangle.fill",
                                            .paletteColorId = u"yellow",
                                            .fontWeight = u"medium",
                                            .isItalic = false,
                                            .isBuiltIn = true};
  return definition;
}

const CalloutDefinition& CalloutDefinition::quotation() {
  static const CalloutDefinition definition{.id = u"quotation",
                                            .icon = u"text.quote",
                                            .paletteColorId = u"teal",
                                            .fontWeight = u"medium",
                                            .isItalic = false,
                                            .isBuiltIn = true};
  return definition;
}

// Not marked as built-in, and its id has no entry in `builtInDefaultName`, so that lookup gives an
// empty text for it.
const CalloutDefinition& CalloutDefinition::placeholder() {
  static const CalloutDefinition definition{.id = u"_placeholder",
                                            .icon = u"star.fill",
                                            .paletteColorId = u"blue",
                                            .fontWeight = u"regular",
                                            .isItalic = false,
                                            .isBuiltIn = false};
  return definition;
}

// Looks the translation up on each call instead of storing it in the definition. An id other than
// the two built-in ones gives an empty text.
kf::Text CalloutDefinition::builtInDefaultName(kf::TextView calloutId) {
  if (calloutId == u"highlight") {
    return kf::coreStrings.tr("Important",
                              "Default name of the built-in highlight (Important) callout");
  }
  if (calloutId == u"quotation") {
    return kf::coreStrings.tr("Quote", "Default name of the built-in quotation callout");
  }
  return {};
}

// A stored name wins even for a built-in id: "highlight" named "Note" shows "Note", and with an
// empty name it shows the translation of "Important".
kf::Text CalloutDefinition::displayName() const {
  return name.empty() ? builtInDefaultName(id) : name;
}

// An exact text match: "medium", the weight of both built-in callouts, gives true and the
// placeholder's "regular" gives false.
bool CalloutDefinition::isBold() const { return fontWeight == u"medium"; }

// Neither translated nor affected by `name`, so exported text stays the same across languages and
// renames. An id such as "tip" passes through unchanged.
kf::Text CalloutDefinition::exportTypeName() const {
  if (id == u"highlight") return u"important";
  if (id == u"quotation") return u"quote";
  return id;
}

// The name is written as stored, so an empty one stays empty and the default is still chosen by
// language after reading back.
kf::Json toJson(const CalloutDefinition& definition) {
  return kf::JsonObject{
      {"id", kf::Json(kf::TextView(definition.id))},
      {"name", kf::Json(kf::TextView(definition.name))},
      {"icon", kf::Json(kf::TextView(definition.icon))},
      {"paletteColorId", kf::Json(kf::TextView(definition.paletteColorId))},
      {"fontWeight", kf::Json(kf::TextView(definition.fontWeight))},
      {"isItalic", kf::Json(definition.isItalic)},
      {"isBuiltIn", kf::Json(definition.isBuiltIn)},
  };
}

}  // namespace kestrow::markup

kf::JsonResult<kestrow::markup::CalloutDefinition>
kf::JsonDecode<kestrow::markup::CalloutDefinition>::decode(const kf::Json& value,
                                                           const std::string& path) {
  using kestrow::markup::CalloutDefinition;
  auto reader = kf::JsonReader::object(value, path);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  CalloutDefinition definition;
  // Member pointers let one loop fill all the text fields. The first failure ends decoding with
  // its error, and the partly filled definition is discarded.
  for (auto [key, field] :
       {std::pair{"id", &CalloutDefinition::id}, std::pair{"name", &CalloutDefinition::name},
        std::pair{"icon", &CalloutDefinition::icon},
        std::pair{"paletteColorId", &CalloutDefinition::paletteColorId},
        std::pair{"fontWeight", &CalloutDefinition::fontWeight}}) {
    auto text = reader->req<kf::Text>(key);
    if (!text) return kf::unexpected(std::move(text.error()));
    definition.*field = std::move(*text);
  }
  // The flags need a loop of their own because a braced list must hold pairs of one type, and
  // these point to bool members.
  for (auto [key, field] : {std::pair{"isItalic", &CalloutDefinition::isItalic},
                            std::pair{"isBuiltIn", &CalloutDefinition::isBuiltIn}}) {
    auto flag = reader->req<bool>(key);
    if (!flag) return kf::unexpected(std::move(flag.error()));
    definition.*field = *flag;
  }
  return definition;
}
