/*
 * Checks shell completion from both ends: the "__complete" request that a shell script sends to
 * the program, and the "completion" commands that print those scripts. The tests work on App, a
 * small tree whose flags and arguments have different completion hooks. Request tests put
 * "__complete" before the typed words and compare the answer, which lists candidates one to a line
 * and ends with a colon and a number. Script tests compare help texts and scripts, and the last
 * one runs the bash script while the tree supplies the answers.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {
namespace {

// Gives commands a run function that does nothing, so that they count as runnable and not as help
// topics.
base::Status Ok(Command&, const std::vector<std::string>&) { return base::Ok(); }

// app: get NAME (alias fetch, flag -o/--output), group -> sub, a hidden
// command taking a file, a deprecated command, and the persistent
// -v/--verbose.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ",") + w;
  return out;
}

struct App {
  // Filled by get's hook through a captured "this", so an App must stay where it was built. The
  // streams come before root so that they are destroyed after it.
  std::vector<std::string> hook_calls;
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<Command> root = std::make_unique<Command>("app");

  // Hidden by default, so completion does not turn up among the candidates for the first word.
  explicit App(bool hide_completion = true) {
    root->SetOut(&out);
    root->SetErr(&err);
    root->hidden_default_completion = hide_completion;
    // Completion answers show only the first line as the description, while usage text prints both
    // and indents the second.
    root->PersistentFlags().Int32("verbose", 'v', 0, "log level\nsecond line");
    auto get = std::make_unique<Command>("get NAME");
    get->short_desc = "Get one";
    get->run = Ok;
    // A tab parts the candidate from its description. For "--output=j" the answer repeats the
    // flag, as in "--output=json", since the word being completed includes it.
    get->Flags().String("output", 'o', "", "output `format`").complete =
        FixedCompletions({"table\tAs a table", "json"});
    // This hook names no candidates and answers just ":0", while the folder hook below answers
    // ":16"; a flag with no hook gets ":4".
    get->Flags().String("file", 'f', "", "input file").complete = FileCompletions();
    get->Flags().String("dir", kNoShorthand, "", "a folder").complete = DirectoryCompletions();
    get->Flags().String("name", kNoShorthand, "", "no candidates");
    // Takes no value, so in "-ao t" the a is a switch and o takes the next word, which then
    // completes to table.
    get->Flags().Bool("all", 'a', false, "a switch");
    // Names for the first argument only; what the hook was given is kept.
    get->complete_args = [this](Command& c, const std::vector<std::string>& args,
                                std::string_view to_complete) {
      // Records the arguments already typed and the unfinished word apart: "get x" and an empty
      // word give "get [x] ". Words used up by flags are not among the arguments, so "get -a
      // --name n -o json b" gives "get [] b".
      hook_calls.push_back(c.Name() + " [" + Join(args) + "] " + std::string(to_complete));
      Completions out;
      // The candidate with a line break begins with a, so the prefix alone would let it into the
      // answer to "get a"; it has to be dropped for the break.
      if (args.empty()) out.candidates = {"alpha", "beta\tsecond", "al\nbad", ""};
      return out;
    };
    root->AddCommand(std::move(get));
    auto group = std::make_unique<Command>("group");
    group->short_desc = "A group";
    auto sub = std::make_unique<Command>("sub");
    sub->short_desc = "Sub thing";
    sub->run = Ok;
    group->AddCommand(std::move(sub));
    root->AddCommand(std::move(group));
    // The "[file]" in the use line is what allows file names here, since no hook is set: the
    // answer is ":0", while gone, whose use line names no argument, gets ":4".
    auto secret = std::make_unique<Command>("secret [file]");
    secret->hidden = true;
    secret->run = Ok;
    root->AddCommand(std::move(secret));
    auto old = std::make_unique<Command>("gone");
    old->deprecated = "no more";
    old->run = Ok;
    root->AddCommand(std::move(old));
  }
};

TEST(CompletionRequest, Answers) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
    std::string want_hook;  // the hook's one call: "NAME [ARGS] CURRENT"
  };
  // No words and one empty word get the same answer. After "--" a dash is an argument, so "get --
  // -" asks the hook and lists no flags.
  const Case cases[] = {
      {{""}, "get\tGet one\ngroup\tA group\nhelp\tHelp about any command\n:4\n", ""},
      {{}, "get\tGet one\ngroup\tA group\nhelp\tHelp about any command\n:4\n", ""},
      {{"g"}, "get\tGet one\ngroup\tA group\n:4\n", ""},
      {{"-v", "2", "gr"}, "group\tA group\n:4\n", ""},
      {{"group", ""}, "sub\tSub thing\n:4\n", ""},
      // Arguments from the command's hook, filtered by the typed prefix;
      // empty and multi-line candidates are dropped.
      {{"get", ""}, "alpha\nbeta\tsecond\n:4\n", "get [] "},
      {{"get", "a"}, "alpha\n:4\n", "get [] a"},
      {{"get", "-a", "--name", "n", "-o", "json", "b"}, "beta\tsecond\n:4\n", "get [] b"},
      {{"get", "x", ""}, ":4\n", "get [x] "},
      {{"get", "--", "-"}, ":4\n", "get [] -"},
      // Without a hook: files only for a command whose use line names an
      // argument; one that takes none offers nothing.
      {{"secret", ""}, ":0\n", ""},
      {{"secret", "x", "-v", "1", "y"}, ":0\n", ""},
      {{"group", "sub", ""}, ":4\n", ""},
      {{"group", "sub", "x"}, ":4\n", ""},
      {{"gone", "-v", "2", ""}, ":4\n", ""},
      // Flag values: from the flag's hook, as the next word or after "=".
      {{"get", "-o", ""}, "table\tAs a table\njson\n:4\n", ""},
      {{"get", "--output", "j"}, "json\n:4\n", ""},
      {{"get", "-ao", "t"}, "table\tAs a table\n:4\n", ""},
      {{"get", "--output=j"}, "--output=json\n:4\n", ""},
      {{"get", "-o="}, "-o=table\tAs a table\n-o=json\n:4\n", ""},
      {{"get", "-f", ""}, ":0\n", ""},
      {{"get", "--dir", "s"}, ":16\n", ""},
      {{"get", "--name", ""}, ":4\n", ""},  // no hook: nothing, no files
      {{"get", "--nosuch=x"}, ":4\n", ""},
      {{"get", "--o"}, "--output\toutput format\n:4\n", ""},
      {{"get", "-"},
       "--all\ta switch\n-a\ta switch\n--dir\ta folder\n--file\tinput file\n-f\tinput file\n"
       "--help\thelp for get\n-h\thelp for get\n--name\tno candidates\n"
       "--output\toutput format\n-o\toutput format\n--verbose\tlog level\n-v\tlog level\n:4\n",
       ""},
      {{"nosuch", ""}, ":1\n", ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& w : c.words) trace += "[" + w + "]";
    SCOPED_TRACE(trace);
    App app;
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    // The request succeeds even for an unknown command, whose answer is ":1", and nothing may
    // appear on the error stream: a deprecated command gives no notice here.
    ASSERT_TRUE(app.root->Execute(args).ok()) << app.err.str();
    EXPECT_EQ(app.out.str(), c.want);
    EXPECT_EQ(app.err.str(), "");
    EXPECT_EQ(Join(app.hook_calls), c.want_hook);
    // The request command is gone once it has answered.
    for (Command* child : app.root->Commands()) EXPECT_NE(child->Name(), "__complete");
  }
}

TEST(CompletionCommand, TextsAndVisibility) {
  App app(/*hide_completion=*/false);
  ASSERT_TRUE(app.root->Execute({"completion", "--help"}).ok());
  EXPECT_EQ(app.out.str(),
            "Generate the autocompletion script for app for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script.\n\n"
            "Usage:\n"
            "  app completion [command]\n"
            "\n"
            "Available Commands:\n"
            "  bash        Generate the autocompletion script for bash\n"
            "  fish        Generate the autocompletion script for fish\n"
            "  powershell  Generate the autocompletion script for powershell\n"
            "  zsh         Generate the autocompletion script for zsh\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for completion\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose int32   log level\n"
            "                        second line\n"
            "\n"
            "Use \"app completion [command] --help\" for more information about a command.\n");
  // The completion commands are added during Execute, so they are looked up after the run above.
  Command* completion = app.root->Find({"completion"})->command;
  EXPECT_TRUE(completion->IsAvailableCommand());
  EXPECT_EQ(completion->short_desc, "Generate the autocompletion script for the specified shell");
  Command* zsh = app.root->Find({"completion", "zsh"})->command;
  Flag* no_desc = zsh->Flags().Lookup("no-descriptions");
  ASSERT_NE(no_desc, nullptr);
  EXPECT_EQ(no_desc->usage(), "disable completion descriptions");

  App hidden;
  ASSERT_TRUE(hidden.root->Execute({}).ok());
  EXPECT_TRUE(hidden.root->Find({"completion"})->command->hidden);

  App args;
  ASSERT_FALSE(args.root->Execute({"completion", "bash", "extra"}).ok());
  EXPECT_EQ(args.err.str().substr(0, 56),
            "Error: unknown command \"extra\" for \"app completion bash\"");
}

