// The objectstore executable. Start-up stays light: the standard streams
// are checked and wrapped (a few fcntl calls), the log threshold and the
// colour decision are a few getenv calls and one isatty; nothing else (no
// TLS, no files) is set up until a command needs it. Built with
// OBJECTSTORE_HUGE_HEAP, the heap is laid out for a huge page just before
// the HTTPS libraries load.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#if !defined(OBJECTSTORE_LAZY_LIBS)
#include <curl/curl.h>
#endif

#include "base/huge_heap.h"
#include "base/sanitizers.h"
#include "component/terminal.h"
#include "http/lazy/before_load.h"
#include "log/logger.h"
#include "objectstore/entry/entry.h"
#include "objectstore/entry/std_streams.h"

int main(int argc, char** argv) {
#if !defined(OBJECTSTORE_LAZY_LIBS)
  // Linked with libcurl (OBJECTSTORE_LAZY_LIBS off): initialised here,
  // once, as the lazy loader does when it loads the library.
  curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
#if defined(OBJECTSTORE_HUGE_HEAP)
  // Only for a command that talks to a server, just before the HTTPS
  // libraries load: the heap pages it then touches (some 200 with the
  // libraries and a handshake) come from one huge page, one page fault
  // instead of hundreds. At start it would cost `info` and `--help` the
  // clearing of a page they never fill.
  http::lazy::SetBeforeLoad([] { (void)base::MoveHeapOntoHugePage(); });
#endif
#if !defined(OBJECTSTORE_SANITIZED) && defined(NDEBUG)
  // A run holds bearer tokens and private keys in memory; a crash must not
  // leave them in a core file. Only the soft limit is lowered, so a
  // developer can still raise it. Sanitizer and debug builds keep theirs.
  rlimit core{};
  if (::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0) {
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
#endif
  objectstore::SetUpStandardStreams();
  // Before any command runs: an invalid ORN_CLI_LOG_LEVEL is reported on
  // every run, ahead of any other output.
  logging::ReadLogThreshold();
  component::InitColorizer();
  int status = objectstore::Main(std::vector<std::string>(argv + 1, argv + argc));
  status = objectstore::FinishStandardStreams(status);
#if defined(OBJECTSTORE_QUICK_EXIT) && !defined(OBJECTSTORE_SANITIZED)
  // Everything the run wrote is flushed by now. What exit would still do is
  // free memory and tear down the TLS library's tables, some 1.5 million
  // instructions the kernel does at once by dropping the address space.
  // Sanitizer builds exit normally so that leaks are still reported. The
  // switch OBJECTSTORE_QUICK_EXIT (CMakeLists.txt) turns this off; kept for
  // `bench/ab.sh 300` (RelWithDebInfo, taskset to 2 cores of a loaded
  // 15-core machine): `instance get` 11.50 ms and 14.7 MiB, 11.92 ms and
  // 15.2 MiB without (`info` 0.79 against 0.83 ms).
  std::fflush(nullptr);
  ::_exit(status);
#else
  return status;
#endif
}
