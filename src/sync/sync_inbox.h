#pragma once
// Received payloads waiting for the page to take them, oldest first. The inbox keeps at most
// 24 entries and 768 MiB, dropping the oldest first, but always keeps the newest entry.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace quarvel::sync {

constexpr std::size_t kInboxMaxEntries = 24;
constexpr std::uint64_t kInboxMaxBytes = 805'306'368;

class SyncInbox {
 public:
  SyncInbox() = default;
  SyncInbox(std::size_t max_entries, std::uint64_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  void store(std::uint64_t id, std::vector<std::uint8_t> payload);
  // Removes and returns the payload of the first entry with that id.
  std::optional<std::vector<std::uint8_t>> take(std::uint64_t id);
  void clear();
  std::size_t size() const;

 private:
  struct Entry {
    std::uint64_t id;
    std::vector<std::uint8_t> payload;
  };
  std::size_t max_entries_ = kInboxMaxEntries;
  std::uint64_t max_bytes_ = kInboxMaxBytes;
  mutable std::mutex lock_;
  std::deque<Entry> entries_;
  std::uint64_t bytes_ = 0;
};

}  // namespace quarvel::sync
