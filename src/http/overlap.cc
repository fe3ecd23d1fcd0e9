#include "http/overlap.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
  std::mutex mu;
  std::condition_variable changed;
  std::deque<std::string> queued;
  std::vector<std::string> spare;
  /// The reply's head, as the handler saw it with the first piece.
  std::optional<Response> head;
  std::atomic<bool> stop{false};
  bool finished = false;
  std::optional<base::Result<Response>> result;
};

// Transfer thread: queues `piece` once there is room; false when the
// calling thread has stopped reading.
bool Queue(Pipe& pipe, std::string& piece) {
  std::unique_lock lock(pipe.mu);
  pipe.changed.wait(lock, [&] { return pipe.queued.size() < kMaxQueuedPieces || pipe.stop; });
  if (pipe.stop) return false;
  pipe.queued.push_back(std::move(piece));
  if (pipe.spare.empty()) {
    piece = std::string();
  } else {
    piece = std::move(pipe.spare.back());
    pipe.spare.pop_back();
  }
  pipe.changed.notify_all();
  return true;
}

void Transfer(const Request& request, Pipe& pipe) {
  Request own = request;
  own.cancelled = &pipe.stop;
  std::string piece;
  bool have_head = false;
  base::Result<Response> result =
      SendStreaming(own, [&](const Response& head, std::string_view chunk) {
        // Only the last hop's body is handed over (a followed redirect's
        // is not), so the head of the first chunk serves every piece.
        if (!have_head) {
          std::lock_guard lock(pipe.mu);
          pipe.head.emplace();
          pipe.head->status = head.status;
          pipe.head->reason = head.reason;
          pipe.head->headers = head.headers;
          have_head = true;
        }
        if (pipe.stop) return false;
        if (piece.capacity() < kPieceBytes) piece.reserve(kPieceBytes);
        piece.append(chunk);
        return piece.size() < kPieceBytes || Queue(pipe, piece);
      });
  // What is left of the body goes ahead of the result, as it came.
  if (!piece.empty()) Queue(pipe, piece);
  std::lock_guard lock(pipe.mu);
  pipe.result.emplace(std::move(result));
  pipe.finished = true;
  pipe.changed.notify_all();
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
  std::unique_lock lock(pipe.mu);
  while (true) {
    pipe.changed.wait(lock, [&] { return !pipe.queued.empty() || pipe.finished; });
    if (pipe.queued.empty()) break;  // finished, and every piece handed on
    std::string piece = std::move(pipe.queued.front());
    pipe.queued.pop_front();
    pipe.changed.notify_all();
    lock.unlock();
    const bool more = on_chunk(*pipe.head, piece);
    lock.lock();
    piece.clear();
    pipe.spare.push_back(std::move(piece));
    if (!more) {
      // As SendStreaming ends when its handler says so: the head, no error,
      // whatever the transfer meets after this point.
      pipe.stop = true;
      pipe.changed.notify_all();
      lock.unlock();
      transfer.join();
      return std::move(*pipe.head);
    }
  }
  lock.unlock();
  transfer.join();
  return std::move(*pipe.result);
}

}  // namespace http
