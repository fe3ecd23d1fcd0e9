// The objectstore executable. Start-up stays light: the standard streams
// are checked and wrapped (a few fcntl calls), the log threshold and the
// colour decision are a few getenv calls and one isatty; nothing else (no
// TLS, no files) is set up until a command needs it.
#include <string>
#include <vector>

#include "component/terminal.h"
#include "log/logger.h"
#include "objectstore/entry/entry.h"
#include "objectstore/entry/std_streams.h"

int main(int argc, char** argv) {
  objectstore::SetUpStandardStreams();
  // Before any command runs: an invalid ORN_CLI_LOG_LEVEL is reported on
  // every run, ahead of any other output.
  logging::ReadLogThreshold();
  component::InitColorizer();
  int status = objectstore::Main(std::vector<std::string>(argv + 1, argv + argc));
  return objectstore::FinishStandardStreams(status);
}
