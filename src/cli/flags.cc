/*
 * Implements typed command-line flags and the sets that hold, parse and list them. A flag keeps
 * its current value in a variant, or in a caller's variable when one is bound, and its setter and
 * getters choose the place the same way. A set holds flags through shared pointers, so several
 * sets can carry the same flag and see one value. Parsing walks the words once, hands dashed words
 * to the long or short-group parser, which may consume the following word as a value, and gathers
 * the rest as positional arguments. Flags must be defined before parsing, since an unknown one
 * ends it with an error.
 */
#include "cli/flags.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/strings.h"
#include "base/text_format.h"
#include "base/utf8.h"
#include "cli/value_parse.h"

namespace cli {
namespace {

// An empty list gives "[]", the text IsZeroDefault compares against.
std::string JoinSlice(const std::vector<std::string>& items) {
  return "[" + base::Join(items, ",") + "]";
}

// Empty text gives no items at all, but empty pieces between commas are kept: "a,,b" gives "a", ""
// and "b", and "a," gives "a" and "".
std::vector<std::string> SplitCommas(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    out.emplace_back(s.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The case numbers are positions in the Flag::Value variant, so reordering its alternatives means
// changing them here too.
std::string ValueText(const Flag::Value& v) {
  switch (v.index()) {
    case 0:
      return std::get<bool>(v) ? "true" : "false";
    case 1:
      return std::get<std::string>(v);
    case 2:
      return std::to_string(std::get<int32_t>(v));
    default:
      return JoinSlice(std::get<std::vector<std::string>>(v));
  }
}

// A byte in single quotes the way a message names one shorthand letter:
// 'x', '\n', '\x01', and bytes above 0x7f as the code point of that value.
std::string QuoteLetter(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  std::string out = "'";
  switch (b) {
    case '\a':
      out += "\\a";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\v':
      out += "\\v";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\'':
      out += "\\'";
      break;
    default:
      // The byte is treated as a code point, so a printable one above 0x7f is appended as its
      // UTF-8 encoding, not as the raw byte.
      if (base::IsPrint(b)) {
        base::AppendRune(out, b);
      } else if (b < 0x80) {
        out += fmt::format("\\x{:02x}", b);
      } else {
        out += fmt::format("\\u{:04x}", b);
      }
  }
  return out + "'";
}

// Flag name as errors show it: "-n, --name" or "--name".
std::string FlagDisplayName(const Flag& f) {
  if (f.shorthand() != kNoShorthand) {
    return std::string("-") + f.shorthand() + ", --" + f.name();
  }
  return "--" + f.name();
}

// Compares against the text ValueText produces for each type, so the two must change together.
// FlagUsages leaves out the "(default ...)" note when this holds.
bool IsZeroDefault(const Flag& f) {
  switch (f.type()) {
    case FlagType::kBool:
      return f.default_value() == "false";
    case FlagType::kString:
      return f.default_value().empty();
    case FlagType::kInt32:
      return f.default_value() == "0";
    case FlagType::kStringSlice:
      return f.default_value() == "[]";
  }
  return false;
}

}  // namespace

std::string_view FlagTypeName(FlagType type) {
  switch (type) {
    case FlagType::kBool:
      return "bool";
    case FlagType::kString:
      return "string";
    case FlagType::kInt32:
      return "int32";
    case FlagType::kStringSlice:
      return "stringSlice";
  }
  return "";
}

// ---- Flag ----

Flag::Flag(std::string name, char shorthand, std::string usage, Value initial)
    : Flag(std::move(name), shorthand, std::move(usage), std::move(initial), std::monostate()) {}

// Members are initialised in the order the class declares them, so default_value_ has to be
// declared ahead of held_: it reads initial, which held_ then moves from.
Flag::Flag(std::string name, char shorthand, std::string usage, Value initial, Target target)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      default_value_(ValueText(initial)),
      held_(std::move(initial)),
      target_(target) {
  // Lets a bare "--name" switch a bool flag on without consuming the next word as its value.
  if (held_.index() == 0) no_opt_default = "true";
  // A bound variable starts at the default, as the caller expects after
  // defining the flag.
  std::visit(
      [this](auto variable) {
        // A monostate target means no variable is bound and the value lives in held_ alone.
        // Otherwise the pointer's type selects the alternative of held_, so it must match the type
        // of the initial value.
        if constexpr (!std::is_same_v<decltype(variable), std::monostate>) {
          *variable = std::get<std::remove_pointer_t<decltype(variable)>>(held_);
        }
      },
      target_);
}

// Yields the bound variable when the target is a T*, else null. The getters and Set all go through
// it, which keeps reads and writes on the same storage.
template <typename T>
T* Flag::Bound() const {
  T* const* p = std::get_if<T*>(&target_);
  return p != nullptr ? *p : nullptr;
}

// Relies on FlagType listing its enumerators in the order of the variant's alternatives. For a
// bound flag held_ keeps the initial value, so its index still tells the type.
FlagType Flag::type() const { return static_cast<FlagType>(held_.index()); }

// Reads through the bound variable, so a change the program makes to it directly is seen here.
// Calling a getter of the wrong type on an unbound flag makes std::get throw; FlagSet checks the
// type first.
bool Flag::GetBool() const {
  const bool* p = Bound<bool>();
  return p != nullptr ? *p : std::get<bool>(held_);
}
// The reference points into the bound variable or held_, so a later Set changes what it shows.
const std::string& Flag::GetString() const {
  const std::string* p = Bound<std::string>();
  return p != nullptr ? *p : std::get<std::string>(held_);
}
int32_t Flag::GetInt32() const {
  const int32_t* p = Bound<int32_t>();
  return p != nullptr ? *p : std::get<int32_t>(held_);
}
const std::vector<std::string>& Flag::GetStringSlice() const {
  const std::vector<std::string>* p = Bound<std::vector<std::string>>();
  return p != nullptr ? *p : std::get<std::vector<std::string>>(held_);
}

// Renders the current value, while default_value_ keeps the text fixed at construction.
std::string Flag::ValueString() const {
  switch (type()) {
    case FlagType::kBool:
      return GetBool() ? "true" : "false";
    case FlagType::kString:
      return GetString();
    case FlagType::kInt32:
      return std::to_string(GetInt32());
    case FlagType::kStringSlice:
      return JoinSlice(GetStringSlice());
  }
  return "";
}

// Parses before storing, so text that fails to parse leaves both the value and the changed mark as
// they were. Success sets the mark even when the new value equals the default.
base::Status Flag::Set(std::string_view text) {
  // The argument's type picks the storage, so callers must pass exactly the flag's value type:
  // hence the std::string built from the view and the cast to int32_t below.
  auto store = [this](auto value) {
    using T = decltype(value);
    if (T* p = Bound<T>(); p != nullptr) {
      *p = std::move(value);
    } else {
      held_ = std::move(value);
    }
  };
  switch (type()) {
    case FlagType::kBool: {
      base::Result<bool> v = ParseBool(text);
      if (!v.ok()) return v.error();
      store(*v);
      break;
    }
    case FlagType::kString:
      store(std::string(text));
      break;
    case FlagType::kInt32: {
      base::Result<int64_t> v = ParseInt(text, 32);
      if (!v.ok()) return v.error();
      store(static_cast<int32_t>(*v));
      break;
    }
    case FlagType::kStringSlice: {
      std::vector<std::string> items = SplitCommas(text);
      // The first Set replaces the default and later ones append. With default "x", setting "a,b"
      // and then "c" leaves a, b, c. A first Set with empty text leaves an empty list.
      if (slice_set_) {
        std::vector<std::string> all = GetStringSlice();
        all.insert(all.end(), items.begin(), items.end());
        items = std::move(all);
      }
      store(std::move(items));
      slice_set_ = true;
      break;
    }
  }
  changed = true;
  return base::Ok();
}

// ---- FlagSet: definitions ----

Flag& FlagSet::Define(std::shared_ptr<Flag> flag) {
  // Taken before the pointer is moved away. The reference stays good while some set or other owner
  // still holds the flag, so redefining the same name can end it.
  Flag& ref = *flag;
  AddFlag(std::move(flag));
  return ref;
}

// The flag keeps the raw pointer and writes the default through it at once, so the variable must
// be valid now and outlive the flag. The other Var forms work the same way.
Flag& FlagSet::BoolVar(bool* p, std::string_view name, char shorthand, bool value,
                       std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(value), p));
}
Flag& FlagSet::Bool(std::string_view name, char shorthand, bool value, std::string_view usage) {
  return Define(
      std::make_shared<Flag>(std::string(name), shorthand, std::string(usage), Flag::Value(value)));
}
Flag& FlagSet::StringVar(std::string* p, std::string_view name, char shorthand,
                         std::string_view value, std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(std::string(value)), p));
}
Flag& FlagSet::String(std::string_view name, char shorthand, std::string_view value,
                      std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(std::string(value))));
}
Flag& FlagSet::Int32Var(int32_t* p, std::string_view name, char shorthand, int32_t value,
                        std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(value), p));
}
Flag& FlagSet::Int32(std::string_view name, char shorthand, int32_t value, std::string_view usage) {
  return Define(
      std::make_shared<Flag>(std::string(name), shorthand, std::string(usage), Flag::Value(value)));
}
Flag& FlagSet::StringSliceVar(std::vector<std::string>* p, std::string_view name, char shorthand,
                              std::vector<std::string> value, std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(std::move(value)), p));
}
Flag& FlagSet::StringSlice(std::string_view name, char shorthand, std::vector<std::string> value,
                           std::string_view usage) {
  return Define(std::make_shared<Flag>(std::string(name), shorthand, std::string(usage),
                                       Flag::Value(std::move(value))));
}

