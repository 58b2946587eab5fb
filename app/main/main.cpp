#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/ui/KestrowApp.h"
#include "platform/base/MainThread.h"

int main(int argc, char** argv) {
  kf::markMainThread();
  const kestrow::shell::LaunchConfig& config = kestrow::shell::LaunchConfig::current();
  // Checked before the toolkit starts: a refused background run never touches the display.
  if (const auto refusal = kestrow::shell::backgroundLaunchRefusal(config)) {
    std::fputs(refusal->message.c_str(), stderr);
    return refusal->exitStatus;
  }
  kestrow::shell::ui::KestrowApp app(config);
  return app.run(std::vector<std::string>(argv, argv + argc));
}
