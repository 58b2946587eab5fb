/*
 * Stands in for the desktop's URL opener in tests. Whether a handler exists and whether opening
 * succeeds are set separately, so a refusal by an installed application can be played too.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/export/urls/URLEncoding.h"
#include "app/export/urls/URLOpening.h"

namespace kestrow::exporting::testing {

// Knows handlers for the given schemes; records what it was asked to open.
class FakeUrlOpener final : public UrlOpener {
 public:
  explicit FakeUrlOpener(std::set<std::string> schemes, bool accepts = true)
      : schemes_(std::move(schemes)), accepts_(accepts) {}

  [[nodiscard]] bool hasApplicationFor(const std::string& url) const override {
    // Text without a readable scheme has no handler.
    const auto scheme = urlScheme(url);
    return scheme && schemes_.contains(*scheme);
  }
  [[nodiscard]] bool open(const std::string& url) override {
    // Recorded before answering, so refused URLs are listed as well.
    opened.push_back(url);
    return accepts_;
  }

  std::vector<std::string> opened;

 private:
  std::set<std::string> schemes_;
  bool accepts_;
};

}  // namespace kestrow::exporting::testing