// A flag with a name already present takes over the old one's position in the list. Only this set
// is affected; another set sharing the old flag keeps it.
void FlagSet::AddFlag(std::shared_ptr<Flag> flag) {
  for (auto& existing : flags_) {
    if (existing->name() == flag->name()) {
      existing = std::move(flag);
      return;
    }
  }
  flags_.push_back(std::move(flag));
}

// Unlike AddFlag, a name already present wins over the incoming one. The Flag objects are shared,
// not copied, so a value set through one set shows in the other.
void FlagSet::AddFlagSet(const FlagSet& other) {
  for (const auto& f : other.flags_) {
    if (Lookup(f->name()) == nullptr) flags_.push_back(f);
  }
}

// Matches the object itself, not its name, so a different flag of the same name stays. The flag is
// destroyed here only if nothing else owns it.
bool FlagSet::RemoveFlag(const Flag* flag) {
  auto it = std::find_if(flags_.begin(), flags_.end(),
                         [flag](const std::shared_ptr<Flag>& f) { return f.get() == flag; });
  if (it == flags_.end()) return false;
  flags_.erase(it);
  return true;
}

// ---- FlagSet: look-up ----

std::shared_ptr<Flag> FlagSet::LookupShared(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f;
  }
  return nullptr;
}

// The temporary shared pointer is gone on return, but the raw pointer stays valid because flags_
// still owns the flag.
Flag* FlagSet::Lookup(std::string_view name) const { return LookupShared(name).get(); }

