#ifndef OBJECTSTORE_HTTP_OVERLAP_H_
#define OBJECTSTORE_HTTP_OVERLAP_H_

// A streamed reply read on a second thread: the transfer (TLS decryption
// and gzip decoding included) runs there while the calling thread handles
// the body, the two meeting in a bounded queue of pieces. On a long list
// the transfer takes about a third of the work and decoding and printing
// the rest, so where two processors are free the wall time is that of the
// longer part alone.
//
// Switch: OBJECTSTORE_OVERLAP (CMake option, on by default), read by the
// REST client's streamed requests. Portable code (std::thread); nothing of
// it is specific to a platform. Measured with two builds of one commit
// that differ in the option alone, `CPUS=8-13 bench/list_ab.sh 15 100000
// build-off build-on` (2027-01-04, 15-core machine, load average 15):
// `instance list -o json` 142.7 -> 101.0 ms (paired -41.8 ms), the table
// 114.5 -> 69.1 ms (paired -44.7 ms), the CPU time unchanged (138 and
// 111 ms). Where the second processor is taken by other work there is
// nothing to gain, and nothing is lost (-1 to -3 ms on two busy ones).

#include "base/error.h"
#include "http/http.h"

namespace http {

/// The most body bytes queued between the two threads (the memory the
/// overlap adds): a few pieces, enough that neither thread waits for the
/// other while both run.
inline constexpr size_t kOverlapQueueBytes = size_t{1} << 20;

/// SendStreaming with the transfer on a second thread: the same result, the
/// same error and the same bytes handed to `on_chunk` in the same order, on
/// the calling thread, in pieces of other sizes. When `on_chunk` returns
/// false the transfer is told to stop and is waited for (about a second at
/// most, libcurl's progress check); what it read meanwhile is dropped, and
/// the result is the reply's head as SendStreaming returns it then. When no
/// thread can be started, it is SendStreaming.
base::Result<Response> SendStreamingOverlapped(const Request& request,
                                               const ChunkHandler& on_chunk);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_OVERLAP_H_
