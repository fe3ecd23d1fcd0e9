/*
 * Renders a command's usage text from separate sections that PrintHelp concatenates. The pieces
 * that show an invocation or path read the context from the environment and branch on whether it
 * is mapped. In the mapped case the invoked group and command stand in for the tree's own path,
 * and HierarchyFromMappedCommandPath supplies the names between the mapped source and the command
 * shown. Nothing is cached, so the sections agree with each other only while the environment stays
 * unchanged during one rendering.
 */
#include "plugin/help.h"

#include <algorithm>
#include <vector>

#include "base/strings.h"
#include "component/terminal.h"

namespace plugin {
namespace {

/// Command and path columns are never narrower than this.
constexpr size_t kMinPadding = 11;

/// The context when the host invoked this command under a mapped name, else null.
const InvocationContext* Mapped(const std::optional<InvocationContext>& context) {
  // The pointer refers into the caller's optional, so that optional must outlive every use of the
  // result.
  return context.has_value() && context->IsMapped() ? &*context : nullptr;
}

// An empty group drops out instead of leaving a leading blank: "" and "store" give "store".
std::string Inv(const InvocationContext& context) {
  return BuildInvocationString({context.invoked_group(), context.invoked_command()});
}

bool IsBlank(std::string_view s) { return base::TrimRightUnicodeSpace(s).empty(); }

std::string Title(std::string_view title) { return component::Bold(title) + "\n"; }

std::string BoldText(std::string_view s) { return component::Bold(s); }
std::string UnderlineText(std::string_view s) { return component::Underline(s); }
std::string TrimTrailingSpace(std::string_view s) {
  return std::string(base::TrimRightUnicodeSpace(s));
}

// The signature of each function selects the variant alternative held in `fn`, so a caller has to
// know or test which one is active. A function with another signature needs a new alternative in
// TemplateFunc.
constexpr std::array<TemplateFunc, 6> kTemplateFuncs = {{
    {"printHelp", &PrintHelp},
    {"rpad", &component::Rpad},
    {"bold", &BoldText},
    {"underline", &UnderlineText},
    {"trimTrailingWhitespaces", &TrimTrailingSpace},
    {"beginsWith", &component::BeginsWith},
}};

}  // namespace

std::string UseLineEx(cli::Command& cmd, const std::optional<InvocationContext>& context) {
  const InvocationContext* mapped = Mapped(context);
  if (mapped == nullptr) return cmd.UseLine();
  std::string inv = Inv(*mapped);
  base::Result<std::vector<std::string>> found =
      HierarchyFromMappedCommandPath(mapped->source_command_path(), cmd);
  // Failure means `cmd` is not at or below the mapped source, so no names can be appended to the
  // invocation.
  if (!found.ok()) return inv;
  std::vector<std::string> names = std::move(found).value();
  // Names are present when `cmd` lies below the mapped command. With invocation "store", names
  // {"get"} and use "get KEY", the result is "store get KEY".
  if (!names.empty()) {
    // The use line carries the argument words; it replaces the bare name.
    if (component::BeginsWith(cmd.use, names.back())) names.back() = cmd.use;
    return inv + " " + base::Join(names, " ");
  }
  const std::string name = cmd.Name();
  // Here `cmd` is the mapped command itself, so its own name is cut off and the rest of the use
  // line kept with its leading blank: invocation "store" and use "bucket NAME" give "store NAME".
  if (component::BeginsWith(cmd.use, name)) return inv + cmd.use.substr(name.size());
  return inv;
}

std::string CommandPathEx(cli::Command& cmd, const std::optional<InvocationContext>& context) {
  const InvocationContext* mapped = Mapped(context);
  if (mapped == nullptr) return cmd.CommandPath();
  return Inv(*mapped);
}

std::string AliasesWithMappedName(cli::Command& cmd) {
  std::string name = cmd.Name();
  // A display name annotation takes precedence over the mapping; the environment is not read in
  // that case.
  if (cmd.annotations.contains(std::string(cli::kCommandDisplayNameAnnotation))) {
    name = cmd.DisplayName();
  } else if (std::optional<InvocationContext> context = GetInvocationContext();
             const InvocationContext* mapped = Mapped(context)) {
    base::Result<std::vector<std::string>> names =
        HierarchyFromMappedCommandPath(mapped->source_command_path(), cmd);
    // An empty list identifies `cmd` as the mapped command. A descendant keeps its own name,
    // because the user's word replaced only the command above it.
    if (names.ok() && names->empty()) name = mapped->invoked_command();
  }
  std::vector<std::string> all{name};
  all.insert(all.end(), cmd.aliases.begin(), cmd.aliases.end());
  return base::Join(all, ", ");
}

std::string FormatUsageHelpSection(cli::Command& cmd) {
  const std::optional<InvocationContext> context = GetInvocationContext();
  std::string out = Title("Usage:");
  if (cmd.Runnable()) {
    // The two leading blanks are the indentation; they survive because BuildInvocationString does
    // not trim what it joins.
    out += BuildInvocationString({"  orn", UseLineEx(cmd, context)}) + "\n";
  }
  if (cmd.HasAvailableSubCommands()) {
    if (cmd.Runnable()) out += "\n";
    out += BuildInvocationString({"  orn", CommandPathEx(cmd, context), "[command]"}) + "\n";
  }
  return out;
}

std::string FormatHelpFooter(cli::Command& cmd) {
  if (!cmd.HasAvailableSubCommands()) return "";
  const std::string path = CommandPathEx(cmd, GetInvocationContext());
  std::vector<std::string> parts;
  // A tree whose root is the host itself already starts its paths with "orn".
  if (!component::BeginsWith(cmd.CommandPath(), "orn ")) parts.emplace_back("orn");
  // A blank path is left out, since joining it would put extra blanks between "orn" and
  // "[command]".
  if (!IsBlank(path)) parts.push_back(path);
  // This last part holds the quote that closes the one opened in the return statement, so it has
  // to stay last.
  parts.emplace_back("[command] --help\" for more information about a command.\n");
  return "\nUse \"" + base::Join(parts, " ");
}

std::string PrintHelp(cli::Command& cmd) {
  std::string out = FormatUsageHelpSection(cmd);
  if (!cmd.aliases.empty()) {
    out += "\n" + Title("Aliases:") + "  " + AliasesWithMappedName(cmd) + "\n";
  }
  if (cmd.HasExample()) {
    out += "\n" + Title("Examples:") + "  " + cmd.example + "\n";
  }
  if (cmd.HasAvailableSubCommands()) {
    out += "\n" + Title("Available Commands:");
    // The longest name sets the column once it exceeds the minimum: a maximum of 4 gives width 11,
    // a maximum of 15 gives 15.
    const int width = static_cast<int>(std::max(cmd.MaxChildNameLen(), kMinPadding));
    for (cli::Command* child : cmd.ChildrenSorted()) {
      if (!child->IsAvailableCommand()) continue;
      out += "  " + component::Rpad(child->Name(), width) + " " + child->short_desc + "\n";
    }
  }
  if (cmd.HasAvailableLocalFlags()) {
    out += "\n" + Title("Flags:") + cmd.LocalFlags().FlagUsages();
  }
  if (cmd.HasAvailableInheritedFlags()) {
    out += "\n" + Title("Global Flags:") + cmd.InheritedFlags().FlagUsages();
  }
  if (cmd.HasHelpSubCommands()) {
    out += "\n" + Title("Additional help topics:");
    // This column shows full command paths, so its width comes from path lengths and not from name
    // lengths.
    const int width = static_cast<int>(std::max(cmd.MaxChildCommandPathLen(), kMinPadding));
    for (cli::Command* child : cmd.ChildrenSorted()) {
      if (!child->IsAdditionalHelpTopicCommand()) continue;
      out += "  " + component::Rpad(child->CommandPath(), width) + " " + child->short_desc + "\n";
    }
  }
  out += FormatHelpFooter(cmd);
  return out;
}

const std::array<TemplateFunc, 6>& TemplateFuncs() { return kTemplateFuncs; }

const TemplateFunc* FindTemplateFunc(std::string_view name) {
  for (const TemplateFunc& f : kTemplateFuncs) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace plugin
