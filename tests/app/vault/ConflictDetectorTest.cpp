/*
 * Runs ConflictDetector::detect over lists of file names and compares the groups it returns, then
 * takes the providers' text names there and back. A table covers which names count as copies and
 * what base, provider and metadata they give, along with near misses that must give no group. A
 * second test feeds one list in its different orders and expects the same result. No files are
 * needed, since the detector is handed names alone.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/vault/ConflictDetector.h"

namespace kestrow::vault {
namespace {

using Provider = ConflictDetector::Provider;
using Conflict = ConflictDetector::DetectedConflict;
using Group = ConflictDetector::ConflictGroup;

// A numbered copy needs its base note in the same list: "Plan 2" beside "Plan" is copy 2, while
// "Plan 2" alone is an ordinary note. The number is read as a value, so "02" also gives "copy 2",
// whereas 0, 1 and a twenty-digit number give no copy.
TEST(ConflictDetector, recognisesEachProvidersNamesInTableOrder) {
  struct Case {
    // The expected copy stands first, because the checks below compare its filename with
    // names.front().
    std::vector<std::string> names;
    // The copy recognised among `names` (its base, provider, metadata), or none.
    std::optional<std::string> base;
    // Compared only when `base` is set; in rows that expect no copy the default has no meaning.
    Provider provider = Provider::macOSResolver;
    std::optional<std::string> metadata;
  };
  const Case cases[] = {
      {.names = {"Plan (Ann's conflicted copy 2024-03-01).kestrow"},
       .base = "Plan",
       .provider = Provider::iCloudDrive,
       .metadata = "Ann \xC2\xB7 2024-03-01"},
      {.names = {"Plan (Ann\xE2\x80\x99s conflicted copy 2024-03-01).kestrow"},
       .base = "Plan",
       .provider = Provider::iCloudDrive,
       .metadata = "Ann \xC2\xB7 2024-03-01"},
      {.names = {"Plan (Ann's conflicted copy 2024-03-01).kestrow.icloud"}},
      {.names = {"Plan.sync-conflict-20240301-101112-ABCD123.kestrow"},
       .base = "Plan",
       .provider = Provider::syncthing,
       .metadata = "20240301 101112 (ABCD123)"},
      {.names = {"Plan.sync-conflict-20240301-101112-abcd123.kestrow"}},
      {.names = {"Plan.sync-conflict-2024031-101112-ABCD123.kestrow"}},
      {.names = {"Plan.!sync.kestrow"}, .base = "Plan", .provider = Provider::resilio},
      {.names = {".!sync.kestrow"}},
      {.names = {"Plan 2.kestrow", "Plan.kestrow"},
       .base = "Plan",
       .provider = Provider::macOSResolver,
       .metadata = "copy 2"},
      {.names = {"Plan 02.kestrow", "Plan.kestrow"},
       .base = "Plan",
       .provider = Provider::macOSResolver,
       .metadata = "copy 2"},
      {.names = {"Plan 2.kestrow"}},
      {.names = {"Plan 1.kestrow", "Plan.kestrow"}},
      {.names = {"Plan 0.kestrow", "Plan.kestrow"}},
      {.names = {"Plan 99999999999999999999.kestrow", "Plan.kestrow"}},
      // Arabic-Indic digits are "\d" to the expression but make no number.
      {.names = {"Plan \xD9\xA2.kestrow", "Plan.kestrow"}},
      {.names = {"Plan.kestrow"}},
      {.names = {"Plan (Ann's conflicted copy 2024-03-01).md", "Plan 2.md", "Plan.md"}},
      // Copies of every provider but the numbered one count without their base note.
      {.names = {"Plan (Ann's conflicted copy 2).kestrow", "Plan 2.kestrow"},
       .base = "Plan",
       .provider = Provider::iCloudDrive,
       .metadata = "Ann \xC2\xB7 2"},
      {.names = {"Plan.sync-conflict-20240301-101112-AB.!sync.kestrow"},
       .base = "Plan.sync-conflict-20240301-101112-AB",
       .provider = Provider::resilio},
  };
  const ConflictDetector detector("kestrow");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    const auto groups = detector.detect(c.names);
    // A row without a base must give no group at all, and the loop moves on before groups[0] is
    // indexed.
    if (!c.base) {
      EXPECT_TRUE(groups.empty());
      continue;
    }
    // ASSERT ends the test here, since indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].baseName, *c.base);
    ASSERT_EQ(groups[0].conflicts.size(), 1u);
    EXPECT_EQ(
        groups[0].conflicts[0],
        (Conflict{.filename = c.names.front(), .provider = c.provider, .metadata = c.metadata}));
  }
}

TEST(ConflictDetector, groupsCopiesByBaseInNameOrderWhateverTheInputOrder) {
  std::vector<std::string> names = {
      "Plan.kestrow",
      "Plan 3.kestrow",
      "Plan.!sync.kestrow",
      "Plan (Bo's conflicted copy 2024-01-01).kestrow",
      "Alpha.sync-conflict-20240101-000000-X1.kestrow",
      "Other.kestrow",
  };
  // Names are ordered by their bytes: after "Plan" a space (0x20) comes before "." (0x2E), and
  // after the space "(" comes before "3". Other.kestrow has no copy and so gets no group.
  const std::vector<Group> expected = {
      {.baseName = "Alpha",
       .conflicts = {{"Alpha.sync-conflict-20240101-000000-X1.kestrow", Provider::syncthing,
                      "20240101 000000 (X1)"}}},
      {.baseName = "Plan",
       .conflicts = {{"Plan (Bo's conflicted copy 2024-01-01).kestrow", Provider::iCloudDrive,
                      "Bo \xC2\xB7 2024-01-01"},
                     {"Plan 3.kestrow", Provider::macOSResolver, "copy 3"},
                     {"Plan.!sync.kestrow", Provider::resilio, std::nullopt}}},
  };
  const ConflictDetector detector("kestrow");
  // next_permutation climbs from the current order to the last one, so the loop reaches all 6! =
  // 720 orders only when it starts from the sorted list.
  std::sort(names.begin(), names.end());
  do {
    ASSERT_EQ(detector.detect(names), expected);
  } while (std::next_permutation(names.begin(), names.end()));
  EXPECT_TRUE(detector.detect({}).empty());
}

TEST(ConflictDetector, providersHaveTextNames) {
  for (const auto provider : {Provider::macOSResolver, Provider::iCloudDrive, Provider::dropbox,
                              Provider::syncthing, Provider::resilio}) {
    EXPECT_EQ(providerNamed(providerName(provider)), provider);
  }
  // The lookup is case-sensitive: a small c in place of the capital is enough to find no provider.
  EXPECT_EQ(providerNamed("icloudDrive"), std::nullopt);
  EXPECT_EQ(providerName(Provider::iCloudDrive), "iCloudDrive");
}

}  // namespace
}  // namespace kestrow::vault
