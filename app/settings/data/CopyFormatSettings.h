#pragma once

#include <string>

#include "app/rendered/settings/SettingsPicker.h"

namespace kf {
class Defaults;
}

// The pickers of the copy-format sections of the storage tab: each lists every format of its
// kind in the settings' order, titled for the user, and edits its stored text at once.
namespace kestrow::settings::data {

using CopyFormatPicker = rendered::SettingsPicker<std::string>;

// "Format" ("copyFormat", "richText" when none is stored).
[[nodiscard]] CopyFormatPicker noteCopyFormatPicker(kf::Defaults& defaults);
// "Tables", "Images" and "Code" ("tableCopyFormat", "imageCopyFormat", "codeCopyFormat"; each
// "matchDocument" when none is stored).
[[nodiscard]] CopyFormatPicker tableCopyFormatPicker(kf::Defaults& defaults);
[[nodiscard]] CopyFormatPicker imageCopyFormatPicker(kf::Defaults& defaults);
[[nodiscard]] CopyFormatPicker codeCopyFormatPicker(kf::Defaults& defaults);

// Whether the notes application's own form is offered: only while "copyFormat" is exactly
// "appleNotes".
[[nodiscard]] bool showsNativeFormatToggle(const kf::Defaults& defaults);

}  // namespace kestrow::settings::data
