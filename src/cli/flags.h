#ifndef OBJECTSTORE_CLI_FLAGS_H_
#define OBJECTSTORE_CLI_FLAGS_H_

// Command-line flags: typed definitions, parsing of an argument list, typed
// lookup and the standard listing shown in help. A flag lives behind a
// shared pointer so that the sets a command presents (full, local,
// inherited) can hold the same flag, and parsing through one of them is seen
// by all.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace cli {

class Command;

/// Completion directive bits, the last line of a completion answer (":N").
enum CompletionDirective : int {
  kCompDirectiveError = 1,
  kCompDirectiveNoSpace = 2,
  kCompDirectiveNoFileComp = 4,
  kCompDirectiveFilterFileExt = 8,
  kCompDirectiveFilterDirs = 16,
  kCompDirectiveKeepOrder = 32,
};

/// What a completion hook offers for the word being completed: candidates
/// ("VALUE" or "VALUE\tDESCRIPTION") and the directive bits of the answer
/// (CompletionDirective). The default offers nothing and no files.
struct Completions {
  std::vector<std::string> candidates;
  int directive = kCompDirectiveNoFileComp;
};

/// Offers values for a command's next argument or a flag's value. `args` are
/// the command's positional words before the one being completed; the
/// request keeps only the candidates that start with `to_complete`.
using CompletionFunc = std::function<Completions(Command& cmd, const std::vector<std::string>& args,
                                                 std::string_view to_complete)>;

/// Passed as the shorthand of a flag that has no one-letter form.
inline constexpr char kNoShorthand = '\0';

enum class FlagType { kBool, kString, kInt32, kStringSlice };

/// The name a type is known by in messages: "bool", "string", "int32",
/// "stringSlice".
std::string_view FlagTypeName(FlagType type);

/// One flag: its definition, its value (held by the flag or bound to a
/// caller's variable) and its marks. Copying a flag copies its definition
/// and a held value; a bound flag's copy stays bound to the same variable.
class Flag {
 public:
  using Value = std::variant<bool, std::string, int32_t, std::vector<std::string>>;
  /// The caller's variable a bound flag writes to, of the type its Value
  /// alternative names; monostate: the flag holds its value itself.
  using Target =
      std::variant<std::monostate, bool*, std::string*, int32_t*, std::vector<std::string>*>;

  /// A flag whose value is held by the flag itself.
  Flag(std::string name, char shorthand, std::string usage, Value initial);
  /// A flag bound to `target`'s variable, which is set to `initial` now. The
  /// variable must outlive the flag; its type must be the alternative of
  /// `initial` (the Var definitions of FlagSet make sure of it).
  Flag(std::string name, char shorthand, std::string usage, Value initial, Target target);

  const std::string& name() const { return name_; }
  /// The one-letter form, or kNoShorthand.
  char shorthand() const { return shorthand_; }
  const std::string& usage() const { return usage_; }
  FlagType type() const;
  /// The default in text form, as the listing shows it ("false", "0", "x",
  /// "[a,b]").
  const std::string& default_value() const { return default_value_; }

  /// The current value in the same text form as default_value().
  std::string ValueString() const;
  /// Parses `text` for this flag's type and stores it; marks the flag
  /// changed. The error is the parser's cause alone (for example
  /// `strconv.ParseBool: parsing "x": invalid syntax`).
  base::Status Set(std::string_view text);

  bool GetBool() const;                                    ///< Only for kBool flags.
  const std::string& GetString() const;                    ///< Only for kString flags.
  int32_t GetInt32() const;                                ///< Only for kInt32 flags.
  const std::vector<std::string>& GetStringSlice() const;  ///< Only for kStringSlice.

  /// Value used when the flag is given without one ("true" for booleans);
  /// empty: the flag needs a value.
  std::string no_opt_default;
  bool hidden = false;
  /// Non-empty: the flag is deprecated and the listing says so with this text.
  std::string deprecated;
  std::map<std::string, std::vector<std::string>> annotations;
  /// Candidates for the flag's value in shell completion; null: none and
  /// no files.
  CompletionFunc complete;
  /// Set by Set(): whether the command line (or a caller) gave a value.
  bool changed = false;

