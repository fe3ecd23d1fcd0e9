// Flag parsing over the program's own command tree: any command line, one
// word per line of the input, selects a command and parses its flags
// without failing hard; a parse error is a message, never a crash; and no
// parse changes the selected command's usage text (it shows the defaults,
// not what was given). Nothing is run: a command would reach a server.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "cli/command.h"
#include "fuzz/fuzz_check.h"
#include "objectstore/entry/entry.h"
#include "plugin/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::string_view word : base::Pieces(text, '\n')) words.emplace_back(word);

  plugin::PluginDescriptor descriptor = objectstore::NewDescriptor();
  base::Result<plugin::Plugin> built = objectstore::NewObjectStorePlugin(&descriptor);
  fuzz::Require(built.ok(), "the command tree builds");
  cli::Command& root = *built->cmd;

  (void)root.PositionalIndices(words);
  base::Result<cli::Command::FindResult> found = root.Find(words);
  if (!found.ok()) {
    fuzz::Require(!found.error().message().empty(), "a look-up error has a message");
    return 0;
  }
  cli::Command& cmd = *found->command;
  const std::string usage = cmd.UsageString();
  base::Status parsed = cmd.ParseFlags(found->args);
  fuzz::Require(parsed.ok() || !parsed.error().message().empty(), "a parse error has a message");
  fuzz::Require(cmd.UsageString() == usage, "parsing leaves the usage text as it was");
  if (!words.empty()) (void)cmd.SuggestionsFor(words.front());
  return 0;
}
