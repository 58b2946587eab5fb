#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::highlighting {

// highlight.js in a JavaScript context of its own: the main script is evaluated on first use,
// language files the main script lacks (only those of HighlightJSRegistry::perLanguagePacks)
// are evaluated when first asked for. Script exceptions are swallowed; a failure gives none.
// Not thread-safe: the worker process uses it from its one thread.
class HighlightJSRuntime {
 public:
  // `scriptFolder` holds "highlight.min.js" and "languages/<id>.min.js".
  explicit HighlightJSRuntime(std::filesystem::path scriptFolder);
  ~HighlightJSRuntime();
  HighlightJSRuntime(const HighlightJSRuntime&) = delete;
  HighlightJSRuntime& operator=(const HighlightJSRuntime&) = delete;

  // hljs.highlight(code, {language, ignoreIllegals: true}).value; code and HTML in UTF-8.
  [[nodiscard]] std::optional<std::string> highlight(std::string_view code,
                                                     const std::string& language);
  struct Detection {
    std::string language;
    double relevance = 0;
  };
  // hljs.highlightAuto(code): its language (none when empty) and relevance.
  [[nodiscard]] std::optional<Detection> highlightAuto(std::string_view code);

  // Drops the context; the next request loads it again.
  void unload();
  [[nodiscard]] bool isLoaded() const;
  // Language files evaluated in the current context.
  [[nodiscard]] int64_t languageFilesEvaluated() const { return languageFilesEvaluated_; }

 private:
  struct Context;

  [[nodiscard]] bool load();
  [[nodiscard]] bool makeAvailable(const std::string& language);
  [[nodiscard]] std::optional<std::vector<std::string>> listLanguages();

  std::filesystem::path scriptFolder_;
  std::unique_ptr<Context> context_;
  std::set<std::string> loadedLanguages_;
  int64_t languageFilesEvaluated_ = 0;
};

}  // namespace kestrow::highlighting
