/*
 * Checks UUID text and the Base64 codecs at their exact textual edges. Generated identifiers are
 * judged by shape and distinctness, while parsing and decoding are judged by fixed vectors and by
 * tables of near misses. Refusal arrives as std::nullopt, so bad input is reported by value.
 */
#include <set>

#include <gtest/gtest.h>

#include "platform/base/Base64.h"
#include "platform/base/Uuid.h"

namespace {

TEST(Uuid, makesUpperCaseVersionFourText) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string text = kf::uuidString();
    SCOPED_TRACE(text);
    // Fatal, because the fixed indexes 14 and 19 read below need a text of full length.
    ASSERT_EQ(text.size(), 36u);
    for (size_t j = 0; j < text.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(text[j], '-');
      } else {
        EXPECT_TRUE((text[j] >= '0' && text[j] <= '9') || (text[j] >= 'A' && text[j] <= 'F'));
      }
    }
    // Index 14 opens the third group and holds the version digit; index 19 opens the fourth, where
    // the variant bits 10xx leave only 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    seen.insert(text);
  }
  // The set drops repeats, so 50 entries mean that no two texts were equal.
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(kf::uuidText().size(), 36u);
}

TEST(Uuid, parsesEitherCaseAndRefusesOtherForms) {
  auto upper = kf::Uuid::parse(std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
  auto lower = kf::Uuid::parse(std::string_view("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(*upper, *lower);
  EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(kf::Uuid::parse(kf::TextView(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), upper);
  // Several near misses keep the length of 36, such as the one with a shifted hyphen and the one
  // with a leading space, so a length check alone can't refuse them.
  const std::string_view bad[] = {
      "",
      "E621E1F8C36C495A93FC0C247A3E6E5F",
      "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
      "E621E1F8-C36C-495A93FC--0C247A3E6E5F",
      " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kf::Uuid::parse(text), std::nullopt);
  }
  // U+FF26 is a fullwidth F: one UTF-16 unit, so the length still fits, but not a hexadecimal
  // digit.
  EXPECT_EQ(kf::Uuid::parse(kf::TextView(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5\uFF26")),
            std::nullopt);
}

TEST(Base64, encodesAndDecodesRfcVectors) {
  struct Case {
    std::string bytes;
    std::string padded;
    std::string url;
  };
  // The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, the two places where the
  // alphabets differ.
  const Case cases[] = {
      {.bytes = "", .padded = "", .url = ""},
      {.bytes = "f", .padded = "Zg==", .url = "Zg"},
      {.bytes = "fo", .padded = "Zm8=", .url = "Zm8"},
      {.bytes = "foo", .padded = "Zm9v", .url = "Zm9v"},
      {.bytes = "foobar", .padded = "Zm9vYmFy", .url = "Zm9vYmFy"},
      {.bytes = "\xFB\xFF\xBF", .padded = "+/+/", .url = "-_-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.padded);
    EXPECT_EQ(kf::base64Encode(c.bytes), c.padded);
    EXPECT_EQ(kf::base64Decode(c.padded), c.bytes);
    EXPECT_EQ(kf::base64UrlEncode(c.bytes), c.url);
    EXPECT_EQ(kf::base64UrlDecode(c.url), c.bytes);
  }
  // Padding is accepted here although the URL encoder leaves it out.
  EXPECT_EQ(kf::base64UrlDecode("Zg=="), "f");
}

TEST(Base64, strictDecodingRefusesSloppyInput) {
  const std::string_view bad[] = {"Zg",    "Zg=",      "Z===",     "Zm9v\n", " Zm9v",
                                  "Zm 9v", "Zm9v====", "Zg==Zg==", "-_-_",   "Zm9\xC3\xA9"};
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kf::base64Decode(text), std::nullopt);
  }
  EXPECT_EQ(kf::base64UrlDecode("+/+/"), std::nullopt);
  // One character carries six bits, too few for a byte.
  EXPECT_EQ(kf::base64UrlDecode("Z"), std::nullopt);
}

}  // namespace
