/*
 * Pins the hash functions to exact values, so that a change in their output is noticed. SHA-256,
 * FNV-1a and SipHash-2-4 are compared with known digests, each both in one call and fed in pieces.
 * Hasher is then tied to SipHash-1-3 under the process key, and its combine methods are compared
 * with hashes of hand-written bytes, which fixes the exact form in which each value is fed.
 */
#include <cstddef>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Fnv1a.h"
#include "platform/base/Hasher.h"
#include "platform/base/Sha256.h"
#include "platform/base/SipHash.h"

namespace {

// Gives the bytes 00, 01, 02 and so on, starting again at 00 after 256 of them; a length of 0
// gives an empty string.
std::string countingBytes(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST(Sha256, matchesPublishedDigests) {
  struct Case {
    std::string input;
    std::string hex;
  };
  // The last input is 56 bytes: with the padding byte and the 8-byte length it needs 65, one more
  // than a block, so finishing has to run over a second block.
  const Case cases[] = {
      {.input = "", .hex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {.input = "abc", .hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {.input = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       .hex = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(kf::sha256Hex(c.input), c.hex);
    EXPECT_EQ(kf::sha256(c.input).size(), 32u);
    EXPECT_EQ(kf::hexLower(kf::sha256(c.input)), c.hex);
    kf::Sha256 pieces;
    // The view covers the loop's own variable, which changes on the next round, so update() must
    // take the byte in before it returns.
    for (char byte : c.input) pieces.update(std::string_view(&byte, 1));
    EXPECT_EQ(kf::hexLower(pieces.finish()), c.hex);
  }
}

TEST(Fnv1a64, matchesPublishedVectorsAndStreams) {
  struct Case {
    std::string input;
    uint64_t hash;
  };
  // Empty input returns the starting value unchanged, since no byte is mixed in.
  const Case cases[] = {
      {.input = "", .hash = 0xcbf29ce484222325ULL},
      {.input = "a", .hash = 0xaf63dc4c8601ec8cULL},
      {.input = "foobar", .hash = 0x85944171f73967e8ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(kf::fnv1a64(c.input), c.hash);
    kf::Fnv1a64 incremental;
    for (char byte : c.input) incremental.updateByte(static_cast<uint8_t>(byte));
    EXPECT_EQ(incremental.value(), c.hash);
  }
  // A seed continues a hash: hashing in two calls equals one call over both parts.
  EXPECT_EQ(kf::fnv1a64("bar", kf::fnv1a64("foo")), kf::fnv1a64("foobar"));
  EXPECT_EQ(kf::fnv1a64("") & 0xFFFFFFFF, 0x84222325u);
  // Compiles only while the function can be evaluated at compile time.
  static_assert(kf::fnv1a64("a") == 0xaf63dc4c8601ec8cULL);
}

TEST(SipHash, twoFourMatchesTheReferenceVectors) {
  // Key 00 01 … 0f, message 00 01 … (length - 1), from the SipHash reference vectors.
  struct Case {
    size_t length;
    uint64_t hash;
  };
  // SipHash takes 8 bytes at a time, so lengths 7 and 8, and 15 and 16, lie on both sides of a
  // full word.
  const Case cases[] = {
      {.length = 0, .hash = 0x726fdb47dd0e0e31ULL},  {.length = 1, .hash = 0x74f839c593dc67fdULL},
      {.length = 7, .hash = 0xab0200f58b01d137ULL},  {.length = 8, .hash = 0x93f5f5799a932462ULL},
      {.length = 15, .hash = 0xa129ca6149be45e5ULL}, {.length = 16, .hash = 0x3f2acc7f57c29bdbULL},
      {.length = 63, .hash = 0x958a324ceb064572ULL},
  };
  // The key's bytes are read as two little-endian words: 00 to 07 become 0x0706050403020100.
  const kf::SipKey key{.k0 = 0x0706050403020100ULL, .k1 = 0x0f0e0d0c0b0a0908ULL};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string message = countingBytes(c.length);
    kf::SipHash<2, 4> whole(key);
    whole.update(message);
    EXPECT_EQ(whole.finish(), c.hash);
    // Fed in uneven pieces, the stream must give the same value.
    kf::SipHash<2, 4> pieces(key);
    // Pieces of 3 do not line up with the 8-byte words: a message of 8 arrives as 3, 3 and 2
    // bytes, and the last substr is cut to what remains.
    for (size_t start = 0; start < message.size(); start += 3)
      pieces.update(message.substr(start, 3));
    EXPECT_EQ(pieces.finish(), c.hash);
  }
}

TEST(Hasher, isSipHashOneThreeUnderTheProcessKey) {
  const kf::SipKey key{.k0 = 1, .k1 = 2};
  // Sets the key for the whole process, and it is not put back; the hashers in the tests below are
  // given their own key, so they do not depend on it.
  kf::Hasher::setProcessKeyForTesting(key);
  EXPECT_EQ(kf::Hasher::processKey(), key);
  kf::Hasher hasher;
  hasher.combineBytes("abc");
  kf::SipHash<1, 3> reference(key);
  reference.update("abc");
  EXPECT_EQ(hasher.finish(), reference.finish());
  kf::SipHash<2, 4> slower(key);
  slower.update("abc");
  EXPECT_NE(hasher.finish(), slower.finish());

  kf::Hasher seededWithZero(kf::SipKey{});
  kf::Hasher otherKey(kf::SipKey{.k0 = 1});
  seededWithZero.combineInt(7);
  otherKey.combineInt(7);
  EXPECT_NE(seededWithZero.finish(), otherKey.finish());
}

TEST(Hasher, feedsValuesInTheirFixedForms) {
  // Each feed gets a new hasher under the same key, so equal results stand for equal bytes fed.
  // The explicit lengths below are needed because the strings contain zero bytes.
  auto hashOf = [](auto feed) {
    kf::Hasher hasher(kf::SipKey{});
    feed(hasher);
    return hasher.finish();
  };
  auto bytesHash = [&](std::string bytes) {
    return hashOf([&](kf::Hasher& h) { h.combineBytes(bytes); });
  };
  EXPECT_EQ(hashOf([](kf::Hasher& h) { h.combineBool(true); }), bytesHash(std::string("\x01", 1)));
  // An integer is fed as 8 bytes with the lowest first, so 0x0102 becomes 02 01 and six zeros.
  EXPECT_EQ(hashOf([](kf::Hasher& h) { h.combineInt(0x0102); }),
            bytesHash(std::string("\x02\x01\0\0\0\0\0\0", 8)));
  // Text goes in as UTF-16 units, low byte first, followed by the terminator FF FF.
  EXPECT_EQ(hashOf([](kf::Hasher& h) { h.combineText(u"a"); }),
            bytesHash(std::string("a\0\xFF\xFF", 4)));
  // An absent value is the single byte 0. A present one is the byte 1 followed by the value, so an
  // optional false gives 01 00.
  EXPECT_EQ(hashOf([](kf::Hasher& h) {
              h.combineOptional(std::optional<int64_t>(), [](kf::Hasher&, int64_t) {});
            }),
            bytesHash(std::string("\0", 1)));
  EXPECT_EQ(hashOf([](kf::Hasher& h) {
              h.combineOptional(std::optional<bool>(false),
                                [](kf::Hasher& x, bool v) { x.combineBool(v); });
            }),
            bytesHash(std::string("\x01\x00", 2)));
  // Canonically equivalent texts hash alike; the terminator keeps neighbours apart.
  EXPECT_EQ(hashOf([](kf::Hasher& h) { h.combineText(u"e\u0301"); }),
            hashOf([](kf::Hasher& h) { h.combineText(u"\u00e9"); }));
  // Without the terminator both sides would feed 61 00 62 00. With it the first ends in FF FF
  // twice, while the second has FF FF between the letters as well.
  EXPECT_NE(hashOf([](kf::Hasher& h) {
              h.combineText(u"ab");
              h.combineText(u"");
            }),
            hashOf([](kf::Hasher& h) {
              h.combineText(u"a");
              h.combineText(u"b");
            }));
}

// A text is hashed in its NFC form, whether or not its units lie where NFC can change them.
TEST(Hasher, hashesTextInItsComposedForm) {
  struct Case {
    std::u16string text;
    std::u16string composed;
  };
  // Besides pairs that compose, the table has single characters that NFC replaces (U+212B,
  // U+0340), Hangul letters that join into a syllable, and marks in the wrong order: the dot below
  // has to come before the dot above.
  const Case cases[] = {
      {.text = u"plain words", .composed = u"plain words"},
      {.text = u"", .composed = u""},
      {.text = u"a\u0300", .composed = u"\u00e0"},
      {.text = u"caf\u00e9 cafe\u0301", .composed = u"caf\u00e9 caf\u00e9"},
      {.text = u"A\u030a", .composed = u"\u00c5"},
      {.text = u"\u212b", .composed = u"\u00c5"},
      {.text = u"x\u0340", .composed = u"x\u0300"},
      {.text = u"\u1100\u1161", .composed = u"\uac00"},
      {.text = u"q\u0307\u0323", .composed = u"q\u0323\u0307"},
      // Composed already, though the units' bits together reach U+0300.
      {.text = u"\u0201\u0102\u02ff", .composed = u"\u0201\u0102\u02ff"},
      {.text = u"\u00ff\u0100", .composed = u"\u00ff\u0100"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    kf::Hasher text(kf::SipKey{});
    text.combineText(c.text);
    kf::Hasher units(kf::SipKey{});
    // Feeds the composed units straight from memory, two bytes each, so the expected bytes have
    // the low byte first only on a little-endian machine.
    units.combineBytes(
        std::string(reinterpret_cast<const char*>(c.composed.data()), c.composed.size() * 2) +
        "\xFF\xFF");
    EXPECT_EQ(text.finish(), units.finish());
  }
}

}  // namespace