Flag* FlagSet::ShorthandLookup(char shorthand) const {
  // Without this check the marker for "no shorthand" would match the first flag that has only a
  // long name.
  if (shorthand == kNoShorthand) return nullptr;
  for (const auto& f : flags_) {
    if (f->shorthand() == shorthand) return f.get();
  }
  return nullptr;
}

// Checking the type here keeps std::get in the Flag getters from throwing; the typed getters below
// all pass through it.
base::Result<Flag*> FlagSet::LookupTyped(std::string_view name, FlagType type) const {
  Flag* f = Lookup(name);
  if (f == nullptr) {
    return base::Error("flag accessed but not defined: " + std::string(name));
  }
  if (f->type() != type) {
    return base::Error("trying to get " + std::string(FlagTypeName(type)) +
                       " value of flag of type " + std::string(FlagTypeName(f->type())));
  }
  return f;
}

base::Result<bool> FlagSet::GetBool(std::string_view name) const {
  base::Result<Flag*> f = LookupTyped(name, FlagType::kBool);
  if (!f.ok()) return f.error();
  return (*f)->GetBool();
}
base::Result<std::string> FlagSet::GetString(std::string_view name) const {
  base::Result<Flag*> f = LookupTyped(name, FlagType::kString);
  if (!f.ok()) return f.error();
  return (*f)->GetString();
}
base::Result<int32_t> FlagSet::GetInt32(std::string_view name) const {
  base::Result<Flag*> f = LookupTyped(name, FlagType::kInt32);
  if (!f.ok()) return f.error();
  return (*f)->GetInt32();
}
base::Result<std::vector<std::string>> FlagSet::GetStringSlice(std::string_view name) const {
  base::Result<Flag*> f = LookupTyped(name, FlagType::kStringSlice);
  if (!f.ok()) return f.error();
  return (*f)->GetStringSlice();
}

