/*
 * Pins how a plugin descriptor is validated, how its defaults are filled in and how it is written
 * as JSON. Most rows start from a descriptor that passes validation and change just the fields
 * under test. The three operations are independent: validation reports problems without filling in
 * defaults, ApplyDefaultConfig changes the descriptor in place, and encoding writes an unset
 * release type as an empty string. Whole texts are compared, so the order of messages and of keys
 * is part of what is checked.
 */
#include "plugin/descriptor.h"

#include <gtest/gtest.h>

#include <string>

namespace plugin {
namespace {

// Sets the four fields that validation asks for. The release type is left unset, so the encoding
// rows show it as empty unless they set it.
PluginDescriptor Valid() {
  PluginDescriptor d;
  d.name = "objectstore";
  d.description = "Objectstore instance operations";
  d.version = "v0.0.3";
  d.group = "Manage";
  return d;
}

// Messages are joined with "; " in the order name, version, description, group. An empty version
// fails two checks, being empty and not being a semantic version, so the empty descriptor gives
// five messages.
TEST(ValidatePluginTest, CollectsEveryFailureInOrder) {
  const struct {
    std::string name;
    PluginDescriptor descriptor;
    std::string want;  // empty: accepted
  } cases[] = {
      {"builder is accepted with nothing else",
       [] {
         // This name is exempt from the other checks: version, description and group are all empty
         // here, and the descriptor still passes.
         PluginDescriptor d;
         d.name = "builder";
         return d;
       }(),
       ""},
      {"empty descriptor", PluginDescriptor{},
       "plugin name cannot be empty; plugin \"\": version cannot be empty; plugin \"\": version "
       "\"\" is not a valid semantic version; plugin \"\": description cannot be empty; plugin "
       "\"\": group cannot be empty"},
      {"complete descriptor", Valid(), ""},
      {"dev version",
       [] {
         // Accepted as a fixed word although it is not a semantic version; the match is
         // case-sensitive, as the "Dev" row shows.
         PluginDescriptor d = Valid();
         d.version = "dev";
         return d;
       }(),
       ""},
      {"major only",
       [] {
         // Minor and patch may be left out, so v1 and v1.2 both pass.
         PluginDescriptor d = Valid();
         d.version = "v1";
         return d;
       }(),
       ""},
      {"major and minor",
       [] {
         PluginDescriptor d = Valid();
         d.version = "v1.2";
         return d;
       }(),
       ""},
      {"pre-release and build",
       [] {
         PluginDescriptor d = Valid();
         d.version = "v1.2.3-rc.1+build.5";
         return d;
       }(),
       ""},
      {"Dev is not dev",
       [] {
         PluginDescriptor d = Valid();
         d.version = "Dev";
         return d;
       }(),
       "plugin \"objectstore\": version \"Dev\" is not a valid semantic version"},
      {"empty pre-release",
       [] {
         // The hyphen starts a pre-release, which must then have at least one character.
         PluginDescriptor d = Valid();
         d.version = "v1.0.0-";
         return d;
       }(),
       "plugin \"objectstore\": version \"v1.0.0-\" is not a valid semantic version"},
      {"no leading v",
       [] {
         // The leading v is required.
         PluginDescriptor d = Valid();
         d.version = "1.0.0";
         return d;
       }(),
       "plugin \"objectstore\": version \"1.0.0\" is not a valid semantic version"},
      {"leading zero",
       [] {
         // A number of more than one digit may not start with 0.
         PluginDescriptor d = Valid();
         d.version = "v01.2.3";
         return d;
       }(),
       "plugin \"objectstore\": version \"v01.2.3\" is not a valid semantic version"},
      {"pre-release without patch",
       [] {
         // A pre-release needs all three numbers before it: v1.2 alone passes, v1.2-rc1 does not.
         PluginDescriptor d = Valid();
         d.version = "v1.2-rc1";
         return d;
       }(),
       "plugin \"objectstore\": version \"v1.2-rc1\" is not a valid semantic version"},
      {"description and group missing",
       [] {
         // The version is still valid here, so just the two emptied fields are reported,
         // description first.
         PluginDescriptor d = Valid();
         d.name = "x";
         d.description = "";
         d.group = "";
         return d;
       }(),
       "plugin \"x\": description cannot be empty; plugin \"x\": group cannot be empty"},
      {"name quoted as a literal",
       [] {
         // The name is escaped inside the message, so a quote or a line break in it cannot break
         // up the text.
         PluginDescriptor d = Valid();
         d.name = "a\"b\n";
         d.group = "";
         return d;
       }(),
       "plugin \"a\\\"b\\n\": group cannot be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied before the call so that the check after it can show that validation leaves the
    // release type as it was, unlike ApplyDefaultConfig.
    const PluginDescriptor before = c.descriptor;
    base::Status got = ValidatePlugin(c.descriptor);
    if (c.want.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a successful status.
      EXPECT_TRUE(got.ok()) << got.error().message();
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.want);
    }
    EXPECT_EQ(c.descriptor.release_type, before.release_type);
  }
}

// The same checks are also available as a list, one error per failure and in the same order as in
// the joined text.
TEST(ValidatePluginTest, KeepsTheIndividualErrors) {
  PluginDescriptor d;
  d.name = "x";
  d.version = "v1";
  const std::vector<base::Error> failures = ValidationFailures(d);
  // ASSERT ends the test on a wrong size, before the indexing below could run past the end.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].message(), "plugin \"x\": description cannot be empty");
  EXPECT_EQ(failures[1].message(), "plugin \"x\": group cannot be empty");
}

// A value made up of blanks, tabs or line breaks counts as unset and becomes "ga". A value with
// other characters is kept as it is, so " beta " keeps its outer blanks.
TEST(ApplyDefaultConfigTest, ReleaseTypeDefault) {
  const struct {
    std::string release_type;
    std::string want;
  } cases[] = {
      {"", "ga"}, {"   ", "ga"}, {"\t\n", "ga"}, {"beta", "beta"}, {" beta ", " beta "},
  };
  for (const auto& c : cases) {
    // The brackets make blank values visible in a failure message.
    SCOPED_TRACE("[" + c.release_type + "]");
    PluginDescriptor d;
    d.release_type = c.release_type;
    ApplyDefaultConfig(d);
    EXPECT_EQ(d.release_type, c.want);
  }
}

TEST(ApplyDefaultConfigTest, HookDefaultSucceedsAndASetHookIsKept) {
  PluginDescriptor unset;
  ApplyDefaultConfig(unset);
  // Checked first, so that the next line does not call an empty hook.
  ASSERT_TRUE(unset.post_install_hook);
  EXPECT_TRUE(unset.post_install_hook().ok());

  PluginDescriptor set;
  // The hook fails on purpose: the default one succeeds, so the error shows which of the two ran.
  set.post_install_hook = [] { return base::Status(base::Error("hook ran")); };
  ApplyDefaultConfig(set);
  base::Status got = set.post_install_hook();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "hook ran");
}

// Text keys such as buildSHA, digest and docURL are written even when empty. The keys hidden,
// completionArgs, completionCmd, defaultFeatureFlags, commandMap and aliases appear only when they
// are set.
TEST(EncodePluginInfoTest, CompactKeysInOrderWithOmissions) {
  const struct {
    std::string name;
    PluginInfo info;
    std::string want;
  } cases[] = {
      {"eleven keys when nothing optional is set",
       [] {
         // The braces fill the descriptor, the runtime version and the architecture, in that
         // order.
         PluginInfo i{Valid(), "v1.1.3", "amd64"};
         i.descriptor.release_type = "ga";
         return i;
       }(),
       R"({"name":"objectstore","description":"Objectstore instance operations","version":"v0.0.3",)"
       R"("buildSHA":"","releaseType":"ga","digest":"","group":"Manage","docURL":"",)"
       R"("completionType":0,"pluginRuntimeVersion":"v1.1.3","binaryArch":"amd64"})"},
      {"hidden written only as true, completion fields, aliases",
       [] {
         PluginInfo i{Valid(), "", "arm64"};
         i.descriptor.hidden = true;
         i.descriptor.completion_type = 2;
         i.descriptor.completion_args = {"complete", "--"};
         i.descriptor.completion_command = "objectstore";
         i.descriptor.aliases = {"os", "store"};
         i.descriptor.build_sha = "abc123";
         i.descriptor.digest = "sha256:00";
         i.descriptor.doc_url = "https://example.com/docs?a=1&b=2";
         return i;
       }(),
       R"({"name":"objectstore","description":"Objectstore instance operations","version":"v0.0.3",)"
       R"("buildSHA":"abc123","releaseType":"","digest":"sha256:00","group":"Manage",)"
       R"("docURL":"https://example.com/docs?a=1\u0026b=2","hidden":true,"completionType":2,)"
       R"("completionArgs":["complete","--"],"completionCmd":"objectstore",)"
       R"("aliases":["os","store"],"pluginRuntimeVersion":"","binaryArch":"arm64"})"},
      {"feature flags sorted by bytes",
       [] {
         PluginInfo i{Valid(), "v1", "amd64"};
         // Given out of order on purpose. Sorting by byte value puts B (0x42) before _ (0x5F), a
         // (0x61) and b (0x62).
         i.descriptor.default_feature_flags = {
             {"b", true}, {"a", false}, {"B", true}, {"_x", false}};
         return i;
       }(),
       R"({"name":"objectstore","description":"Objectstore instance operations","version":"v0.0.3",)"
       R"("buildSHA":"","releaseType":"","digest":"","group":"Manage","docURL":"",)"
       R"("completionType":0,"defaultFeatureFlags":{"B":true,"_x":false,"a":false,"b":true},)"
       R"("pluginRuntimeVersion":"v1","binaryArch":"amd64"})"},
      {"command map entries keep their key order, aliases only when set",
       [] {
         PluginInfo i{Valid(), "v1", "amd64"};
         // An entry lists source path, destination path, overrides, description and aliases. The
         // second one shows that empty texts are kept as keys while an empty alias list is
         // dropped.
         i.descriptor.command_map = {
             {"instance list", "store list", "", "List stores", {"ls"}},
             {"", "object store", "x", "", {}},
         };
         return i;
       }(),
       R"({"name":"objectstore","description":"Objectstore instance operations","version":"v0.0.3",)"
       R"("buildSHA":"","releaseType":"","digest":"","group":"Manage","docURL":"",)"
       R"("completionType":0,"commandMap":[{"srcPath":"instance list","dstPath":"store list",)"
       R"("overrides":"","description":"List stores","aliases":["ls"]},{"srcPath":"",)"
       R"("dstPath":"object store","overrides":"x","description":""}],)"
       R"("pluginRuntimeVersion":"v1","binaryArch":"amd64"})"},
      {"HTML-safe and separator escapes",
       [] {
         PluginInfo i{Valid(), "v1", "amd64"};
         // The last six bytes are U+2028 and U+2029 in UTF-8. They are written as escapes, like <,
         // > and &, while the quotes and the line break take the short backslash forms.
         i.descriptor.description = "<b>bold</b> & \"q\"\n\xe2\x80\xa8\xe2\x80\xa9";
         return i;
       }(),
       R"({"name":"objectstore","description":"\u003cb\u003ebold\u003c/b\u003e \u0026 \"q\"\n\u2028\u2029",)"
       R"("version":"v0.0.3","buildSHA":"","releaseType":"","digest":"","group":"Manage",)"
       R"("docURL":"","completionType":0,"pluginRuntimeVersion":"v1","binaryArch":"amd64"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<std::string> got = EncodePluginInfo(c.info);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

// Both infos are equal apart from the hook, so equal texts show that setting one leaves no trace
// in the JSON.
TEST(EncodePluginInfoTest, HookIsNeverWritten) {
  PluginInfo with{Valid(), "v1", "amd64"};
  with.descriptor.post_install_hook = [] { return base::Ok(); };
  PluginInfo without{Valid(), "v1", "amd64"};
  EXPECT_EQ(*EncodePluginInfo(with), *EncodePluginInfo(without));
}

}  // namespace
}  // namespace plugin
