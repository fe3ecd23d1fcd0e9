// The objectstore executable. Start-up stays light: the standard streams
// are checked and wrapped (a few fcntl calls), the colour decision is a few
// getenv calls and one isatty; nothing else (no TLS, no files) is set up
// until a command needs it.
#include <string>
#include <vector>

#include "component/terminal.h"
#include "objectstore/entry/entry.h"
#include "objectstore/entry/std_streams.h"

int main(int argc, char** argv) {
  objectstore::SetUpStandardStreams();
  component::InitColorizer();
  int status = objectstore::Main(std::vector<std::string>(argv + 1, argv + argc));
  return objectstore::FinishStandardStreams(status);
}