// Adds the rejected value and the flag's display name to the parser's message, so the error can be
// understood alone.
base::Status FlagSet::Set(std::string_view name, std::string_view value) {
  Flag* f = Lookup(name);
  if (f == nullptr) return base::Error("no such flag -" + std::string(name));
  base::Status s = f->Set(value);
  if (!s.ok()) {
    return base::Error("invalid argument " + base::Quote(value) + " for " +
                       base::Quote(FlagDisplayName(*f)) + " flag: " + s.error().message());
  }
  return base::Ok();
}

// An undefined name gives false, the same answer as a defined flag that was not set.
bool FlagSet::Changed(std::string_view name) const {
  Flag* f = Lookup(name);
  return f != nullptr && f->changed;
}

base::Status FlagSet::SetAnnotation(std::string_view name, std::string_view key,
                                    std::vector<std::string> values) {
  Flag* f = Lookup(name);
  if (f == nullptr) return base::Error("no such flag -" + std::string(name));
  // Replaces any values stored earlier under the same key.
  f->annotations[std::string(key)] = std::move(values);
  return base::Ok();
}

// flags_ stays in definition order, and only this list of pointers is sorted. Names are compared
// byte by byte, so uppercase ASCII letters come before lowercase ones.
std::vector<Flag*> FlagSet::SortedFlags() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  std::sort(out.begin(), out.end(), [](Flag* a, Flag* b) { return a->name() < b->name(); });
  return out;
}

void FlagSet::VisitAll(const std::function<void(Flag&)>& fn) const {
  // Walks a separate list, so a callback that adds flags doesn't disturb the loop, and the added
  // ones aren't visited. Removing a flag not yet visited could leave a dangling pointer in that
  // list.
  for (Flag* f : SortedFlags()) fn(*f);
}

bool FlagSet::HasAvailableFlags() const {
  return std::any_of(flags_.begin(), flags_.end(),
                     [](const std::shared_ptr<Flag>& f) { return !f->hidden; });
}

// ---- FlagSet: parsing ----

