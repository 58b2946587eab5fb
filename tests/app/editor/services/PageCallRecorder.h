/*
 * Stores the arguments of several page calls that its base class accepts without keeping, so that
 * tests can check them afterwards. Calls that the base does store still land in the inherited
 * lists, because only methods with empty bodies there are overridden.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/app/editor/services/RecordingBridge.h"

// Records the page calls of the pushers, decorations and line states besides what the
// recording bridge keeps.
namespace kestrow::editor::testing {

class PageCallRecorder : public RecordingBridge {
 public:
  struct ThemeCall {
    ThemeTokens tokens;
    ThemeOverrides overrides;
    bool isDark = false;
  };
  struct PrefixCall {
    std::vector<PrefixMappingEntry> entries;
    std::optional<std::string> escape;
  };

  // Each call adds one entry to its list, in call order. A call with an empty list adds an empty
  // entry, so it can be told from no call at all. The order between calls of different kinds is
  // not kept.
  std::vector<ThemeCall> themes;
  std::vector<PrefixCall> prefixMappings;
  std::vector<EditorConfig> configs;
  std::vector<std::vector<EditorShortcutBinding>> shortcuts;
  std::vector<EditorAppearance> appearances;
  std::vector<std::vector<CodeBlockDecorationOp>> decorations;
  // Holds a replacement limited to a range of lines, kept apart from actionLines, which takes the
  // calls that pass resolutions without a range.
  struct ActionLineRun {
    double fromLine = 0;
    double toLine = 0;
    std::vector<ActionLineResolution> resolutions;
  };
  std::vector<std::vector<ActionLineResolution>> actionLines;
  std::vector<ActionLineRun> actionLineRuns;

  // A theme passed through setInitialConfig does not show up in this list, since that method keeps
  // its empty body.
  void setTheme(const ThemeTokens& tokens, const ThemeOverrides& overrides, bool isDark) override {
    themes.push_back({tokens, overrides, isDark});
  }
  void setPrefixMapping(const std::vector<PrefixMappingEntry>& entries,
                        const std::optional<std::string>& escape) override {
    prefixMappings.push_back({entries, escape});
  }
  void setEditorConfig(const EditorConfig& config) override { configs.push_back(config); }
  void setEditorShortcuts(const std::vector<EditorShortcutBinding>& bindings) override {
    shortcuts.push_back(bindings);
  }
  void setEditorAppearance(const EditorAppearance& appearance) override {
    appearances.push_back(appearance);
  }
  void setCodeBlockDecorations(const std::vector<CodeBlockDecorationOp>& ops) override {
    decorations.push_back(ops);
  }
  void setActionLineResolutions(const std::vector<ActionLineResolution>& resolutions) override {
    actionLines.push_back(resolutions);
  }
  void replaceActionLineResolutions(double fromLine, double toLine,
                                    const std::vector<ActionLineResolution>& resolutions) override {
    actionLineRuns.push_back({.fromLine = fromLine, .toLine = toLine, .resolutions = resolutions});
  }
};

}  // namespace kestrow::editor::testing
