#ifndef OBJECTSTORE_HTTP_OVERLAP_H_
#define OBJECTSTORE_HTTP_OVERLAP_H_

// A streamed reply read on a second thread: the transfer (TLS decryption
// and gzip decoding included) runs there while the calling thread handles
// the body, the two meeting in a bounded queue of pieces. On a long list
// the handler (decoding and printing) and the transfer each take about
// half of the work, so the two together take little more than the longer.
//
// Switch: OBJECTSTORE_OVERLAP (CMake option, on by default), read by the
// REST client's streamed requests. How it was measured, and how to redo
// it: `bench/list_ab.sh 15 100000 build-off build-on` with two builds that
// differ in the option alone (-DOBJECTSTORE_OVERLAP=OFF for the first);
// the README gives the figure. Portable code (std::thread); nothing of it
// is specific to a platform.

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
