/*
 * Renders a command tree as roff manual pages and writes them to disk. GenManTree walks the tree
 * depth first and has GenManPage build a page as one string, section by section, from the
 * command's texts and flag sets. Command text passes through Roff, either directly, through
 * Verbatim where the layout must survive, or through Paragraphs for prose. ManPageName supplies
 * both the file names and the SEE ALSO entries, so references and files agree.
 */
#include "plugin/manpage.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "cli/command.h"
#include "cli/flags.h"
#include "plugin/docs.h"

namespace plugin {
namespace {

/// `text` as roff input: backslashes and hyphen-minus signs escaped (an
/// unescaped "-" may print as a hyphen that cannot be copied into a shell),
/// and a line starting with a control character kept as text.
std::string Roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // The zero-width "\&" is needed only at the start of a line, where roff looks for requests:
    // ".a-b" becomes "\&.a\-b".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

/// Lines kept as they are (no filling, no adjusting), like a Markdown code
/// block.
std::string Verbatim(std::string_view text) {
  std::string block = Roff(text);
  // ".fi" counts as a request only at the start of a line; glued to the last text line it would
  // print as text and leave filling off.
  if (!block.empty() && block.back() != '\n') block += '\n';
  return ".nf\n" + block + ".fi\n";
}

/// Prose: filled, with an empty line starting a new paragraph and a line
/// that starts with a blank kept on its own line.
std::string Paragraphs(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      // Blank lines before the first text add nothing, so the section does not open with an empty
      // paragraph.
      if (!out.empty()) out += ".PP\n";
    } else {
      if (std::isspace(static_cast<unsigned char>(line.front()))) out += ".br\n";
      out += Roff(line) + "\n";
    }
    start = end + 1;
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Listed(const cli::Command& child) {
  return child.IsAvailableCommand() && !child.IsAdditionalHelpTopicCommand();
}

std::string Reference(const cli::Command& cmd) {
  return "\\fB" + Roff(ManPageName(cmd)) + "\\fR(1)";
}

}  // namespace

std::string ManPageName(const cli::Command& cmd) {
  std::string path = cmd.CommandPath();
  const cli::Command* root = &cmd;
  while (root->HasParent()) root = root->Parent();
  if (root != &cmd) {
    // The trailing blank makes the prefix end at a word: host "orn" is cut from "orn objectstore"
    // but not from "ornament get".
    const std::string host = root->CommandPath() + " ";
    if (path.rfind(host, 0) == 0) path.erase(0, host.size());
  }
  for (char& c : path) {
    if (c == ' ') c = '-';
  }
  return path;
}

std::string GenManPage(cli::Command& cmd, std::string_view source) {
  cmd.InitDefaultHelpCmd();
  cmd.InitDefaultHelpFlag();

  const std::string name = ManPageName(cmd);
  // Upper has to run before Roff, since escapes are case-sensitive and "\e" would turn into "\E".
  std::string page =
      ".TH \"" + Roff(Upper(name)) + "\" \"1\" \"\" \"" + Roff(source) + "\" \"User Commands\"\n";
  page += ".SH NAME\n" + Roff(name) + " \\- " + Roff(cmd.short_desc) + "\n";
  if (cmd.Runnable()) page += ".SH SYNOPSIS\n" + Verbatim(cmd.UseLine());
  page += ".SH DESCRIPTION\n" + Paragraphs(cmd.long_desc.empty() ? cmd.short_desc : cmd.long_desc);

  cli::FlagSet local = cmd.LocalFlags();
  if (local.HasAvailableFlags()) page += ".SH OPTIONS\n" + Verbatim(local.FlagUsages());
  cli::FlagSet inherited = cmd.InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    page += ".SH OPTIONS INHERITED FROM PARENT COMMANDS\n" + Verbatim(inherited.FlagUsages());
  }
  if (cmd.HasExample()) page += ".SH EXAMPLES\n" + Verbatim(cmd.example);

  std::vector<std::string> see_also;
  if (cmd.HasParent() && cmd.Parent()->HasParent()) see_also.push_back(Reference(*cmd.Parent()));
  for (cli::Command* child : cmd.ChildrenSorted()) {
    if (Listed(*child)) see_also.push_back(Reference(*child));
  }
  if (!see_also.empty()) {
    page += ".SH SEE ALSO\n";
    for (size_t i = 0; i < see_also.size(); ++i) {
      page += see_also[i] + (i + 1 < see_also.size() ? ",\n" : "\n");
    }
  }
  return page;
}

base::Status GenManTree(cli::Command& root, const std::string& dir, std::string_view source) {
  for (cli::Command* child : root.ChildrenSorted()) {
    if (!Listed(*child)) continue;
    base::Status done = GenManTree(*child, dir, source);
    if (!done.ok()) return done;
  }
  // Tested after the loop, so a root without a parent still gets its descendants written and only
  // its own page is left out.
  if (!root.HasParent()) return base::Ok();
  const std::string file =
      (std::filesystem::path(dir) / (ManPageName(root) + ".1")).lexically_normal();
  return WritePage(file, GenManPage(root, source));
}

}  // namespace plugin