base::Status FlagSet::Parse(const std::vector<std::string>& args) {
  // Only the positional words are reset. Flags keep their values, so a second Parse appends to
  // slices set by the first.
  args_.clear();
  // Index of the first unread word. The helpers take it by reference and advance it when they use
  // a word as a value.
  size_t next = 0;
  while (next < args.size()) {
    const std::string& word = args[next++];
    // An empty word and a lone "-" are positional. Parsing goes on after a positional word, so
    // flags may follow it.
    if (word.size() < 2 || word[0] != '-') {
      args_.push_back(word);
      continue;
    }
    if (word == "--") {
      // next is already past the "--", which is therefore dropped: "x -- -y" leaves x and -y as
      // positional words.
      args_.insert(args_.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
      break;
    }
    base::Status s =
        word[1] == '-' ? ParseLong(word, args, next) : ParseShortGroup(word, args, next);
    // Flags set by earlier words keep their new values when a later word fails.
    if (!s.ok()) return s;
  }
  return base::Ok();
}

namespace {

// Gives the same message as FlagSet::Set, but takes the flag the caller has already found, by long
// name or by letter.
base::Status SetFromCommandLine(Flag& f, std::string_view value) {
  base::Status s = f.Set(value);
  if (!s.ok()) {
    return base::Error("invalid argument " + base::Quote(value) + " for " +
                       base::Quote(FlagDisplayName(f)) + " flag: " + s.error().message());
  }
  return base::Ok();
}

}  // namespace

base::Status FlagSet::ParseLong(const std::string& word, const std::vector<std::string>& args,
                                size_t& next) {
  std::string_view rest = std::string_view(word).substr(2);
  // Rejects words such as "---x" and "--=v", which have no usable name.
  if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
    return base::Error("bad flag syntax: " + word);
  }
  // Only the first "=" separates, so "--filter=a=b" gives the name "filter" and the value "a=b".
  // Without one, substr takes the whole rest as the name.
  size_t eq = rest.find('=');
  std::string_view name = rest.substr(0, eq);
  Flag* f = Lookup(name);
  if (f == nullptr) return base::Error("unknown flag: --" + std::string(name));
  std::string value;
  if (eq != std::string_view::npos) {
    // An "=" with nothing after it passes an empty value and doesn't fall through to the next
    // word.
    value = std::string(rest.substr(eq + 1));
  } else if (!f->no_opt_default.empty()) {
    // Comes before the next word is considered, so for a bool flag "--verbose false" sets true and
    // leaves "false" as a positional word.
    value = f->no_opt_default;
  } else if (next < args.size()) {
    // The next word is taken whatever it looks like, even if it starts with a dash or is "--".
    value = args[next++];
  } else {
    return base::Error("flag needs an argument: " + word);
  }
  return SetFromCommandLine(*f, value);
}

base::Status FlagSet::ParseShortGroup(const std::string& word, const std::vector<std::string>& args,
                                      size_t& next) {
  // Holds the part of the group not yet handled and shrinks from the front. With a bool v and an
  // int32 n, "-vn5" first sets v to true, leaving "n5", and then sets n to 5.
  std::string_view letters = std::string_view(word).substr(1);
  while (!letters.empty()) {
    char c = letters[0];
    Flag* f = ShorthandLookup(c);
    if (f == nullptr) {
      // The message shows only the remaining letters: for "-vz" with a known bool v it names 'z'
      // in -z.
      return base::Error("unknown shorthand flag: " + QuoteLetter(c) + " in -" +
                         std::string(letters));
    }
    std::string value;
    // What the next round will see. The branches that use up the rest of the word as a value clear
    // it, which ends the loop.
    std::string_view after = letters.substr(1);
    // "=" makes the rest the value, even when nothing follows it ("-n=").
    if (letters.size() >= 2 && letters[1] == '=') {
      value = std::string(letters.substr(2));
      after = {};
    } else if (!f->no_opt_default.empty()) {
      // Uses no further letters, so the following one is read as another flag, not as this flag's
      // value.
      value = f->no_opt_default;
    } else if (letters.size() > 1) {
      // A flag that needs a value takes all the remaining letters, even if some are shorthands
      // themselves.
      value = std::string(letters.substr(1));
      after = {};
    } else if (next < args.size()) {
      // Reached only for the last letter of the group, so at most one following word is consumed.
      value = args[next++];
    } else {
      return base::Error("flag needs an argument: " + QuoteLetter(c) + " in -" +
                         std::string(letters));
    }
    base::Status s = SetFromCommandLine(*f, value);
    if (!s.ok()) return s;
    letters = after;
  }
  return base::Ok();
}