// Each shell's help says how to load its script; the lines are meant to be
// copied, so they are checked whole.
TEST(CompletionCommand, ShellHelpShowsHowToLoadTheScript) {
  struct Case {
    std::string shell;
    std::string want_long;
  };
  const Case cases[] = {
      {"bash",
       "Generate the autocompletion script for app in the bash shell.\n\n"
       "The script needs the bash-completion package; install it with the system's\n"
       "package manager if it is missing.\n\n"
       "To load completions in the current shell session:\n\n"
       "\tsource <(app completion bash)\n\n"
       "To load completions for every new session, run once:\n\n"
       "\tmkdir -p ~/.local/share/bash-completion/completions\n"
       "\tapp completion bash > ~/.local/share/bash-completion/completions/app\n\n"
       "Installed from its package, app already has its script in\n"
       "/usr/share/bash-completion/completions. Start a new shell for a new script to\n"
       "take effect.\n"},
      {"zsh",
       "Generate the autocompletion script for app in the zsh shell.\n\n"
       "If shell completion is not enabled in your environment yet, enable it once:\n\n"
       "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
       "To load completions in the current shell session:\n\n"
       "\tsource <(app completion zsh)\n\n"
       "To load completions for every new session, run once:\n\n"
       "\tmkdir -p ~/.zsh/completions\n"
       "\tapp completion zsh > ~/.zsh/completions/_app\n"
       "\techo 'fpath=(~/.zsh/completions $fpath)' >> ~/.zshrc\n\n"
       "and keep that fpath line before the compinit line. Installed from its package,\n"
       "app already has its script in /usr/share/zsh/vendor-completions. Start a new\n"
       "shell for a new script to take effect.\n\n"
       "With --no-descriptions the candidates come without their descriptions.\n"},
      {"fish",
       "Generate the autocompletion script for app in the fish shell.\n\n"
       "To load completions in the current shell session:\n\n"
       "\tapp completion fish | source\n\n"
       "To load completions for every new session, run once:\n\n"
       "\tmkdir -p ~/.config/fish/completions\n"
       "\tapp completion fish > ~/.config/fish/completions/app.fish\n\n"
       "Installed from its package, app already has its script in\n"
       "/usr/share/fish/vendor_completions.d. Start a new shell for a new script to\n"
       "take effect.\n\n"
       "With --no-descriptions the candidates come without their descriptions.\n"},
      {"powershell",
       "Generate the autocompletion script for app in the powershell shell.\n\n"
       "To load completions in the current shell session:\n\n"
       "\tapp completion powershell | Out-String | Invoke-Expression\n\n"
       "To load completions for every new session, add the output of the command\n"
       "above to your PowerShell profile.\n\n"
       "With --no-descriptions the candidates come without their descriptions.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    App app;
    ASSERT_TRUE(app.root->Execute({"completion", c.shell, "--help"}).ok());
    // The --no-descriptions flag is expected for bash as well, although its text above does not
    // mention it.
    EXPECT_EQ(app.out.str(), c.want_long + "\nUsage:\n  app completion " + c.shell +
                                 " [flags]\n\nFlags:\n  -h, --help              help for " +
                                 c.shell +
                                 "\n      --no-descriptions   disable completion descriptions\n\n"
                                 "Global Flags:\n  -v, --verbose int32   log level\n"
                                 "                        second line\n");
  }
}

TEST(CompletionCommand, ScriptsFollowTheDescriptionSwitch) {
  struct Case {
    std::vector<std::string> args;
    Shell shell;
    bool descriptions;
  };
  const Case cases[] = {
      {{"completion", "bash"}, Shell::kBash, true},
      {{"completion", "zsh"}, Shell::kZsh, true},
      {{"completion", "zsh", "--no-descriptions"}, Shell::kZsh, false},
      {{"completion", "fish", "--no-descriptions"}, Shell::kFish, false},
      {{"completion", "powershell"}, Shell::kPowerShell, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.descriptions ? "" : " without descriptions"));
    App app;
    ASSERT_TRUE(app.root->Execute(c.args).ok());
    EXPECT_EQ(app.out.str(), CompletionScript(c.shell, "app", c.descriptions));
  }
  // Backs up the comparison above, which would also hold if the switch changed nothing.
  EXPECT_NE(CompletionScript(Shell::kZsh, "app", true),
            CompletionScript(Shell::kZsh, "app", false));
  // A dash in the program name becomes an underscore in the function name, while the name being
  // completed keeps it.
  EXPECT_NE(CompletionScript(Shell::kBash, "my-app", true).find("__my_app_complete my-app"),
            std::string::npos);
}

