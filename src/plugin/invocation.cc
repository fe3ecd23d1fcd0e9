/*
 * Turns the host's environment variables into an InvocationContext and relates its source path to
 * the command tree. SplitPath breaks a path into words, FindSubCommandByHierarchy walks them
 * downwards, and HierarchyFromMappedCommandPath climbs from a command up to the place found. That
 * walk compares names only, whereas UpdateCommandLevelMapEntries uses the command library's own
 * look-up, which also follows aliases.
 */
#include "plugin/invocation.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"

namespace plugin {
namespace {

// Unset and empty variables give the same result. The value is copied at once because later
// changes to the environment can invalidate the pointer.
std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

InvocationContext::InvocationContext(std::string invoked_group, std::string invoked_command,
                                     std::string source_command_path)
    : invoked_group_(std::move(invoked_group)),
      invoked_command_(std::move(invoked_command)),
      source_command_path_(std::move(source_command_path)) {}

std::string InvocationContext::CLIInvocationString() const {
  return BuildInvocationString({"orn", invoked_group_, invoked_command_});
}

std::string InvocationContext::CLIInvocationStringForCommand(cli::Command& cmd) const {
  base::Result<std::vector<std::string>> names =
      HierarchyFromMappedCommandPath(source_command_path_, cmd);
  if (!names.ok()) return CLIInvocationString();
  // For the mapped command itself the joined names are empty and get dropped, so no trailing blank
  // appears.
  return BuildInvocationString({CLIInvocationString(), base::Join(*names, " ")});
}

std::string InvocationContext::InvokedCommandName() const { return invoked_command_; }

std::string InvocationContext::InvokedGroupPath() const {
  return base::Join(SplitPath(invoked_group_), " ");
}

std::string InvocationContext::MappedSourceCommandPath() const {
  return base::Join(SplitPath(source_command_path_), " ");
}

std::optional<InvocationContext> GetInvocationContext() {
  std::string group = Getenv("ORN_CLI_INVOKED_GROUP");
  std::string command = Getenv("ORN_CLI_INVOKED_COMMAND");
  // The mapped-from variable alone does not produce a context; a group or a command is required.
  if (group.empty() && command.empty()) return std::nullopt;
  return InvocationContext(std::move(group), std::move(command),
                           Getenv("ORN_CLI_COMMAND_MAPPED_FROM"));
}

// `start` and `i` are byte offsets. For "a  b" the first blank closes the word at 0, the second
// finds no open word, and "b" opens at 3 and is added after the loop.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> words;
  size_t start = 0;
  bool in_word = false;
  size_t i = 0;
  while (i < path.size()) {
    // Decoding whole code points recognises white space that takes several bytes. The loop moves
    // on by `d.size`, so it ends only if each decode consumes at least one byte.
    const base::DecodedRune d = base::DecodeRune(path.substr(i));
    if (base::IsUnicodeSpace(d.rune)) {
      if (in_word) words.emplace_back(path.substr(start, i - start));
      in_word = false;
    } else if (!in_word) {
      start = i;
      in_word = true;
    }
    i += d.size;
  }
  if (in_word) words.emplace_back(path.substr(start));
  return words;
}

std::string BuildInvocationString(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    // Trimming serves only this test; the text is appended as given, so {"  orn", "", "get"} gives
    // "  orn get".
    if (base::TrimRightUnicodeSpace(text).empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

bool MatchOnCommandName(const cli::Command& cmd, std::string_view name) {
  return cmd.Name() == name;
}

HierarchyMatch FindSubCommandByHierarchy(cli::Command* start, const std::vector<std::string>& names,
                                         const CommandMatcher& matcher) {
  // A path made only of white space also arrives here as an empty list and so resolves to `start`.
  if (names.empty()) return {start, start->Parent()};
  const std::vector<cli::Command*> children = start->ChildrenSorted();
  if (names.size() == 1) {
    for (cli::Command* child : children) {
      if (matcher(*child, names[0])) return {child, start};
    }
    return {nullptr, start};
  }
  for (cli::Command* child : children) {
    if (child->Name() == names[0]) {
      // The first child with this name is final: if the remaining names fail below it, no sibling
      // is tried. The list shrinks by one per level until the single-name case ends the recursion.
      return FindSubCommandByHierarchy(child, {names.begin() + 1, names.end()}, matcher);
    }
  }
  return {nullptr, nullptr};
}

base::Result<std::vector<std::string>> HierarchyFromMappedCommandPath(std::string_view mapped_path,
                                                                      cli::Command& cmd) {
  cli::Command* root = &cmd;
  while (root->Parent() != nullptr) root = root->Parent();
  cli::Command* anchor = root;
  if (!mapped_path.empty()) {
    // When the path names no command the anchor becomes null. The climb below then never meets it
    // and ends in the error at the root.
    anchor = FindSubCommandByHierarchy(root, SplitPath(mapped_path), MatchOnCommandName).command;
  }
  std::vector<std::string> names;
  // Climbing collects names bottom up. For root > a > b > c with mapped path "a" and `cmd` c it
  // gathers c, b and stops at a; reversing gives b, c.
  for (cli::Command* c = &cmd; c != anchor; c = c->Parent()) {
    if (c->Parent() == nullptr) {
      return base::Errorf("fail to locate mapped command path '{}'", mapped_path);
    }
    names.push_back(c->Name());
  }
  std::reverse(names.begin(), names.end());
  return names;
}

void UpdateCommandLevelMapEntries(cli::Command& cmd, PluginDescriptor* descriptor) {
  if (descriptor == nullptr || descriptor->command_map.empty()) return;
  cli::Command* root = cmd.Parent();
  if (root == nullptr) return;
  for (CommandMapEntry& entry : descriptor->command_map) {
    if (entry.source_command_path.empty()) continue;
    // The facility's look-up follows names and aliases as far as they match;
    // matching nothing below the root means there is no source command.
    base::Result<cli::Command::FindResult> found = root->Find(SplitPath(entry.source_command_path));
    // An entry that resolves to nothing below the root is passed over, so the root's own
    // description and aliases are never copied into it.
    if (!found.ok() || found->command == root) continue;
    const cli::Command& source = *found->command;
    // Only empty fields are filled, so values already set in the descriptor win, and a repeated
    // call leaves filled fields alone.
    if (entry.aliases.empty()) entry.aliases = source.aliases;
    if (entry.description.empty()) entry.description = source.short_desc;
  }
}

}  // namespace plugin
