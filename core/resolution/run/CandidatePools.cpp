#include "core/resolution/run/CandidatePools.h"

#include "core/markup/Tokenizer.h"

namespace kestrow::resolution::ResolutionCore {

search::SharedWordList displayWords(kf::TextView text, const TextTransform& displayText,
                                    WordsMemo& memo) {
  kf::Text display = displayText(text);
  if (const auto found = memo.byText.find(display); found != memo.byText.end()) {
    return found->second;
  }
  search::SharedWordList words = markup::Tokenizer::foldedWords(display);
  memo.byText.emplace(std::move(display), words);
  return words;
}

}  // namespace kestrow::resolution::ResolutionCore
