// The highlight.js worker process: serves HighlightJSContextHost's requests on its standard
// input and output, which are one end of a socket pair.

#include <cstdlib>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "core/highlighting/worker/HighlightJSWorker.h"

int main(int argc, char** argv) {
  // A worker busy in a script never reads its socket again, so it must not outlive its host.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return 2;
  kestrow::highlighting::HighlightJSRuntime runtime(argv[1]);
  const int status =
      kestrow::highlighting::serveHighlightJSRequests(STDIN_FILENO, STDOUT_FILENO, runtime);
  // No destructors or exit handlers: the context goes with the process.
  std::_Exit(status);
}
