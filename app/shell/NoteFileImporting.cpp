#include "app/shell/NoteFileImporting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"

namespace kestrow::shell {

bool isMarkdownFileName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  if (extension.empty()) return false;
  extension.erase(0, 1);
  // ASCII lower-casing only: the extensions compared are ASCII.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 3> markdownExtensions{"md", "markdown", "mdown"};
  return std::find(markdownExtensions.begin(), markdownExtensions.end(), extension) !=
         markdownExtensions.end();
}

kf::Expected<PreparedImport, ImportError> readPreparedImport(const std::filesystem::path& file,
                                                             markup::TableFormat tableFormat) {
  auto text = kf::readTextFile(file);
  if (!text) return kf::unexpected(ImportError{.message = text.error().message});
  if (!isMarkdownFileName(file)) return PreparedImport{.body = std::move(*text)};
  return PreparedImport{.body = interchange::MarkdownToKestrow::convert(
                            *text, markup::PrefixMapping::defaultMapping(), tableFormat)};
}

}  // namespace kestrow::shell
