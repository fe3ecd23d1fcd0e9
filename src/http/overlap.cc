#include "http/overlap.h"

#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/bounded_queue.h"

namespace http {
namespace {

// Body bytes gathered into one piece before it is queued: large enough that
// handing a piece over costs nothing beside the bytes, and that most items
// of a list lie whole in one piece (the list reader then reads them in
// place), small enough that the reader starts early.
constexpr size_t kPieceBytes = size_t{64} << 10;
constexpr size_t kMaxQueuedPieces = kOverlapQueueBytes / kPieceBytes;

// What the two threads share. The transfer thread fills pieces and queues
// them; the calling thread takes them in order, hands them on and gives the
// emptied strings back for reuse, so that a long reply allocates a few
// pieces in all.
struct Pipe {
  base::BoundedQueue<std::string> full{kMaxQueuedPieces};
  // Every piece there is: those queued, one being filled and one being
  // read; so giving one back never waits.
  base::BoundedQueue<std::string> spare{kMaxQueuedPieces + 2};
  /// The reply's head as the handler saw it with the first chunk; written
  /// before the first piece is queued.
  std::optional<Response> head;
  std::atomic<bool> stop{false};
  /// Written before `full` is closed; read once the thread has ended.
  std::optional<base::Result<Response>> result;
};

// Transfer thread: queues `piece` once there is room and takes an empty one
// in its place; false when the calling thread has stopped reading.
bool Queue(Pipe& pipe, std::string& piece) {
  if (!pipe.full.Push(piece)) return false;
  std::optional<std::string> reused = pipe.spare.TryPop();
  piece = reused ? std::move(*reused) : std::string();
  return true;
}

void Transfer(const Request& request, Pipe& pipe) {
  Request own = request;
  own.cancelled = &pipe.stop;
  std::string piece;
  base::Result<Response> result =
      SendStreaming(own, [&](const Response& head, std::string_view chunk) {
        // Only the last hop's body is handed over (a followed redirect's
        // is not), so the head of the first chunk serves every piece.
        if (!pipe.head) {
          pipe.head.emplace();
          pipe.head->status = head.status;
          pipe.head->reason = head.reason;
          pipe.head->headers = head.headers;
        }
        if (pipe.stop) return false;
        if (piece.capacity() < kPieceBytes) piece.reserve(kPieceBytes);
        piece.append(chunk);
        return piece.size() < kPieceBytes || Queue(pipe, piece);
      });
  // What is left of the body goes ahead of the result, as it came.
  if (!piece.empty()) Queue(pipe, piece);
  pipe.result.emplace(std::move(result));
  pipe.full.Close();
}

}  // namespace

base::Result<Response> SendStreamingOverlapped(const Request& request,
                                               const ChunkHandler& on_chunk) {
  Pipe pipe;
  std::thread transfer;
  try {
    transfer = std::thread([&request, &pipe] { Transfer(request, pipe); });
  } catch (const std::system_error&) {
    return SendStreaming(request, on_chunk);
  }
  while (std::optional<std::string> piece = pipe.full.Pop()) {
    const bool more = on_chunk(*pipe.head, *piece);
    piece->clear();
    pipe.spare.Push(*piece);
    if (!more) {
      // As SendStreaming ends when its handler says so: the head, no error,
      // whatever the transfer meets after this point.
      pipe.stop = true;
      pipe.full.Stop();
      transfer.join();
      return std::move(*pipe.head);
    }
  }
  transfer.join();
  return std::move(*pipe.result);
}

}  // namespace http
