/*
 * Checks command-line flag parsing, typed lookup, the integer and boolean text parsers and the
 * usage listing, largely through tables of input and exact expected output. Parsing cases hand a
 * word list to FlagSet::Parse and compare either the resulting flag values or the error text.
 * Flags come in two forms: bound to a variable of the caller through the methods ending in Var, or
 * held by the set and read back with typed getters. Messages are compared whole, so their wording,
 * quoting and flag order are fixed by these tests.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/value_parse.h"

namespace cli {
namespace {

// One set with every kind of flag, and its state rendered as one line so a
// case asserts everything at once.
struct Fixture {
  bool all = false;
  bool bare = false;
  bool force = false;
  std::string name = "dflt";
  int32_t num = 0;
  std::vector<std::string> list;
  // The constructor gives this set the addresses of the fields above and Parse writes through them
  // later, so a Fixture has to stay where it was built.
  FlagSet set;

  Fixture() {
    set.BoolVar(&all, "all", 'a', false, "all of them");
    set.BoolVar(&bare, "bare", 'b', false, "bare output");
    // With no one-letter form, errors name this flag as "--force" alone, where num appears as "-n,
    // --num".
    set.BoolVar(&force, "force", kNoShorthand, false, "do it");
    set.StringVar(&name, "name", 's', "dflt", "the name");
    set.Int32Var(&num, "num", 'n', 0, "a number");
    set.StringSliceVar(&list, "list", 'l', {}, "items");
  }

  std::string State() const {
    std::string out = "all=" + std::to_string(all) + " bare=" + std::to_string(bare) +
                      " force=" + std::to_string(force) + " name=" + name +
                      " num=" + std::to_string(num) + " list=";
    // Brackets keep empty and adjoining entries apart: the words "-" and "" come out as "<-><>".
    for (const auto& s : list) out += "<" + s + ">";
    out += " args=";
    for (const auto& s : set.Args()) out += "<" + s + ">";
    return out;
  }
};

TEST(FlagSetParse, ValuesAndPositionalWords) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const std::string base = "all=0 bare=0 force=0 name=dflt num=0 list=";
  // A value flag takes the next word whatever it looks like, so "--name -x" gives "-x". A bool
  // flag does not: "--force false" sets it and leaves "false" as a positional word. In a shorthand
  // group, bool letters are taken one by one and the first value letter swallows the rest, so
  // "-abn5" sets all, bare and num=5. One '=' right after the letter is dropped. The first "--"
  // ends flag parsing and is itself left out of the arguments.
  const Case cases[] = {
      {{}, base + " args="},
      {{"--name=x"}, "all=0 bare=0 force=0 name=x num=0 list= args="},
      {{"--name="}, "all=0 bare=0 force=0 name= num=0 list= args="},
      {{"--name", "-x"}, "all=0 bare=0 force=0 name=-x num=0 list= args="},
      {{"-s", "--num"}, "all=0 bare=0 force=0 name=--num num=0 list= args="},
      {{"--force", "false"}, "all=0 bare=0 force=1 name=dflt num=0 list= args=<false>"},
      {{"--force=false"}, base + " args="},
      {{"--force=T", "--all=0"}, "all=0 bare=0 force=1 name=dflt num=0 list= args="},
      {{"-ab"}, "all=1 bare=1 force=0 name=dflt num=0 list= args="},
      {{"-abn5"}, "all=1 bare=1 force=0 name=dflt num=5 list= args="},
      {{"-n=5"}, "all=0 bare=0 force=0 name=dflt num=5 list= args="},
      {{"-s="}, "all=0 bare=0 force=0 name= num=0 list= args="},
      {{"-as=", "x"}, "all=1 bare=0 force=0 name= num=0 list= args=<x>"},
      {{"-s=-a"}, "all=0 bare=0 force=0 name=-a num=0 list= args="},
      {{"-n5"}, "all=0 bare=0 force=0 name=dflt num=5 list= args="},
      {{"-n", "7"}, "all=0 bare=0 force=0 name=dflt num=7 list= args="},
      {{"-b=false", "-a"}, "all=1 bare=0 force=0 name=dflt num=0 list= args="},
      {{"x", "--num", "3", "y"}, "all=0 bare=0 force=0 name=dflt num=3 list= args=<x><y>"},
      {{"--", "--num", "3"}, base + " args=<--num><3>"},
      {{"a", "--", "-b"}, base + " args=<a><-b>"},
      {{"-", ""}, base + " args=<-><>"},
      {{"--num=1", "--num=2"}, "all=0 bare=0 force=0 name=dflt num=2 list= args="},
      {{"--num=0x1f"}, "all=0 bare=0 force=0 name=dflt num=31 list= args="},
      {{"--num=0o17"}, "all=0 bare=0 force=0 name=dflt num=15 list= args="},
      {{"--num=017"}, "all=0 bare=0 force=0 name=dflt num=15 list= args="},
      {{"--num=0b101"}, "all=0 bare=0 force=0 name=dflt num=5 list= args="},
      {{"--num=1_000"}, "all=0 bare=0 force=0 name=dflt num=1000 list= args="},
      {{"--num=-2147483648"}, "all=0 bare=0 force=0 name=dflt num=-2147483648 list= args="},
      {{"--num=+2147483647"}, "all=0 bare=0 force=0 name=dflt num=2147483647 list= args="},
      {{"--list=a,b", "-l", "c"}, "all=0 bare=0 force=0 name=dflt num=0 list=<a><b><c> args="},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    // A new set for each case, since values written by one parse would still stand in the next.
    Fixture f;
    base::Status s = f.set.Parse(c.args);
    // ASSERT returns from the test, so a case that fails to parse ends the loop, while a wrong
    // state lets the later cases run.
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(f.State(), c.want);
  }
}

TEST(FlagSetParse, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A shorthand error shows the group from the failing letter on: "-au" consumes 'a' and reports
  // "-u", while "-ukn" fails at once and is shown whole. "-a=" is not the same as "-a": it gives
  // an empty value, which is no valid bool. Numbers are held to 32 bits, so 2147483648, one above
  // the maximum, is out of range.
  const Case cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=1"}, "unknown flag: --nope"},
      {{"-ukn"}, "unknown shorthand flag: 'u' in -ukn"},
      {{"-au"}, "unknown shorthand flag: 'u' in -u"},
      {{"-a\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"--num"}, "flag needs an argument: --num"},
      {{"-n"}, "flag needs an argument: 'n' in -n"},
      {{"-an"}, "flag needs an argument: 'n' in -n"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--num=x"},
       "invalid argument \"x\" for \"-n, --num\" flag: strconv.ParseInt: parsing \"x\": invalid "
       "syntax"},
      {{"--num", "99999999999"},
       "invalid argument \"99999999999\" for \"-n, --num\" flag: strconv.ParseInt: parsing "
       "\"99999999999\": value out of range"},
      {{"-n2147483648"},
       "invalid argument \"2147483648\" for \"-n, --num\" flag: strconv.ParseInt: parsing "
       "\"2147483648\": value out of range"},
      {{"--num=1__0"},
       "invalid argument \"1__0\" for \"-n, --num\" flag: strconv.ParseInt: parsing \"1__0\": "
       "invalid syntax"},
      {{"--num="},
       "invalid argument \"\" for \"-n, --num\" flag: strconv.ParseInt: parsing \"\": invalid "
       "syntax"},
      {{"--force=maybe"},
       "invalid argument \"maybe\" for \"--force\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"-a=yes"},
       "invalid argument \"yes\" for \"-a, --all\" flag: strconv.ParseBool: parsing \"yes\": "
       "invalid syntax"},
      {{"-a="},
       "invalid argument \"\" for \"-a, --all\" flag: strconv.ParseBool: parsing \"\": invalid "
       "syntax"},
      {{"-ba="},
       "invalid argument \"\" for \"-a, --all\" flag: strconv.ParseBool: parsing \"\": invalid "
       "syntax"},
      {{"-n="},
       "invalid argument \"\" for \"-n, --num\" flag: strconv.ParseInt: parsing \"\": invalid "
       "syntax"},
  };
  for (const Case& c : cases) {
    // The first word is the label, so a row here needs at least one.
    SCOPED_TRACE(c.args[0]);
    Fixture f;
    base::Status s = f.set.Parse(c.args);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), c.want);
  }
}

// A list flag given on the command line replaces its default; further
// uses add to what the command line gave.
TEST(FlagSetParse, GivenListReplacesItsDefault) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;
  };
  // With no flag given the default {"a"} stays. "--tags=" gives an empty list, neither the default
  // nor a list holding one empty string.
  const Case cases[] = {
      {{}, {"a"}},
      {{"--tags=b"}, {"b"}},
      {{"--tags", "b,c"}, {"b", "c"}},
      {{"--tags=b", "--tags=c"}, {"b", "c"}},
      {{"--tags="}, {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    // Starts empty, so the row without arguments passes only if registering the flag stores the
    // default here.
    std::vector<std::string> bound;
    FlagSet set;
    set.StringSliceVar(&bound, "tags", kNoShorthand, {"a"}, "");
    set.StringSlice("held", kNoShorthand, {"a"}, "");
    // The held flag gets the same words as the bound one.
    std::vector<std::string> held_args = c.args;
    // Position 2 skips the dashes and "tags" has four characters, so "--tags=b" becomes
    // "--held=b". A separate value word such as "b,c" stays as it is.
    for (std::string& a : held_args) {
      if (a.starts_with("--tags")) a.replace(2, 4, "held");
    }
    // Both flags go through a single Parse, so values of one leaking into the other would show up
    // in the checks below.
    held_args.insert(held_args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(set.Parse(held_args).ok());
    EXPECT_EQ(bound, c.want);
    EXPECT_EQ(*set.GetStringSlice("held"), c.want);
  }
}

TEST(FlagSetParse, ChangedOnlyForGivenFlags) {
  Fixture f;
  // The given name equals its default, which shows that Changed reports whether a flag was given,
  // not whether its value differs. An undefined name answers false.
  ASSERT_TRUE(f.set.Parse({"--name", "dflt", "-a"}).ok());
  EXPECT_TRUE(f.set.Changed("name"));
  EXPECT_TRUE(f.set.Changed("all"));
  EXPECT_FALSE(f.set.Changed("num"));
  EXPECT_FALSE(f.set.Changed("missing"));
}

TEST(ParseInt, BasesAndRanges) {
  struct Case {
    std::string text;
    int bits;
    int64_t value;
    std::string error;
  };
  // The sign comes before the base prefix, and a leading 0 alone means octal, which is why "08"
  // fails. An underscore may follow a prefix or sit between digits, but not stand at either end.
  // The negative limit reaches one further than the positive one: -0x80000000 fits in 32 bits,
  // -0x80000001 does not. "99999999999x" reports the range error although it also ends in a
  // character that is no digit.
  const Case cases[] = {
      {"0", 32, 0, ""},
      {"-0x80000000", 32, -2147483648LL, ""},
      {"0X7fffffff", 32, 2147483647, ""},
      {"0x_1F", 32, 31, ""},
      {"-0x80000001", 32, 0, "strconv.ParseInt: parsing \"-0x80000001\": value out of range"},
      {"08", 32, 0, "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", 32, 0, "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"-", 32, 0, "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"_1", 32, 0, "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"1_", 32, 0, "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {"99999999999x", 32, 0, "strconv.ParseInt: parsing \"99999999999x\": value out of range"},
      {"9223372036854775807", 64, 9223372036854775807LL, ""},
      {"9223372036854775808", 64, 0,
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<int64_t> r = ParseInt(c.text, c.bits);
    // An empty error text marks a row that must succeed; in the other rows the value column is not
    // looked at.
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, c.value);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(ParseBool, AcceptedSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(ParseBool(t).ok());
    EXPECT_TRUE(*ParseBool(t));
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(ParseBool(f).ok());
    EXPECT_FALSE(*ParseBool(f));
  }
  // The match is not simply blind to case: "True" is accepted, this spelling is not.
  base::Result<bool> bad = ParseBool("tRUE");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "strconv.ParseBool: parsing \"tRUE\": invalid syntax");
}

TEST(FlagSetLookup, TypedGettersReportMissingAndMistypedFlags) {
  FlagSet set;
  set.String("name", kNoShorthand, "x", "");
  set.Int32("count", 'c', 3, "");
  set.Bool("on", kNoShorthand, true, "");
  set.StringSlice("tags", kNoShorthand, {"a"}, "");

  EXPECT_EQ(*set.GetString("name"), "x");
  EXPECT_EQ(*set.GetInt32("count"), 3);
  EXPECT_TRUE(*set.GetBool("on"));
  EXPECT_EQ(*set.GetStringSlice("tags"), std::vector<std::string>{"a"});

  struct Case {
    std::string what;
    base::Error error;
  };
  const Case cases[] = {
      {"bool of string", set.GetBool("name").error()},
      {"string of int32", set.GetString("count").error()},
      {"int32 of bool", set.GetInt32("on").error()},
      {"slice of string", set.GetStringSlice("name").error()},
      {"missing", set.GetString("nope").error()},
  };
  // Row i belongs to row i of cases, so the two tables must change together; the loop takes its
  // bound from cases alone. The messages name the requested type first, then the type the flag
  // has.
  const std::string want[] = {
      "trying to get bool value of flag of type string",
      "trying to get string value of flag of type int32",
      "trying to get int32 value of flag of type bool",
      "trying to get stringSlice value of flag of type string",
      "flag accessed but not defined: nope",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].error.message(), want[i]);
  }
}

TEST(FlagSetVisit, NameOrder) {
  FlagSet set;
  // Registered out of order on purpose of the check: the visit sorts by byte value, so 'A' (65)
  // puts "Alpha" ahead of "alpha".
  set.Bool("zeta", kNoShorthand, false, "");
  set.Bool("Alpha", kNoShorthand, false, "");
  set.Bool("alpha", kNoShorthand, false, "");
  std::string seen;
  set.VisitAll([&seen](Flag& f) { seen += f.name() + " "; });
  EXPECT_EQ(seen, "Alpha alpha zeta ");
}

TEST(FlagUsages, StandardListing) {
  FlagSet set;
  set.Bool("all", 'a', false, "list all");
  set.Bool("on", kNoShorthand, true, "enabled");
  // The word in backquotes replaces the type name as the value placeholder, and the quotes vanish
  // from the help text.
  set.String("output", 'o', "", "output `format`, one of json or yaml");
  set.String("namespace", kNoShorthand, "default", "the namespace");
  set.Int32("verbose", kNoShorthand, 0, "log level");
  set.Int32("retries", 'r', 5, "");
  set.StringSlice("tags", kNoShorthand, {"a", "b"}, "tags to set");
  set.StringSlice("labels", kNoShorthand, {}, "labels");
  // The registering call returns a reference to the flag inside the set, so settings made on it
  // afterwards affect the listing.
  set.String("secret", kNoShorthand, "", "never shown").hidden = true;
  set.String("old", kNoShorthand, "", "legacy").deprecated = "use --new";
  set.String("mode", kNoShorthand, "", "mode").no_opt_default = "fast";
  set.Int32("level", kNoShorthand, 0, "level").no_opt_default = "3";
  set.Bool("strict", kNoShorthand, false, "strict").no_opt_default = "false";
  set.String("multi", kNoShorthand, "", "first line\nsecond line");

  // The longest left part sets the help column: the mode entry is 28 characters wide, plus 3
  // spaces makes 31, and continuation lines are indented by the same 31. Zero, empty and false
  // defaults are left out, as for verbose, labels and all.
  EXPECT_EQ(set.FlagUsages(),
            "  -a, --all                    list all\n"
            "      --labels strings         labels\n"
            "      --level int32[=3]        level\n"
            "      --mode string[=\"fast\"]   mode\n"
            "      --multi string           first line\n"
            "                               second line\n"
            "      --namespace string       the namespace (default \"default\")\n"
            "      --old string             legacy (DEPRECATED: use --new)\n"
            "      --on                     enabled (default true)\n"
            "  -o, --output format          output format, one of json or yaml\n"
            "  -r, --retries int32           (default 5)\n"
            "      --strict[=false]         strict\n"
            "      --tags strings           tags to set (default [a,b])\n"
            "      --verbose int32          log level\n");
}

TEST(FlagUsages, EmptyWhenEverythingIsHidden) {
  FlagSet set;
  set.Bool("x", kNoShorthand, false, "").hidden = true;
  EXPECT_EQ(set.FlagUsages(), "");
  // Hidden flags count for HasFlags but not here, so a set can hold flags and still print nothing.
  EXPECT_FALSE(set.HasAvailableFlags());
  EXPECT_TRUE(set.HasFlags());
}

TEST(FlagCopy, BoundCopyStaysBoundHeldCopyIsIndependent) {
  int32_t bound = 0;
  FlagSet set;
  // This reference is used after the next flag is added, so the set must keep its flags at stable
  // addresses.
  Flag& b = set.Int32Var(&bound, "b", kNoShorthand, 4, "");
  Flag& h = set.Int32("h", kNoShorthand, 4, "");
  // Registering writes the default through the pointer at once, before any Parse.
  EXPECT_EQ(bound, 4);
  // A copy of a bound flag shares the caller's variable, while a copy of a held flag carries its
  // own value and its own changed mark.
  Flag b_copy = b;
  Flag h_copy = h;
  ASSERT_TRUE(b_copy.Set("9").ok());
  ASSERT_TRUE(h_copy.Set("9").ok());
  EXPECT_EQ(bound, 9);
  EXPECT_EQ(h.GetInt32(), 4);
  EXPECT_EQ(h_copy.GetInt32(), 9);
  EXPECT_FALSE(h.changed);
}

}  // namespace
}  // namespace cli
