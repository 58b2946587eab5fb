// The main-thread work of a link preview: reading a page's first mebibyte for its metadata and
// vetting a host.
#include <string>

#include <benchmark/benchmark.h>

#include "app/linkpreview/LinkMetadataReader.h"
#include "app/net/PublicHosts.h"

namespace {

// A page of about `bytes` bytes: its head with the tags that count, then paragraphs.
std::string page(size_t bytes) {
  std::string html =
      "<html><head><title>A long article</title>"
      "<meta property=\"og:title\" content=\"The story\">"
      "<meta property=\"og:image\" content=\"/images/cover.jpg\">"
      "<link rel=\"icon\" href=\"/favicon.png\"></head><body>";
  while (html.size() < bytes) {
    html += "<p>Some text of the article, <a href=\"/next\">a link</a> and <b>bold</b>.</p>\n";
  }
  return html + "</body></html>";
}

void readMetadataOfAMebibytePage(benchmark::State& state) {
  const std::string html = page(1048576);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kestrow::linkpreview::readLinkMetadata(html, "https://example.com/articles/one"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
}
BENCHMARK(readMetadataOfAMebibytePage)->Unit(benchmark::kMillisecond);

void vetHosts(benchmark::State& state) {
  const char* hosts[] = {"example.com", "[::ffff:10.1.2.3]", "172.16.0.1", "a.local",
                         "www.example.org"};
  for (auto _ : state) {
    for (const char* host : hosts) {
      benchmark::DoNotOptimize(kestrow::net::isPublicLinkPreviewHost(host));
    }
  }
}
BENCHMARK(vetHosts);

}  // namespace

BENCHMARK_MAIN();
