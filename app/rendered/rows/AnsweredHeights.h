#pragma once

#include <functional>
#include <vector>

namespace kestrow::rendered {

// The heights a height-for-width widget gave the toolkit since it last queued a resize, by the
// width each was asked for. The toolkit keeps every answer in its measure cache until the widget
// queues a resize, and reads it back for any later measure at that width (the window resized
// back, a parent measuring ahead). A widget whose content changed may therefore skip the resize,
// and the layout of the whole window a resize asks for, only when every answer it gave still
// holds for the new content; it then only needs drawing again. Main thread.
class AnsweredHeights {
 public:
  // The toolkit was told `height` for `forWidth` (-1: for no width).
  void record(int forWidth, int height);
  // Whether `heightAt` gives every recorded width the height recorded for it. More widths than
  // are worth measuring again count as a change.
  [[nodiscard]] bool holdUnder(const std::function<int(int forWidth)>& heightAt) const;
  // A resize was queued: the toolkit forgot every answer.
  void clear() { answers_.clear(); }

  [[nodiscard]] bool isEmpty() const { return answers_.empty(); }

 private:
  struct Answer {
    int forWidth = 0;
    int height = 0;
  };
  std::vector<Answer> answers_;
};

}  // namespace kestrow::rendered
