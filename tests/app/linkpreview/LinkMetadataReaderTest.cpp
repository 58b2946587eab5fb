/*
 * Feeds small pages to readLinkMetadata together with the page's own address and compares the
 * whole LinkPageMetadata, so a field that a case leaves out must come back at its default.
 */
#include <gtest/gtest.h>

#include "app/linkpreview/LinkMetadataReader.h"

namespace kestrow::linkpreview {
namespace {

TEST(LinkMetadataReader, readsOpenGraphThenTheTitleAndResolvesAddresses) {
  struct Case {
    const char* name;
    const char* html;
    LinkPageMetadata expected;
  };
  // Relative addresses resolve against this page: /img/cover.png starts at the host, icons/fav.png
  // at /articles/, and //img.example.org/a.jpg takes over https.
  const char* page = "https://example.com/articles/one.html";
  // A page without an icon link gets /favicon.ico of its host, even when it is empty or not HTML.
  // An icon link with a file: address is dropped without that fallback, so its case expects
  // nothing at all.
  const Case cases[] = {
      {"open graph",
       "<html><head><title>Plain</title><meta property=\"og:title\" content=\" The  Story \">"
       "<meta property=\"og:image\" content=\"/img/cover.png\">"
       "<meta property=\"og:video\" content=\"https://cdn.example.com/v.mp4\">"
       "<link rel=\"shortcut icon\" href=\"icons/fav.png\"></head></html>",
       {.title = "The Story",
        .imageURL = "https://example.com/img/cover.png",
        .iconURL = "https://example.com/articles/icons/fav.png",
        .remoteVideoURL = "https://cdn.example.com/v.mp4",
        .isVideo = true}},
      {"title only",
       "<title>\n  Just a\tpage </title><p>text",
       {.title = "Just a page", .iconURL = "https://example.com/favicon.ico"}},
      {"video type, name attributes, odd case",
       "<META NAME=\"OG:TYPE\" CONTENT=\"video.movie\"><meta name=\"og:image:secure_url\" "
       "content=\"//img.example.org/a.jpg\">",
       {.imageURL = "https://img.example.org/a.jpg",
        .iconURL = "https://example.com/favicon.ico",
        .isVideo = true}},
      {"non-web addresses are dropped",
       "<meta property=\"og:image\" content=\"javascript:alert(1)\">"
       "<link rel=\"icon\" href=\"file:///etc/passwd\"><title></title>",
       {}},
      {"not html", "\x89PNG\r\n\x1a\n binary", {.iconURL = "https://example.com/favicon.ico"}},
      {"empty", "", {.iconURL = "https://example.com/favicon.ico"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readLinkMetadata(c.html, page), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::linkpreview
