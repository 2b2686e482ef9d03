/*
 * Passes requests from the page to the kernel client and brings its messages back to the
 * PageBridge, with binary blocks packed into one blob. The client is created on first use. The
 * mutex guards state shared with the client's thread: the last ready message, the page generation
 * and a queue holding the generation of each request sent. That queue is how replies meant for an
 * earlier page are dropped.
 */
#include "kernel_relay.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "blob_store.h"
#include "kernel_client.h"
#include "page_bridge.h"

namespace quarvel {

KernelRelay::KernelRelay(PageBridge& bridge, BlobStore& blobs, std::string executable)
    : bridge_(bridge), blobs_(blobs), executable_(std::move(executable)) {}

// The client's destructor ends the process and joins its thread before the members go.
KernelRelay::~KernelRelay() { client_.reset(); }

// The caller holds mutex_, so that two threads cannot both create a client.
void KernelRelay::ensureClient() {
  if (client_) return;
  kernel::KernelClientOptions options;
  options.executable = executable_;
  kernel::KernelClientCallbacks callbacks;
  callbacks.onReady = [this](const kernel::KernelMessage& message) { onReady(message); };
  callbacks.onReply = [this](const kernel::KernelMessage& message) { onReply(message); };
  callbacks.onRestart = [this](std::uint64_t counter) { bridge_.postKernelRestart(counter); };
  client_ = std::make_unique<kernel::KernelClient>(std::move(options), std::move(callbacks));
}

void KernelRelay::start() {
  std::optional<std::string> ready;
  {
    std::lock_guard lock(mutex_);
    ensureClient();
    ready = ready_;
  }
  client_->start();
  // Repeats the stored ready message for a page that starts after it was sent. It goes out without
  // blocks, as a blob URL works only once.
  if (ready)
    bridge_.postKernelMessage(QString::fromStdString(*ready), QString(), QStringLiteral("[]"));
}

void KernelRelay::send(std::string requestJson) {
  std::lock_guard lock(mutex_);
  ensureClient();
  // Under the lock, so that the reply (on the client's thread) always finds its entry.
  sent_.push_back(generation_);
  client_->send(std::move(requestJson));
}

void KernelRelay::pageReset() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

void KernelRelay::onReady(const kernel::KernelMessage& message) {
  {
    std::lock_guard lock(mutex_);
    ready_ = message.json;
  }
  deliver(message);
}

void KernelRelay::onReply(const kernel::KernelMessage& message) {
  {
    std::lock_guard lock(mutex_);
    // Replies are matched by order alone, so a stale one must still remove its entry. With one
    // request sent before pageReset() and one after, the queue is 0, 1 at generation 1: the first
    // reply is dropped, the second delivered.
    const bool current = !sent_.empty() && sent_.front() == generation_;
    if (!sent_.empty()) sent_.pop_front();
    if (!current) return;
  }
  deliver(message);
}

void KernelRelay::deliver(const kernel::KernelMessage& message) {
  QString url;
  nlohmann::json blocks = nlohmann::json::array();
  if (!message.blocks.empty()) {
    std::size_t size = 0;
    // Must round exactly as the copy loop does, or the copy would run past the buffer. Blocks of 5
    // and 3 bytes give size 11 and the list [[0,5],[8,3]], with bytes 5 to 7 left zero.
    for (const auto& block : message.blocks) size = (size + 7) / 8 * 8 + block.size();
    QByteArray packed(static_cast<qsizetype>(size), '\0');
    std::size_t offset = 0;
    for (const auto& block : message.blocks) {
      offset = (offset + 7) / 8 * 8;  // every typed array can view its block in place
      std::copy(block.begin(), block.end(), packed.begin() + static_cast<qsizetype>(offset));
      blocks.push_back({offset, block.size()});
      offset += block.size();
    }
    url = blobs_.put(std::move(packed));
  }
  bridge_.postKernelMessage(QString::fromStdString(message.json), url,
                            QString::fromStdString(blocks.dump()));
}

}  // namespace quarvel
