// Arbitrary preferred-language lists (from the locale environment): the tutorial variant is
// always one of the table's, and English first always gives English.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/TutorialNoteSeeder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace Seeder = kestrow::vault::TutorialNoteSeeder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // One identifier per line.
  std::vector<std::string> languages;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    languages.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const Seeder::Variant variant = Seeder::localizedVariant(languages);
  bool known = variant == Seeder::englishVariant();
  for (const auto& [code, entry] : Seeder::variants()) known = known || variant == entry;
  if (!known) std::abort();
  std::vector<std::string> englishFirst{"en"};
  englishFirst.insert(englishFirst.end(), languages.begin(), languages.end());
  if (!(Seeder::localizedVariant(englishFirst) == Seeder::englishVariant())) std::abort();
  return 0;
}