std::string ReadFile(const std::string& path) {
  // A file that can't be opened reads as an empty string, so a program that was not called shows
  // up as a mismatch in its arguments.
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Hands the script to bash in single quotes, so it must not contain one itself. Error output is
// merged into the result, so a message from bash shows up in what the caller compares; the exit
// status is ignored.
std::string RunBash(const std::string& script) {
  std::string out;
  FILE* p = popen(("bash -c '" + script + "' 2>&1").c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The generated bash function, driven as bash drives it: the words it hands
// to the program are answered by the tree in-process, and what it offers is
// checked.
TEST(CompletionScripts, BashFunctionCompletesThroughTheRequestCommand) {
  struct Case {
    std::string comp_words;  // bash array syntax
    // Index of the word under completion, counting the program as 0: in "(app -v 2 get --o)" it is
    // 4. An empty quoted word means a space was typed and nothing after it yet.
    int cword;
    std::string want_args;   // one per line, as the program receives them
    // Candidates without their descriptions and without the closing number line, since these words
    // are put on the command line.
    std::string want_reply;  // one per line
  };
  const Case cases[] = {
      {"(app g)", 1, "__complete\ng\n", "get\ngroup\n"},
      {"(app \"\")", 1, "__complete\n\n", "get\ngroup\nhelp\n"},
      {"(app group \"\")", 2, "__complete\ngroup\n\n", "sub\n"},
      {"(app -v 2 get --o)", 4, "__complete\n-v\n2\nget\n--o\n", "--output\n"},
      {"(app get x \"\")", 3, "__complete\nget\nx\n\n", ""},
      {"(app nosuch \"\")", 2, "__complete\nnosuch\n\n", ""},
  };
  const std::string dir = testing::TempDir();
  const std::string script_path = dir + "/app.bash";
  const std::string args_path = dir + "/app.args";
  const std::string answer_path = dir + "/app.answer";
  {
    App app;
    ASSERT_TRUE(app.root->Execute({"completion", "bash"}).ok());
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before bash sources it.
    std::ofstream(script_path) << app.out.str();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comp_words);
    // Removes the words of the case before; otherwise they could be taken for this one's if the
    // script did not call app.
    std::remove(args_path.c_str());
    std::ofstream(answer_path) << "";
    // Within this shell a function named app takes the place of the program: it writes its
    // arguments one to a line, then prints the answer file. The completion function is called with
    // the two variables that bash would set, and its result is printed.
    const std::string drive = "source " + script_path + "; app() { printf \"%s\\n\" \"$@\" > " +
                              args_path + "; cat " + answer_path +
                              "; }; COMP_WORDS=" + c.comp_words +
                              "; COMP_CWORD=" + std::to_string(c.cword) +
                              "; __app_complete; printf \"%s\\n\" \"${COMPREPLY[@]}\"";
    // The first pass has an empty answer and only collects the words; the second, with the tree's
    // answer in place, gives the reply to check.
    RunBash(drive);
    std::string passed = ReadFile(args_path);
    ASSERT_EQ(passed, c.want_args);

    // Answer those very words with the tree.
    std::vector<std::string> args;
    std::stringstream lines(passed);
    // An empty last word survives because its newline is there: "__complete\n\n" splits into
    // "__complete" and an empty string, which asks for the root's subcommands.
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    App app;
    ASSERT_TRUE(app.root->Execute(args).ok());
    std::ofstream(answer_path) << app.out.str();

    std::string reply = RunBash(drive);
    if (c.want_reply.empty()) {
      EXPECT_EQ(reply, "\n");  // printf of an empty array prints one empty line
    } else {
      EXPECT_EQ(reply, c.want_reply);
    }
  }
}

}  // namespace
}  // namespace cli
