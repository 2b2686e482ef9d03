#include "sync_inbox.h"

#include <algorithm>

namespace quarvel::sync {

void SyncInbox::store(std::uint64_t id, std::vector<std::uint8_t> payload) {
  std::lock_guard guard(lock_);
  bytes_ += payload.size();
  entries_.push_back(Entry{id, std::move(payload)});
  while (entries_.size() >= 2 && (entries_.size() > max_entries_ || bytes_ > max_bytes_)) {
    bytes_ -= entries_.front().payload.size();
    entries_.pop_front();
  }
}

std::optional<std::vector<std::uint8_t>> SyncInbox::take(std::uint64_t id) {
  std::lock_guard guard(lock_);
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (found == entries_.end()) return std::nullopt;
  auto payload = std::move(found->payload);
  bytes_ -= payload.size();
  entries_.erase(found);
  return payload;
}

void SyncInbox::clear() {
  std::deque<Entry> dropped;
  {
    std::lock_guard guard(lock_);
    dropped.swap(entries_);
    bytes_ = 0;
  }
}

std::size_t SyncInbox::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

}  // namespace quarvel::sync
