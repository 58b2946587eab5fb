/*
 * Pins the exact x-callback URLs that drive Bear and Ulysses step by step: create a note, add
 * text, attach files. Whole strings are compared, so the order of the query items is part of what
 * is checked. Further tests cover the encoding of nested callbacks and of free text, the choice of
 * image format, and the per-application config through which a caller reaches these builders by
 * preset id.
 */
#include <gtest/gtest.h>

#include "app/export/model/ExportDestination.h"
#include "app/export/urls/StepURLBuilders.h"

namespace kestrow::exporting {
namespace {

std::string queryOf(const std::optional<std::string>& url) {
  if (!url) return "<none>";
  const size_t question = url->find('?');
  return question == std::string::npos ? "" : url->substr(question + 1);
}

TEST(StepURLBuilders, buildsEveryStepURLWithItsItemsInOrder) {
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    std::optional<std::string> url;
    std::string expected;
  };
  // Empty text is left out for Bear but sent as "text=" to Ulysses. Bear's extra items come before
  // the text. A group of blanks is dropped, and " Drafts \n" is trimmed to Drafts. The padding of
  // Base64 data is encoded, QQ== becoming QQ%3D%3D, while the comma between keywords stays as it
  // is.
  const Case cases[] = {
      {.name = "bear create, empty text",
       .url = BearURLBuilders::create(u"", none, {}),
       .expected = "bear://x-callback-url/create?open_note=no"},
      {.name = "bear create with extras",
       .url = BearURLBuilders::create(u"Hi", none, {{.name = "title", .value = "T"}}),
       .expected = "bear://x-callback-url/create?title=T&text=Hi&open_note=no"},
      {.name = "bear add-text",
       .url = BearURLBuilders::addText(u"N1", u"more", none),
       .expected = "bear://x-callback-url/add-text?id=N1&text=more&mode=append&new_line=yes"
                   "&open_note=no"},
      {.name = "bear add-file",
       .url = BearURLBuilders::addFile(u"N1", "QUJD", u"a b.png", none),
       .expected = "bear://x-callback-url/add-file?id=N1&file=QUJD&filename=a%20b.png"
                   "&mode=append&open_note=no"},
      {.name = "ulysses new-sheet, empty text",
       .url = UlyssesURLBuilders::newSheet(u"", none, u"   "),
       .expected = "ulysses://x-callback-url/new-sheet?text=&format=markdown&silent-mode=YES"},
      {.name = "ulysses new-sheet with group",
       .url = UlyssesURLBuilders::newSheet(u"x", none, u" Drafts \n"),
       .expected = "ulysses://x-callback-url/new-sheet?text=x&format=markdown&silent-mode=YES"
                   "&group=Drafts"},
      {.name = "ulysses insert",
       .url = UlyssesURLBuilders::insert(u"S", u"t", none),
       .expected = "ulysses://x-callback-url/insert?id=S&text=t&format=markdown&position=end"
                   "&newline=YES&silent-mode=YES"},
      {.name = "ulysses attach-image",
       .url = UlyssesURLBuilders::attachImage(u"S", "QQ==", u"p.JPEG", none),
       .expected = "ulysses://x-callback-url/attach-image?id=S&image=QQ%3D%3D&format=jpg"
                   "&silent-mode=YES"},
      {.name = "ulysses attach-keywords",
       .url = UlyssesURLBuilders::attachKeywords(u"S", u"a,b", u"tok", none),
       .expected = "ulysses://x-callback-url/attach-keywords?id=S&keywords=a,b&access-token=tok"
                   "&silent-mode=YES"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Compares an optional with a string, so a builder that returned no URL fails the case instead
    // of being dereferenced.
    EXPECT_EQ(item.url, item.expected);
  }
}

TEST(StepURLBuilders, putsTheCallbackLastAndFullyEncoded) {
  // The callback is itself a URL with a query. Its colons, slashes, question mark and equals sign
  // are encoded too, so the receiving application reads it as one value. This is stricter than
  // encodeURLParameter, which leaves colons, slashes and question marks alone.
  EXPECT_EQ(queryOf(BearURLBuilders::create(u"", exportStepCallback(u"bear"), {})),
            "open_note=no&x-success=kestrow%3A%2F%2Fx-callback-url%2Fexport-step%3Fapp%3Dbear");
  // A fixed id lets the whole URL be written out below. It appears in upper case with its hyphens,
  // neither of which needs encoding.
  const kf::Uuid destination = *kf::Uuid::parse("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
  EXPECT_EQ(UlyssesURLBuilders::authorize(ulyssesAuthorizeCallback(destination)),
            "ulysses://x-callback-url/authorize?appname=Kestrow&silent-mode=YES&x-success="
            "kestrow%3A%2F%2Fx-callback-url%2Fulysses-authorize%3Fdest-id%3D"
            "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
}

TEST(StepURLBuilders, picksTheUlyssesImageFormatFromTheExtension) {
  struct Case {
    kf::Text fileName;
    std::string format;
  };
  // The text after the last dot decides, whatever its case: a.JPEG gives jpg and a.PDF gives pdf.
  // An extension outside the known formats, such as svg, and a name without one both fall back to
  // png.
  const Case cases[] = {{u"a.JPEG", "jpg"}, {u"a.jpg", "jpg"},    {u"a.PDF", "pdf"},
                        {u"a.gif", "gif"},  {u"a.raw", "raw"},    {u"a.svg", "png"},
                        {u"noext", "png"},  {u"a.tar.Png", "png"}};
  for (const Case& item : cases) {
    SCOPED_TRACE(kf::toUtf8(item.fileName));
    EXPECT_EQ(UlyssesURLBuilders::imageFormat(item.fileName), item.format);
  }
}

TEST(StepURLBuilders, sendsAnyTextSoThatItDecodesBackUnchanged) {
  // Holds the characters that would change the query if sent raw: & ends a parameter, # starts a
  // fragment, + may be read as a space and % starts an escape. Line breaks of both kinds and a
  // letter outside ASCII must survive as well.
  const kf::Text text = u"a & b = c # d + e % f\nline\r\nend \u00E9 x-success=no";
  const std::vector<std::optional<std::string>> urls = {
      BearURLBuilders::create(text, exportStepCallback(u"bear"), {}),
      BearURLBuilders::addText(u"id", text, std::nullopt),
      UlyssesURLBuilders::newSheet(text, exportStepCallback(u"ulysses"), std::nullopt),
      UlyssesURLBuilders::insert(u"id", text, std::nullopt),
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url.value_or("<none>"));
    ASSERT_TRUE(url.has_value());
    const auto parsed = kf::UrlComponents::parse(std::string_view(*url));
    ASSERT_TRUE(parsed.has_value());
    // Parsing must give back the text exactly. A raw & in it would have cut the value off after "a
    // ".
    EXPECT_EQ(parsed->queryValue("text"), kf::toUtf8(text));
  }
}

TEST(StepURLBuilders, configuresBearAndUlyssesOnly) {
  ExportDestination ulysses{.presetId = u"ulysses", .folder = u"Inbox"};
  const auto config = exportAppConfig(ulysses);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->name, u"Ulysses");
  EXPECT_EQ(config->appKey, u"ulysses");
  EXPECT_EQ(config->idParamName, u"targetId");
  // The destination's folder becomes the group. The title passed as an extra item does not appear
  // in the Ulysses URL, unlike in Bear's, where it leads the query.
  EXPECT_EQ(config->buildCreateURL(u"x", std::nullopt, {{.name = "title", .value = "T"}}),
            "ulysses://x-callback-url/new-sheet?text=x&format=markdown&silent-mode=YES"
            "&group=Inbox");
  // The text builder is optional in the config, so it is checked before the call.
  ASSERT_TRUE(config->buildTextURL.has_value());
  // The first ten characters, "id=S&text=", are enough to show that both arguments landed in the
  // right parameters.
  EXPECT_EQ(queryOf((*config->buildTextURL)(u"S", u"t", std::nullopt)).substr(0, 10), "id=S&text=");

  const auto bear = exportAppConfig(ExportDestination{.presetId = u"bear"});
  ASSERT_TRUE(bear.has_value());
  EXPECT_EQ(bear->name, u"Bear");
  EXPECT_EQ(bear->appKey, u"bear");
  EXPECT_EQ(bear->idParamName, u"identifier");
  // For Bear an image goes through add-file, so the config must give the same URL as that builder.
  EXPECT_EQ(bear->buildImageURL(u"N", "QQ==", u"f.png", std::nullopt),
            BearURLBuilders::addFile(u"N", "QQ==", u"f.png", std::nullopt));

  // Preset ids are matched by exact case, so "Bear" finds nothing although "bear" does. Callers
  // have to expect an empty config for the other presets.
  for (const kf::Text presetId : {u"obsidian", u"iaWriter", u"Bear", u""}) {
    SCOPED_TRACE(kf::toUtf8(presetId));
    EXPECT_FALSE(exportAppConfig(ExportDestination{.presetId = presetId}).has_value());
  }
}

}  // namespace
}  // namespace kestrow::exporting
