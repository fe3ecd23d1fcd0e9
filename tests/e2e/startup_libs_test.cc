// Start-up does nothing heavy: `info` and `--help` must load no shared
// library beyond the C library (libc, libm and the dynamic loader), as the
// TLS and HTTP libraries are loaded only when a command first talks to a
// server. The dynamic loader reports each library it initialises.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/sanitizers.h"
#include "e2e/instance_cli.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

TEST(StartupE2ETest, InfoAndHelpLoadOnlyTheCLibrary) {
#if defined(OBJECTSTORE_SANITIZED)
  GTEST_SKIP() << "the sanitizers' runtime is loaded into every process";
#elif !OBJECTSTORE_EXE_LAZY_LIBS
  GTEST_SKIP() << "built with OBJECTSTORE_LAZY_LIBS off: libcurl is mapped at start";
#else
  // Built with OBJECTSTORE_STATIC_RUNTIME off, the C++ runtime is mapped too.
  const bool runtime_shared = !OBJECTSTORE_EXE_STATIC_RUNTIME;
  testsupport::TempDir home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info"}, std::vector<std::string>{"--help"}}) {
    SCOPED_TRACE(Join(args));
    testsupport::ProcessResult got = RunCli(args, home.path(), "", {{"LD_DEBUG", "libs"}});
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 0);
    std::vector<std::string> loaded;
    std::istringstream lines(got.err);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("calling init: ");
      if (at == std::string::npos) continue;
      std::string path = line.substr(at + 14);
      loaded.push_back(path.substr(path.rfind('/') + 1));
    }
    ASSERT_FALSE(loaded.empty()) << got.err.substr(0, 500);
    for (const std::string& lib : loaded) {
      const bool runtime = lib == "libstdc++.so.6" || lib == "libgcc_s.so.1";
      EXPECT_TRUE(lib.starts_with("ld-linux") || lib == "libc.so.6" || lib == "libm.so.6" ||
                  (runtime_shared && runtime))
          << "loaded at start-up: " << lib;
    }
  }
#endif
}

}  // namespace
}  // namespace instance_e2e
