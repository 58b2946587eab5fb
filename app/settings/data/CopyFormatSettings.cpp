/*
 * Builds the pickers for the note, table, image and code copy formats, each tied to its own key in
 * the defaults store. One helper makes the binding, so the pickers differ only in title, key,
 * fallback and options. The binding reads and writes the store directly and keeps no copy of the
 * value.
 */
#include "app/settings/data/CopyFormatSettings.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Defaults.h"

namespace kestrow::settings::data {

namespace {

using Options = std::vector<rendered::SettingsPickerOption<std::string>>;

// The fallback should be the value of one of the options, as it is in each call below; otherwise
// an unset key would read as a choice the list does not hold.
CopyFormatPicker picker(kf::Defaults& defaults, const char* title, std::string_view key,
                        std::string_view fallback, Options options) {
  // The lambdas own copies of the key and fallback because a string_view may not outlive this
  // call. The store is captured by reference, so it must outlive the picker and any copy of the
  // binding.
  rendered::SettingsPickerBinding<std::string> binding{
      .get = [&defaults, key = std::string(key), fallback = std::string(fallback)] {
        // A missing key yields the fallback without writing it, so an untouched setting stays
        // unset in the store.
        return defaults.stringForKey(key).value_or(fallback);
      },
      .set = [&defaults, key = std::string(key)](std::string value) {
        defaults.set(key, std::move(value));
      }};
  return CopyFormatPicker(kf::toUtf16(title), std::nullopt, std::move(binding),
                          std::move(options));
}

}  // namespace

CopyFormatPicker noteCopyFormatPicker(kf::Defaults& defaults) {
  return picker(defaults, "Format", "copyFormat", "richText",
                {{"Markdown", "markdown"},
                 {"Plain Text", "plain"},
                 {"Rich Text", "richText"},
                 {"Rich Text with Images", "rtfd"},
                 {"HTML", "html"},
                 {"Apple Notes", "appleNotes"},
                 {"Kestrow", "kestrow"}});
}

CopyFormatPicker tableCopyFormatPicker(kf::Defaults& defaults) {
  return picker(defaults, "Tables", "tableCopyFormat", "matchDocument",
                {{"Match note format", "matchDocument"},
                 {"Kestrow (pipes)", "kestrow"},
                 {"Markdown", "markdown"},
                 {"CSV", "csv"},
                 {"TSV", "tsv"},
                 {"Semicolon CSV", "semicolon"},
                 {"HTML", "html"}});
}

CopyFormatPicker imageCopyFormatPicker(kf::Defaults& defaults) {
  return picker(defaults, "Images", "imageCopyFormat", "matchDocument",
                {{"Match note format", "matchDocument"},
                 {"Actual image", "image"},
                 {"Markdown", "markdown"},
                 {"Kestrow", "kestrow"},
                 {"Plain URL / path", "url"}});
}

CopyFormatPicker codeCopyFormatPicker(kf::Defaults& defaults) {
  return picker(defaults, "Code", "codeCopyFormat", "matchDocument",
                {{"Match note format", "matchDocument"},
                 {"Plain (raw code)", "plain"},
                 {"Markdown (fenced)", "markdown"}});
}

bool showsNativeFormatToggle(const kf::Defaults& defaults) {
  // An unset key gives an empty optional, which equals no string, so the result is false; that
  // agrees with the note picker's richText fallback. The key and value must stay spelled as in
  // noteCopyFormatPicker.
  return defaults.stringForKey("copyFormat") == "appleNotes";
}

}  // namespace kestrow::settings::data
