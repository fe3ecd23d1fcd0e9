/*
 * Prints shell scripts that ask the program itself for completion candidates, and works out the
 * answers. NewCompletionCommand has a child per shell whose run function fills that shell's
 * template through CompletionScript. When the user completes a word, the script calls the hidden
 * request command with the words typed so far; CompletionAnswer selects the command with Find and
 * answers from flag hooks, flag names, subcommands or the command's own hook. An answer is
 * candidate lines followed by one ":N" line, which all four scripts parse, so its format can only
 * change together with them.
 */
#include "cli/completion.h"

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "cli/command.h"

namespace cli {
namespace {

// Shell function names allow fewer characters than program names.
std::string FunctionName(std::string_view program) {
  std::string out;
  for (char c : program) {
    // Anything but an ASCII letter or digit becomes "_", byte by byte, whatever the locale:
    // "my-tool" gives "my_tool".
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += word ? c : '_';
  }
  return out;
}

// Answers hold one candidate per line, so a description running over a line break would show up as
// a further candidate. Text without a line break is returned whole.
std::string FirstLine(std::string_view s) { return std::string(s.substr(0, s.find('\n'))); }

// A flag's usage as a one-line description: the back quotes that name its
// value in the listing are dropped there too.
std::string FlagDescription(const Flag& f) {
  // Example: "write to `file`" becomes "write to file".
  std::string out;
  for (char c : FirstLine(f.usage())) {
    if (c != '`') out += c;
  }
  return out;
}

// The raw string needs its own delimiter because the script contains a closing parenthesis
// followed by a quote. Output whose last line is not a number counts as directive 1, so nothing is
// offered. Descriptions are cut at the tab. When "=" is a word break and "--out=js" is typed, the
// candidate "--out=json" is shortened to "json", since bash keeps the part up to "=" itself;
// otherwise the flag would appear twice.
constexpr std::string_view kBashScript = R"SCRIPT(# bash completion for @PROG@
# Candidates come from "@PROG@ __complete WORDS... CURRENT": one per line
# (a tab may separate a description), then ":N" with the directive bits
# 1 error, 2 no space, 4 no file completion, 8 file extensions,
# 16 directories only, 32 keep order.
__@FN@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local out
    out=$("${words[0]}" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
    local directive=${out##*$'\n'}
    directive=${directive#:}
    if [[ $out == *$'\n'* ]]; then out=${out%$'\n'*}; else out=""; fi
    [[ $directive =~ ^[0-9]+$ ]] || directive=1

    COMPREPLY=()
    if (( directive & 1 )); then return; fi
    if (( directive & 2 )); then compopt -o nospace 2>/dev/null; fi
    if (( directive & 32 )); then compopt -o nosort 2>/dev/null; fi

    # File names for a flag's value typed after "=" ("--dir=sp") complete
    # that value alone; bash replaces only the text after "=" unless "=" is
    # no word break for it.
    local value=$cur flag=""
    if [[ $cur == -*=* ]]; then
        value=${cur#*=}
        [[ $COMP_WORDBREAKS == *=* ]] || flag=${cur%%=*}=
    fi
    local line
    if (( directive & 8 )); then
        local exts=""
        while IFS= read -r line; do
            [[ -n $line ]] && exts+="${exts:+|}${line%%$'\t'*}"
        done <<< "$out"
        compopt -o filenames 2>/dev/null
        local saved
        saved=$(shopt -p extglob)
        shopt -s extglob
        mapfile -t COMPREPLY < <(compgen -f -X "!*.@($exts)" -- "$value"; compgen -d -- "$value")
        eval "$saved"
        COMPREPLY=("${COMPREPLY[@]/#/$flag}")
        return
    fi
    if (( directive & 16 )); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$value")
        COMPREPLY=("${COMPREPLY[@]/#/$flag}")
        return
    fi

    while IFS= read -r line; do
        [[ -z $line ]] && continue
        line=${line%%$'\t'*}
        [[ $line == "$cur"* ]] && COMPREPLY+=("$line")
    done <<< "$out"
    # Bash replaces only the text after the last word-break character, so
    # "--name=" (and any "x:") is taken off the candidates again.
    local brk=""
    [[ $COMP_WORDBREAKS == *=* ]] && brk+="="
    [[ $COMP_WORDBREAKS == *:* ]] && brk+=":"
    if [[ -n $brk && $cur == *[$brk]* ]]; then
        local lead=${cur%"${cur##*[$brk]}"}
        COMPREPLY=("${COMPREPLY[@]#"$lead"}")
    fi
    if (( ${#COMPREPLY[@]} == 0 && (directive & 4) )); then
        compopt +o default 2>/dev/null
    fi
}

complete -o default -F __@FN@_complete @PROG@
)SCRIPT";

// _describe splits value and description at a colon, so colons inside a value get a backslash
// first: "a:b" is passed as "a\:b". The closing test serves both ways of loading: autoloaded from
// fpath, the file runs as the function itself and has to answer at once; sourced, it only
// registers the function with compdef.
constexpr std::string_view kZshScript = R"SCRIPT(#compdef @PROG@
# zsh completion for @PROG@
# Candidates come from "@PROG@ __complete WORDS... CURRENT": one per line
# (a tab may separate a description), then ":N" with the directive bits
# 1 error, 2 no space, 4 no file completion, 8 file extensions,
# 16 directories only, 32 keep order.
_@FN@() {
    local out directive line value
    local -a lines completions
    out=$(${words[1]} __complete "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null)
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    [[ $directive == <-> ]] || return 1
    lines=("${(@)lines[1,-2]}")
    (( directive & 1 )) && return 1

    # File names for a flag's value typed after "=" ("--file=sp") complete
    # that value alone, the flag kept in front.
    if (( directive & 8 )); then
        local -a globs
        for line in $lines; do
            [[ -n $line ]] && globs+=("*.${line%%$'\t'*}")
        done
        [[ $PREFIX == -*=* ]] && compset -P 1 '*='
        _files -g "(${(j:|:)globs})"
        return
    fi
    if (( directive & 16 )); then
        [[ $PREFIX == -*=* ]] && compset -P 1 '*='
        _files -/
        return
    fi

    for line in $lines; do
        [[ -z $line ]] && continue
        value=${line%%$'\t'*}
        value=${value//:/\\:}
        if (( @DESC@ )) && [[ $line == *$'\t'* ]]; then
            completions+=("${value}:${line#*$'\t'}")
        else
            completions+=("$value")
        fi
    done
    if (( ${#completions} )); then
        local -a opts
        (( directive & 2 )) && opts+=(-S '')
        _describe 'completions' completions $opts
        return
    fi
    (( directive & 4 )) && return
    [[ $PREFIX == -*=* ]] && compset -P 1 '*='
    _files
}

if [[ "${funcstack[1]}" == "_@FN@" ]]; then
    _@FN@ "$@"
else
    compdef _@FN@ @PROG@
fi
)SCRIPT";

// The script is registered with -f, which turns off fish's own file names, so it has to list files
// and directories itself where the directive allows them. Bits are tested by dividing and taking
// the remainder: for directive 6, floor(6 / 4) % 2 is 1, so bit 4 is set, while floor(6 / 8) % 2
// is 0, so bit 8 is not.
constexpr std::string_view kFishScript = R"SCRIPT(# fish completion for @PROG@
# Candidates come from "@PROG@ __complete WORDS... CURRENT": one per line
# (a tab may separate a description), then ":N" with the directive bits
# 1 error, 2 no space, 4 no file completion, 8 file extensions,
# 16 directories only, 32 keep order.
function __@FN@_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l out ($tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    test (count $out) -gt 0; or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    string match -qr '^[0-9]+$' -- $directive; or return
    test (math "floor($directive / 1) % 2") -eq 1; and return

    # File names for a flag's value typed after "=" ("--file=sp") complete
    # that value alone, and each comes back with the flag in front.
    set -l flag ''
    set -l value "$current"
    if string match -qr -- '^-[^=]*=' "$current"
        set flag (string replace -r -- '^([^=]*=).*' '$1' "$current")
        set value (string replace -r -- '^[^=]*=' '' "$current")
    end
    if test (math "floor($directive / 8) % 2") -eq 1
        for line in $out
            set -l ext (string split -f1 \t -- $line)
            for path in (__fish_complete_suffix "$value" ".$ext")
                printf '%s%s\n' "$flag" "$path"
            end
        end
        return
    end
    if test (math "floor($directive / 16) % 2") -eq 1
        for path in (__fish_complete_directories "$value")
            printf '%s%s\n' "$flag" "$path"
        end
        return
    end

    set -l shown 0
    for line in $out
        test -n "$line"; or continue
        set shown 1
        if test @DESC@ -eq 1
            printf '%s\n' $line
        else
            string split -f1 \t -- $line
        end
    end
    if test $shown -eq 0; and test (math "floor($directive / 4) % 2") -eq 0
        for path in (__fish_complete_path "$value")
            printf '%s%s\n' "$flag" "$path"
        end
    end
end

complete -c @PROG@ -f -a '(__@FN@_complete)'
)SCRIPT";

// The word under the cursor is taken off the typed words and passed separately as the last
// argument. It must be there even when empty: CompletionAnswer treats the last word as the one
// being typed, so a dropped empty argument would make it complete the word before. Each line is
// split at its first tab only, so a description may contain more tabs.
constexpr std::string_view kPowerShellScript = R"SCRIPT(# powershell completion for @PROG@
# Candidates come from "@PROG@ __complete WORDS... CURRENT": one per line
# (a tab may separate a description), then ":N" with the directive bits
# 1 error, 2 no space, 4 no file completion, 8 file extensions,
# 16 directories only, 32 keep order.
Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)
    $elements = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $elements[0]
    $typed = @()
    if ($elements.Count -gt 1) { $typed = @($elements[1..($elements.Count - 1)]) }
    if ($WordToComplete -ne '' -and $typed.Count -gt 0) {
        if ($typed.Count -eq 1) { $typed = @() } else { $typed = @($typed[0..($typed.Count - 2)]) }
    }
    $current = $WordToComplete
    # Older versions drop empty arguments to native programs.
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $current = '""' }
    $out = @(& $program __complete @typed $current 2>$null)
    if ($out.Count -eq 0) { return }
    $directive = 0
    if (-not [int]::TryParse($out[-1].TrimStart(':'), [ref]$directive)) { return }
    if ($directive -band 1) { return }
    $candidates = @($out | Select-Object -First ($out.Count - 1))
    if ($candidates.Count -eq 0 -and -not ($directive -band 4)) { return }
    foreach ($line in $candidates) {
        if ($line -eq '') { continue }
        $parts = $line -split "`t", 2
        $value = $parts[0]
        $tip = $value
        if (@DESC@ -and $parts.Count -gt 1 -and $parts[1] -ne '') { $tip = $parts[1] }
        if ($value -like "$WordToComplete*") {
            [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $tip)
        }
    }
}
)SCRIPT";

// The flag is read when the command runs, after parsing, and its sense is turned round:
// --no-descriptions means descriptions = false.
RunFunc ScriptPrinter(Shell shell) {
  return [shell](Command& c, const std::vector<std::string>&) -> base::Status {
    base::Result<bool> no_desc = c.Flags().GetBool("no-descriptions");
    if (!no_desc.ok()) return no_desc.error();
    // Uses the root's own name, not its display name, because the shell looks completions up by
    // the name of the program typed.
    c.Print(CompletionScript(shell, c.Root()->Name(), !*no_desc));
    return base::Ok();
  };
}

// How to load each script, in the program's own name; the user copies these
// lines, so they must work as written.
std::string LoadingHelp(Shell shell, const std::string& p) {
  // Has no default case, which lets a compiler warn when a new Shell value is not handled.
  switch (shell) {
    case Shell::kBash:
      // The saved file bears the program's name because bash-completion loads scripts on demand by
      // looking for a file named after the command.
      return "The script needs the bash-completion package; install it with the system's\n"
             "package manager if it is missing.\n"
             "\n"
             "To load completions in the current shell session:\n"
             "\n"
             "\tsource <(" +
             p +
             " completion bash)\n"
             "\n"
             "To load completions for every new session, run once:\n"
             "\n"
             "\tmkdir -p ~/.local/share/bash-completion/completions\n"
             "\t" +
             p + " completion bash > ~/.local/share/bash-completion/completions/" + p +
             "\n"
             "\n"
             "Installed from its package, " +
             p +
             " already has its script in\n"
             "/usr/share/bash-completion/completions. Start a new shell for a new script to\n"
             "take effect.\n";
    case Shell::kZsh:
      // The file name starts with "_" because compinit picks up only such files from the fpath
      // directories.
      return "If shell completion is not enabled in your environment yet, enable it once:\n"
             "\n"
             "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n"
             "\n"
             "To load completions in the current shell session:\n"
             "\n"
             "\tsource <(" +
             p +
             " completion zsh)\n"
             "\n"
             "To load completions for every new session, run once:\n"
             "\n"
             "\tmkdir -p ~/.zsh/completions\n"
             "\t" +
             p + " completion zsh > ~/.zsh/completions/_" + p +
             "\n"
             "\techo 'fpath=(~/.zsh/completions $fpath)' >> ~/.zshrc\n"
             "\n"
             "and keep that fpath line before the compinit line. Installed from its package,\n" +
             p +
             " already has its script in /usr/share/zsh/vendor-completions. Start a new\n"
             "shell for a new script to take effect.\n";
    case Shell::kFish:
      // The file is named after the program with ".fish" added, since fish finds completions by
      // command name.
      return "To load completions in the current shell session:\n"
             "\n"
             "\t" +
             p +
             " completion fish | source\n"
             "\n"
             "To load completions for every new session, run once:\n"
             "\n"
             "\tmkdir -p ~/.config/fish/completions\n"
             "\t" +
             p + " completion fish > ~/.config/fish/completions/" + p +
             ".fish\n"
             "\n"
             "Installed from its package, " +
             p +
             " already has its script in\n"
             "/usr/share/fish/vendor_completions.d. Start a new shell for a new script to\n"
             "take effect.\n";
    case Shell::kPowerShell:
      return "To load completions in the current shell session:\n"
             "\n"
             "\t" +
             p +
             " completion powershell | Out-String | Invoke-Expression\n"
             "\n"
             "To load completions for every new session, add the output of the command\n"
             "above to your PowerShell profile.\n";
  }
  // Reached only for a value outside the enumeration; it gives the function a result on that path
  // too.
  return "";
}

// The program name is passed in because the new command has no parent yet, so its root cannot be
// asked.
std::unique_ptr<Command> NewShellCommand(std::string_view name, Shell shell,
                                         std::string_view program) {
  auto cmd = std::make_unique<Command>(std::string(name));
  cmd->short_desc = "Generate the autocompletion script for " + std::string(name);
  cmd->long_desc = "Generate the autocompletion script for " + std::string(program) + " in the " +
                   std::string(name) + " shell.\n\n" + LoadingHelp(shell, std::string(program));
  // Bash lists values only; the other shells show a description beside each.
  if (shell != Shell::kBash) {
    cmd->long_desc += "\nWith --no-descriptions the candidates come without their descriptions.\n";
  }
  cmd->args = NoArgs();
  // ScriptPrinter looks this flag up whatever the shell, so it is defined for bash as well, though
  // the bash template has no marker for descriptions.
  cmd->Flags().Bool("no-descriptions", kNoShorthand, false, "disable completion descriptions");
  cmd->run = ScriptPrinter(shell);
  return cmd;
}

// The flag whose value `word` asks for as the following word ("--name" or
// "-n", also after boolean letters: "-bn"), or null.
Flag* FlagTakingNextWord(FlagSet& flags, const std::string& word) {
  // A word with "=" already carries its value, and a lone "-" is an ordinary argument.
  if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) return nullptr;
  Flag* f = nullptr;
  if (word[1] == '-') {
    // A bare "--" ends the flags and names none, so it gives null.
    f = word.size() > 2 ? flags.Lookup(std::string_view(word).substr(2)) : nullptr;
  } else {
    // In a cluster only the last letter can ask for the next word, and only if the letters before
    // it need no value. "-bn" with boolean b gives n; in "-nb", where n needs a value, "b" is that
    // value and the result is null.
    f = flags.ShorthandLookup(word.back());
    for (size_t i = 1; f != nullptr && i + 1 < word.size(); ++i) {
      Flag* g = flags.ShorthandLookup(word[i]);
      if (g == nullptr || g->no_opt_default.empty()) return nullptr;
    }
  }
  // A flag with a no_opt_default can stand without a value, so the next word is not taken as one.
  return f != nullptr && f->no_opt_default.empty() ? f : nullptr;
}

// The flag named in "--name=..." or "-n=...", or null.
Flag* FlagOfAssignment(FlagSet& flags, std::string_view word) {
  // For "--out=json" the "=" is at 5, so the name is the 3 characters from 2 on: "out".
  size_t eq = word.find('=');
  if (eq == std::string_view::npos || word.size() < 2 || word[0] != '-') return nullptr;
  if (word[1] == '-') return flags.Lookup(word.substr(2, eq - 2));
  // Only a single letter is accepted before "=": "-o=json" names o, whereas "-bo=json" has its "="
  // at 3 and gives null.
  return eq == 2 ? flags.ShorthandLookup(word[1]) : nullptr;
}

// The command's positional words in `rest`: those before "--" that are
// neither flags nor flag values, then every word after "--".
std::vector<std::string> PositionalWords(Command& cmd, const std::vector<std::string>& rest) {
  // Example, where -v takes no value: "a -v b -- -x" gives "a", "b" and "-x".
  std::vector<std::string> out;
  for (size_t i : cmd.PositionalIndices(rest)) out.push_back(rest[i]);
  auto dash = std::find(rest.begin(), rest.end(), "--");
  // Starts one past the "--", which is itself no argument; what follows is taken as it is, even
  // with a leading dash.
  if (dash != rest.end()) out.insert(out.end(), dash + 1, rest.end());
  return out;
}

// The answer from a hook: its candidates that start with `to_complete`, each
// with `prefix` in front (the "--name=" of an assignment).
std::string HookAnswer(const CompletionFunc& hook, Command& cmd,
                       const std::vector<std::string>& args, std::string_view to_complete,
                       std::string_view prefix) {
  // Hooks may return their full list, as the filtering happens here. With "js" typed and the
  // prefix "--out=", the candidates "json" and "yaml" give the single line "--out=json".
  Completions found = hook(cmd, args, to_complete);
  std::string out;
  for (const std::string& c : found.candidates) {
    // Only the part before the tab is compared; the line written below keeps the description.
    std::string_view value = std::string_view(c).substr(0, c.find('\t'));
    // An empty value offers nothing, and one with a line break would be read as two candidates.
    if (value.empty() || value.find('\n') != std::string_view::npos) continue;
    if (value.starts_with(to_complete)) out += std::string(prefix) + c + "\n";
  }
  // The directive line is written even without candidates, because the scripts take the last line
  // for it.
  return out + ":" + std::to_string(found.directive) + "\n";
}

}  // namespace

std::unique_ptr<Command> NewCompletionCommand(const Command& root) {
  // Read from the root now, since this command and its children are not attached to it while they
  // are built.
  std::string program = root.Name();
  auto cmd = std::make_unique<Command>("completion");
  cmd->short_desc = "Generate the autocompletion script for the specified shell";
  cmd->long_desc = "Generate the autocompletion script for " + program +
                   " for the specified shell.\n"
                   "See each sub-command's help for details on how to use the generated "
                   "script.\n";
  cmd->args = NoArgs();
  // Affects listings only: Find does not look at `hidden`, so the command can still be run.
  cmd->hidden = root.hidden_default_completion;
  cmd->AddCommand(NewShellCommand("bash", Shell::kBash, program));
  cmd->AddCommand(NewShellCommand("zsh", Shell::kZsh, program));
  cmd->AddCommand(NewShellCommand("fish", Shell::kFish, program));
  cmd->AddCommand(NewShellCommand("powershell", Shell::kPowerShell, program));
  return cmd;
}

std::unique_ptr<Command> NewCompleteRequestCommand() {
  // The name is the part before the blank, which is what Execute and Find match; the rest is only
  // shown in the use line.
  auto cmd = std::make_unique<Command>(std::string(kCompleteRequestCommand) + " [command-line]");
  cmd->short_desc = "Request completion candidates for a command line";
  // Also keeps the command out of its own answers: it is a child of the root while
  // CompletionAnswer lists the root's children, and hidden ones are left out.
  cmd->hidden = true;
  // Without this, words such as "--out" or "--help" would be parsed as flags of this command and
  // would not reach CompletionAnswer.
  cmd->disable_flag_parsing = true;
  cmd->run = [](Command& c, const std::vector<std::string>& words) {
    // Answers for the whole tree, so it starts at the root, whose child this command is while it
    // runs.
    c.Print(CompletionAnswer(*c.Root(), words));
    return base::Ok();
  };
  return cmd;
}

std::string CompletionScript(Shell shell, std::string_view program, bool descriptions) {
  std::string_view tmpl;
  switch (shell) {
    case Shell::kBash:
      tmpl = kBashScript;
      break;
    case Shell::kZsh:
      tmpl = kZshScript;
      break;
    case Shell::kFish:
      tmpl = kFishScript;
      break;
    case Shell::kPowerShell:
      tmpl = kPowerShellScript;
      break;
  }
  // PowerShell writes truth values as $true and $false; the zsh and fish scripts test a number.
  std::string desc = shell == Shell::kPowerShell ? (descriptions ? "$true" : "$false")
                                                 : (descriptions ? "1" : "0");
  // For "my-tool" the bash function becomes __my_tool_complete, while the command it is registered
  // for stays "my-tool".
  std::string script = base::ReplaceAll(std::string(tmpl), "@FN@", FunctionName(program));
  script = base::ReplaceAll(std::move(script), "@DESC@", desc);
  // The program name goes in last, so nothing in it can be mistaken for one of the other markers.
  return base::ReplaceAll(std::move(script), "@PROG@", program);
}

std::string CompletionAnswer(Command& root, const std::vector<std::string>& words) {
  std::vector<std::string> typed = words;
  std::string current;
  // The last word is the one being typed and may be empty: "get", "--out", "" means that the value
  // of --out has not been started. With no words at all, the root is completed from an empty word.
  if (!typed.empty()) {
    current = typed.back();
    typed.pop_back();
  }
  // The unfinished word is left out, or a half-typed name would be reported as unknown and a
  // complete one would already be entered as a command.
  base::Result<Command::FindResult> found = root.Find(typed);
  if (!found.ok()) return ":" + std::to_string(kCompDirectiveError) + "\n";
  Command& cmd = *found->command;
  // RunSelected adds the help flag only to the command it runs, here the request command, so the
  // command being completed needs it added for "--help" to be offered.
  cmd.InitDefaultHelpFlag();
  FlagSet& flags = cmd.Flags();
  const std::vector<std::string>& rest = found->args;
  std::string no_files = ":" + std::to_string(kCompDirectiveNoFileComp) + "\n";

  // After "--" a word is neither a flag nor a subcommand, so the steps below that deal with those
  // are skipped.
  bool after_dash = std::find(rest.begin(), rest.end(), "--") != rest.end();
  // A flag's value, as the next word or after "=".
  if (!after_dash && !rest.empty()) {
    // Comes before the look at `current`, because the word after such a flag is its value even if
    // it starts with a dash.
    if (Flag* f = FlagTakingNextWord(flags, rest.back())) {
      // Without a hook nothing is known about the value, so file names are held back as well.
      if (!f->complete) return no_files;
      return HookAnswer(f->complete, cmd, PositionalWords(cmd, rest), current, "");
    }
  }
  if (!after_dash && current.starts_with("-") && current.find('=') != std::string::npos) {
    Flag* f = FlagOfAssignment(flags, current);
    // An unknown flag is answered in the same way as one without a hook.
    if (f == nullptr || !f->complete) return no_files;
    size_t eq = current.find('=');
    // For "--out=js" the "=" is at 5: the hook is asked about "js", and "--out=" is put back in
    // front of each candidate, because the scripts match against the whole word.
    return HookAnswer(f->complete, cmd, PositionalWords(cmd, rest), current.substr(eq + 1),
                      current.substr(0, eq + 1));
  }

  std::string out;
  int directive = 0;
  if (!after_dash && current.starts_with("-")) {
    // A typed "-" matches long and short names, "--" only the long ones, and "-o" only the short
    // form.
    for (Flag* f : flags.SortedFlags()) {
      if (f->hidden) continue;
      std::string description = FlagDescription(*f);
      std::string long_name = "--" + f->name();
      if (long_name.starts_with(current))
        out.append(long_name).append("\t").append(description).append("\n");
      if (f->shorthand() != kNoShorthand) {
        std::string short_name = std::string("-") + f->shorthand();
        if (short_name.starts_with(current)) {
          out.append(short_name).append("\t").append(description).append("\n");
        }
      }
    }
    // A word starting with a dash ends here even when no flag matches, so it is not completed as a
    // subcommand or argument.
    return out + no_files;
  }
  // Subcommands only stand before any argument of the command.
  if (!after_dash && cmd.HasSubCommands() && cmd.PositionalIndices(rest).empty()) {
    for (Command* child : cmd.ChildrenSorted()) {
      // IsAvailableCommand leaves out the parent's help command, so it is let in by address; the
      // pointer is only compared.
      if (!child->IsAvailableCommand() && child != cmd.HelpCommand()) continue;
      // Set for each child that could be offered, before the name is compared. A typed "zz" that
      // matches none therefore still gets an answer without file names.
      directive = kCompDirectiveNoFileComp;
      if (child->Name().starts_with(current)) {
        out += child->Name() + "\t" + FirstLine(child->short_desc) + "\n";
      }
    }
    // With no child to offer, for instance when all are hidden, the command's own arguments are
    // completed below instead.
    if (directive != 0) return out + ":" + std::to_string(directive) + "\n";
  }
  if (cmd.complete_args) {
    return HookAnswer(cmd.complete_args, cmd, PositionalWords(cmd, rest), current, "");
  }
  // A use line that names no argument ("list", not "get NAME") declares a
  // command that takes none: file names would only invite a wrong word.
  if (cmd.use.find(' ') == std::string::npos) return no_files;
  // No candidates and no directive bits: the scripts then fall back to file names.
  return ":0\n";
}

// The list is owned by the returned function and copied into each answer, so the caller need not
// keep it. It is returned whole, as HookAnswer drops what does not match.
CompletionFunc FixedCompletions(std::vector<std::string> values) {
  return [values = std::move(values)](Command&, const std::vector<std::string>&, std::string_view) {
    return Completions{values};
  };
}

// An empty list with directive 0 is what makes the scripts offer file names. Setting this hook
// differs from leaving it null for a flag, where CompletionAnswer suppresses files.
CompletionFunc FileCompletions() {
  return [](Command&, const std::vector<std::string>&, std::string_view) {
    return Completions{{}, 0};
  };
}

// Returns no names itself; the directive tells the script to list directories on its own.
CompletionFunc DirectoryCompletions() {
  return [](Command&, const std::vector<std::string>&, std::string_view) {
    return Completions{{}, kCompDirectiveFilterDirs};
  };
}

}  // namespace cli