 private:
  /// The bound variable when it is a T, else null.
  template <typename T>
  T* Bound() const;

  std::string name_;
  char shorthand_;
  std::string usage_;
  std::string default_value_;
  Value held_;
  Target target_;
  /// Slices are replaced by the first Set and appended to afterwards.
  bool slice_set_ = false;
};

/// An ordered collection of flags (definition order; name order when
/// visited or listed) with the parser.
class FlagSet {
 public:
  FlagSet() = default;

  // Definitions. Each returns the new flag for further marks. Defining a
  // name that is already in the set replaces that flag in this set.
  Flag& BoolVar(bool* p, std::string_view name, char shorthand, bool value, std::string_view usage);
  Flag& Bool(std::string_view name, char shorthand, bool value, std::string_view usage);
  Flag& StringVar(std::string* p, std::string_view name, char shorthand, std::string_view value,
                  std::string_view usage);
  Flag& String(std::string_view name, char shorthand, std::string_view value,
               std::string_view usage);
  Flag& Int32Var(int32_t* p, std::string_view name, char shorthand, int32_t value,
                 std::string_view usage);
  Flag& Int32(std::string_view name, char shorthand, int32_t value, std::string_view usage);
  Flag& StringSliceVar(std::vector<std::string>* p, std::string_view name, char shorthand,
                       std::vector<std::string> value, std::string_view usage);
  Flag& StringSlice(std::string_view name, char shorthand, std::vector<std::string> value,
                    std::string_view usage);

  /// Adds a flag shared with other sets; replaces one of the same name.
  void AddFlag(std::shared_ptr<Flag> flag);
  /// Adds each flag of `other` whose name this set does not hold yet.
  void AddFlagSet(const FlagSet& other);
  /// Removes this very flag (by identity); false when it is not in the set.
  bool RemoveFlag(const Flag* flag);

  /// The flag of that name, or null.
  Flag* Lookup(std::string_view name) const;
  std::shared_ptr<Flag> LookupShared(std::string_view name) const;
  /// The flag with that one-letter form, or null.
  Flag* ShorthandLookup(char shorthand) const;

  /// Typed lookup. Errors: "flag accessed but not defined: NAME" and
  /// "trying to get bool value of flag of type string".
  base::Result<bool> GetBool(std::string_view name) const;
  base::Result<std::string> GetString(std::string_view name) const;
  base::Result<int32_t> GetInt32(std::string_view name) const;
  base::Result<std::vector<std::string>> GetStringSlice(std::string_view name) const;

  /// Sets a flag by name as if given on the command line.
  base::Status Set(std::string_view name, std::string_view value);
  /// Whether the flag exists and was given a value.
  bool Changed(std::string_view name) const;

  base::Status SetAnnotation(std::string_view name, std::string_view key,
                             std::vector<std::string> values);

  /// Calls `fn` for every flag in name (byte) order.
  void VisitAll(const std::function<void(Flag&)>& fn) const;
  /// Every flag in name order.
  std::vector<Flag*> SortedFlags() const;
  /// Every flag in definition order, shared.
  const std::vector<std::shared_ptr<Flag>>& All() const { return flags_; }
  bool HasFlags() const { return !flags_.empty(); }
  /// Whether some flag is not hidden.
  bool HasAvailableFlags() const;

  /// Parses `args`: flags set their values, the other words (and all after
  /// "--") become Args(). Stops at the first error.
  base::Status Parse(const std::vector<std::string>& args);
  /// Positional words of the last Parse, in order.
  const std::vector<std::string>& Args() const { return args_; }

  /// The standard listing: one line per visible flag in name order, usage
  /// texts aligned three columns after the longest left part.
  std::string FlagUsages() const;

 private:
  Flag& Define(std::shared_ptr<Flag> flag);
  base::Result<Flag*> LookupTyped(std::string_view name, FlagType type) const;
  base::Status ParseLong(const std::string& word, const std::vector<std::string>& args,
                         size_t& next);
  base::Status ParseShortGroup(const std::string& word, const std::vector<std::string>& args,
                               size_t& next);

  std::vector<std::shared_ptr<Flag>> flags_;
  std::vector<std::string> args_;
};

}  // namespace cli

#endif  // OBJECTSTORE_CLI_FLAGS_H_
