#include "kube/block_yaml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/yaml_tree.h"

namespace kube {
namespace {

using testsupport::YamlDifference;

// The shapes tools write: the emulator's and kubectl's layouts, indented
// sequences, a credential plugin with lists, quoted values, extensions.
const std::vector<std::string>& Accepted() {
  static const std::vector<std::string> texts = {
      "apiVersion: v1\nkind: Config\nclusters:\n- name: emulator\n  cluster:\n"
      "    server: https://127.0.47.30:56077\n"
      "    certificate-authority-data: LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUJoVENDQVNx==\n"
      "contexts:\n- name: emulator\n  context:\n    cluster: emulator\n    user: emulator-user\n"
      "current-context: emulator\npreferences: {}\nusers:\n- name: emulator-user\n  user:\n"
      "    token: \"db449f3e6b6b85cd4091378fa3eb62ea6056fd054ce48721\"\n",

      "apiVersion: v1\nclusters:\n  - cluster:\n      server: https://a.example:6443\n"
      "      insecure-skip-tls-verify: true\n    name: a\n  - name: b\n    cluster:\n"
      "      server: 'https://b.example'\n      proxy-url: http://proxy:3128\n"
      "contexts: []\n\nusers:\n-   name: u\n    user:\n      username: admin\n"
      "      password: p@ss=word+1\n",

      "users:\n- name: plugin\n  user:\n    exec:\n      apiVersion: "
      "client.authentication.k8s.io/v1\n"
      "      command: ./bin/get-token\n      args:\n      - --region\n      - eu-west 1\n"
      "      - \"quoted arg\"\n      env:\n        - name: A\n          value: b:c\n"
      "      provideClusterInfo: true\n      installHint: run the installer\n"
      "      interactiveMode: Never\n",

      "clusters:\n- name: x\n  cluster:\n    server: https://x\n    extensions:\n"
      "    - name: client.authentication.k8s.io/exec\n      extension:\n        audience: x\n"
      "        nested:\n          list:\n          - 1\n          - two\n          empty: {}\n"
      "kind: Config",
  };
  return texts;
}

TEST(BlockYamlTest, TakesThePlainShapesAsYamlCppReadsThem) {
  for (const std::string& text : Accepted()) {
    std::optional<YAML::Node> quick = ReadBlockYaml(text);
    ASSERT_TRUE(quick.has_value()) << text;
    EXPECT_EQ(YamlDifference(*quick, YAML::Load(text)), "") << text;
  }
}

TEST(BlockYamlTest, LeavesEverythingElseToYamlCpp) {
  const char* refused[] = {
      "a: b # comment\n",
      "# comment\na: b\n",
      "a: &x b\nc: *x\n",
      "a: !!str b\n",
      "a: {b: c}\n",
      "a: [b]\n",
      "a: |\n  text\n",
      "a: >\n  text\n",
      "a: one\n  two\n",
      "a: \"esc\\n\"\n",
      "a: 'it''s'\n",
      "a:\nb: c\n",
      "a: ~\n",
      "a: null\n",
      "a: Null\n",
      "null: a\n",
      "a: b\na: c\n",
      "a:\tb\n",
      "a: b\r\n",
      "a: caf\xc3\xa9\n",
      "---\na: b\n",
      "- a\n- b\n",
      "a: b \n",
      "a:\n  b: c\n   d: e\n",
      "a:\n  - - x\n",
      "a:\n  -\n",
      "a: b: c\n",
      "a: b:\n",
      "a: - b\n",
      "a: -\n",
      "a: \"open\n",
      "\"a\": b\n",
      "a : b\n",
      "a: b\n- c\n",
      "",
      "\n\n",
      "plain text\n",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(ReadBlockYaml(text).has_value()) << text;
  }
}

// Random edits with the characters that matter to YAML: every text the
// reader still takes must parse to the same tree with yaml-cpp.
TEST(BlockYamlTest, EditedTextsItTakesAgreeWithYamlCpp) {
  const std::string alphabet = " \n-:#\"'{}[],&*!|>~.?@=+/\\\tax0";
  std::mt19937 rng(12345);
  int taken = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string text = Accepted()[round % Accepted().size()];
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rng() % text.size();
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    std::optional<YAML::Node> quick = ReadBlockYaml(text);
    if (!quick) continue;
    ++taken;
    YAML::Node full;
    try {
      full = YAML::Load(text);
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << "taken, but yaml-cpp refuses it (" << e.what() << "):\n" << text;
      continue;
    }
    EXPECT_EQ(YamlDifference(*quick, full), "") << text;
  }
  // About one edited text in six is still taken: the comparison ran.
  EXPECT_GT(taken, 5000);
}

}  // namespace
}  // namespace kube