// ---- FlagSet: listing ----

std::string FlagSet::FlagUsages() const {
  // Lines are gathered first and written in a second pass, because the usage column depends on the
  // longest left part.
  struct Line {
    std::string left;
    std::string rest;
  };
  std::vector<Line> lines;
  size_t longest = 0;
  for (Flag* f : SortedFlags()) {
    // Skipped before measuring, so a hidden flag can't widen the column.
    if (f->hidden) continue;
    Line line;
    if (f->shorthand() != kNoShorthand) {
      line.left = std::string("  -") + f->shorthand() + ", --" + f->name();
    } else {
      // Six spaces take the place of "  -x, ", which lines up the long names.
      line.left = "      --" + f->name();
    }
    // The first back-quoted word of the usage names the value; the quotes
    // are dropped from the text shown.
    std::string usage = f->usage();
    std::string type_word;
    size_t open = usage.find('`');
    // A single back quote without a partner leaves close at npos, so the usage stays untouched and
    // the type decides the word.
    size_t close = open == std::string::npos ? std::string::npos : usage.find('`', open + 1);
    if (close != std::string::npos) {
      type_word = usage.substr(open + 1, close - open - 1);
      // The replaced range includes both quotes: "read `FILE` first" becomes "read FILE first",
      // with FILE as the value's name.
      usage.replace(open, close - open + 1, type_word);
    } else {
      switch (f->type()) {
        case FlagType::kBool:
          // A bool gets no value word, since it can be given without a value.
          break;
        case FlagType::kStringSlice:
          type_word = "strings";
          break;
        default:
          type_word = std::string(FlagTypeName(f->type()));
      }
    }
    if (!type_word.empty()) line.left += " " + type_word;
    // Shows in brackets the value used when the flag is given without one. For a bool, "true" is
    // what the constructor sets, so only a different value is shown.
    if (!f->no_opt_default.empty()) {
      switch (f->type()) {
        case FlagType::kString:
          line.left += "[=\"" + f->no_opt_default + "\"]";
          break;
        case FlagType::kBool:
          if (f->no_opt_default != "true") line.left += "[=" + f->no_opt_default + "]";
          break;
        default:
          line.left += "[=" + f->no_opt_default + "]";
      }
    }
    longest = std::max(longest, line.left.size());
    line.rest = usage;
    // Uses the default's text from construction, so values set since then don't alter the listing.
    if (!IsZeroDefault(*f)) {
      line.rest += f->type() == FlagType::kString
                       ? " (default " + base::Quote(f->default_value()) + ")"
                       : " (default " + f->default_value() + ")";
    }
    if (!f->deprecated.empty()) line.rest += " (DEPRECATED: " + f->deprecated + ")";
    lines.push_back(std::move(line));
  }
  // Continuation lines of a multi-line usage start in the usage column.
  const std::string indent = "\n" + std::string(longest + 3, ' ');
  std::string out;
  for (const Line& line : lines) {
    out += line.left;
    // Pads to the longest left part plus three. With a longest of 20, a left part of 12 gets 11
    // spaces and the usage starts after 23 characters, the same width the continuation indent has.
    out.append(longest - line.left.size() + 3, ' ');
    // Copied one character at a time so that line breaks, also those in a default or deprecation
    // text, get the indent.
    for (char c : line.rest) {
      if (c == '\n') {
        out += indent;
      } else {
        out += c;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace cli
