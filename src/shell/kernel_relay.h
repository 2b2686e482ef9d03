#pragma once
// Relays the page's geometry requests to the kernel process and its replies back. Replies travel
// as their JSON text; the binary blocks they refer to ({"$bin": i, "type": …}) are packed into one
// one-time blob (each block at an 8-byte aligned offset) that the page reads with XMLHttpRequest.
//
// The kernel process belongs to the host: it starts on the first request (or when the page asks),
// outlives page reloads and ends with the program. Replies to requests of an earlier page load are
// dropped, so a reloaded page never sees answers meant for its predecessor.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quarvel {

namespace kernel {
class KernelClient;
struct KernelMessage;
}  // namespace kernel

class BlobStore;
class PageBridge;

class KernelRelay {
 public:
  KernelRelay(PageBridge& bridge, BlobStore& blobs, std::string executable);
  ~KernelRelay();

  // Window thread. start() also hands the page the ready message when the kernel is already up.
  void start();
  void send(std::string requestJson);
  void pageReset();

 private:
  void ensureClient();
  void deliver(const kernel::KernelMessage& message);
  void onReady(const kernel::KernelMessage& message);
  void onReply(const kernel::KernelMessage& message);

  PageBridge& bridge_;
  BlobStore& blobs_;
  std::string executable_;
  std::mutex mutex_;
  std::uint64_t generation_ = 0;      // page loads so far
  std::deque<std::uint64_t> sent_;    // page load of every request still waiting for its reply
  std::optional<std::string> ready_;  // the latest ready message, for pages that ask later
  std::unique_ptr<kernel::KernelClient> client_;
};

}  // namespace quarvel
