// The objectstore executable. Start-up stays light: the colour decision is
// a few getenv calls and one isatty; nothing else (no TLS, no files) is set
// up until a command needs it.
#include <string>
#include <vector>

#include "component/terminal.h"
#include "objectstore/entry/entry.h"

int main(int argc, char** argv) {
  component::InitColorizer();
  return objectstore::Main(std::vector<std::string>(argv + 1, argv + argc));
}
