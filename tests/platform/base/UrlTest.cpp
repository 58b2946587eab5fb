/*
 * Compares the percent-encoding of UTF-16 text with exact expected strings, over several allowed
 * sets, and requires no value at all for text with an unpaired surrogate.
 */
#include <gtest/gtest.h>

#include "platform/base/Url.h"

namespace {

TEST(PercentEncoding, escapesUtf8BytesOutsideTheAllowedSet) {
  struct Case {
    std::u16string text;
    const kf::UrlAllowedCharacters* allowed;
    std::string encoded;
  };
  // Narrowing the query set escapes the delimiters too: & in the text becomes %26, while / is
  // still allowed and stays.
  const auto noteLink = kf::urlQueryAllowed.removing("&+=?#()");
  // The emoji is two UTF-16 units but must give one four-byte UTF-8 sequence, not an escape per
  // surrogate.
  const Case cases[] = {
      {u"", &kf::urlQueryAllowed, ""},
      {u"My Note", &kf::urlQueryAllowed, "My%20Note"},
      {u"a&b=c?d/e", &kf::urlQueryAllowed, "a&b=c?d/e"},
      {u"a&b=c?d/e#(f)+", &noteLink, "a%26b%3Dc%3Fd/e%23%28f%29%2B"},
      {u"-._~!$'*,;:@", &noteLink, "-._~!$'*,;:@"},
      {u"é", &kf::urlQueryAllowed, "%C3%A9"},
      {u"€", &kf::urlQueryAllowed, "%E2%82%AC"},
      {u"\U0001F600", &kf::urlQueryAllowed, "%F0%9F%98%80"},
      {u"a/b:c", &kf::urlUnreservedAllowed, "a%2Fb%3Ac"},
      {u"%\n\"", &kf::urlQueryAllowed, "%25%0A%22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(kf::percentEncoded(c.text, *c.allowed), c.encoded);
  }
}

TEST(PercentEncoding, refusesLoneSurrogates) {
  EXPECT_EQ(kf::percentEncoded(std::u16string{u'a', char16_t{0xD800}}, kf::urlQueryAllowed),
            std::nullopt);
  EXPECT_EQ(kf::percentEncoded(std::u16string{char16_t{0xDC00}, u'a'}, kf::urlQueryAllowed),
            std::nullopt);
}

}  // namespace
