/*
 * Exercises the two bounded tables of the render cache, one for cell strings and one for
 * geometries, and the keys that find their entries. Numbered keys that differ in a single field
 * make it visible which entry was dropped when a table is full. The key test then changes one
 * field at a time to show which changes call for new strings but can reuse a geometry, and which
 * ones need both anew.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/tables/TableRenderCache.h"

namespace kestrow::rendered::tables {
namespace {

using Key = TableRenderCache::Key;
using GeometryKey = TableRenderCache::GeometryKey;

Key keyNumbered(int64_t number) {
  return Key{.nodeSig = number,
             .columns = {u"Item", u"Cost"},
             .formatRaw = "pipe",
             .fontSize = 16,
             .snappedWidth = 600};
}

TableCellStrings stringsSaying(const std::string& text) {
  RowText row;
  // The text is the single cell of a single row, so front().front() reads it back.
  row.append(formatting::AttributedText(kf::toUtf16(text), {}));
  return {{row}};
}

TEST(TableRenderCache, keepsTheLastTwoHundredAndFiftySixKeysByFirstStorage) {
  TableRenderCache cache;
  cache.storeCellStrings(stringsSaying("first"), keyNumbered(0));
  cache.storeCellStrings(stringsSaying("second"), keyNumbered(1));
  // These 254 entries bring the table to exactly 256. Empty strings take up a place like any
  // others.
  for (int64_t i = 2; i < 256; ++i) cache.storeCellStrings({}, keyNumbered(i));
  // Read and stored again just before the 257th: neither makes the first two younger.
  ASSERT_NE(cache.cellStrings(keyNumbered(0)), nullptr);
  cache.storeCellStrings(stringsSaying("second again"), keyNumbered(1));
  EXPECT_EQ(cache.cellStrings(keyNumbered(1))->front().front().text(), u"second again");
  // Key 256 pushes out key 0 although it was just read, and key 257 then pushes out key 1 although
  // its value was just replaced. Age runs from the first time a key is stored.
  cache.storeCellStrings({}, keyNumbered(256));
  EXPECT_EQ(cache.cellStringCount(), 256u);
  EXPECT_EQ(cache.cellStrings(keyNumbered(0)), nullptr);
  EXPECT_NE(cache.cellStrings(keyNumbered(1)), nullptr);
  cache.storeCellStrings({}, keyNumbered(257));
  EXPECT_EQ(cache.cellStrings(keyNumbered(1)), nullptr);

  // Of the keys 0 to 299 the last 256 remain, so 43 is the newest one dropped and 44 the oldest
  // one kept.
  for (int64_t i = 0; i < 300; ++i) {
    cache.storeGeometry({.snappedWidth = static_cast<double>(i)},
                        GeometryKey::of(keyNumbered(i), 600));
  }
  EXPECT_EQ(cache.geometryCount(), 256u);
  EXPECT_EQ(cache.geometry(GeometryKey::of(keyNumbered(43), 600)), std::nullopt);
  EXPECT_EQ(cache.geometry(GeometryKey::of(keyNumbered(44), 600))->snappedWidth, 44);
}

TEST(TableRenderCache, aLightTrimKeepsBothTablesAndAHeavyOneEmptiesThem) {
  struct Case {
    sync::CacheTrimLevel level;
    size_t kept;
  };
  for (const Case test :
       {Case{sync::CacheTrimLevel::light, 1}, Case{sync::CacheTrimLevel::heavy, 0},
        Case{sync::CacheTrimLevel::critical, 0}}) {
    SCOPED_TRACE(sync::cacheTrimLevelName(test.level));
    TableRenderCache cache;
    cache.storeCellStrings({}, keyNumbered(1));
    cache.storeGeometry({}, GeometryKey::of(keyNumbered(1), 300));
    cache.trim(test.level);
    EXPECT_EQ(cache.cellStringCount(), test.kept);
    EXPECT_EQ(cache.geometryCount(), test.kept);
  }
  // The shared cache is touched before the registrations are listed, so a registration made on its
  // first use would already be there.
  EXPECT_EQ(TableRenderCache::shared().memoryCoordinatorTag(), "TableRenderCache");
  bool registered = false;
  for (const auto& registration : sync::MemoryCoordinator::shared()->registrations()) {
    registered = registered || registration.tag == "TableRenderCache";
  }
  EXPECT_TRUE(registered);
}

TEST(TableRenderCache, geometryKeysLeaveOutThemeAndLinksButNotFontsOrLocale) {
  const Key base = keyNumbered(7);
  const GeometryKey geometry = GeometryKey::of(base, 600);
  Key dark = base;
  dark.context.isDark = true;
  Key coloured = base;
  coloured.context.colorSig = 99;
  Key linked = base;
  linked.noteLinkResolution = TableNoteLinkResolutionContext::Signature{.note = u"Plan"};
  Key wider = base;
  // The width in a geometry key is the second argument of of(), not the key's own snappedWidth, so
  // 900 here changes nothing.
  wider.snappedWidth = 900;
  for (const Key& same : {dark, coloured, linked, wider}) {
    EXPECT_NE(same, base);
    EXPECT_EQ(GeometryKey::of(same, 600), geometry);
    EXPECT_EQ(TableRenderCache::GeometryKeyHash{}(GeometryKey::of(same, 600)),
              TableRenderCache::GeometryKeyHash{}(geometry));
  }
  Key font = base;
  font.context.fontFamily = "Serif";
  Key german = base;
  german.context.typographyLocale = formatting::TypographyLocale::resolve("de_DE");
  EXPECT_NE(GeometryKey::of(font, 600), geometry);
  EXPECT_NE(GeometryKey::of(german, 600), geometry);
  EXPECT_NE(GeometryKey::of(base, 601), geometry);

  Key zero = base;
  zero.fontSize = 0;
  Key negativeZero = base;
  // Zero and negative zero compare equal but differ in their bits. Their hashes must agree too, or
  // equal keys could land in different buckets and a stored entry would not be found.
  negativeZero.fontSize = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(TableRenderCache::KeyHash{}(zero), TableRenderCache::KeyHash{}(negativeZero));
  Key media = base;
  // A default signature is not the same as having none, so the two keys must stay apart.
  media.mediaSignature = TableMediaCacheSignature{};
  EXPECT_NE(media, base);
  EXPECT_NE(TableRenderCache::KeyHash{}(media), TableRenderCache::KeyHash{}(base));
}

}  // namespace
}  // namespace kestrow::rendered::tables
