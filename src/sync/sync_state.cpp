#include "sync_state.h"

namespace quarvel::sync {

OwnDevice& own_device() {
  static auto* record = new OwnDevice;
  return *record;
}

SyncInbox& sync_inbox() {
  static auto* inbox = new SyncInbox;
  return *inbox;
}

ConnectionCache& connection_cache() {
  static auto* cache = new ConnectionCache;
  return *cache;
}

std::atomic<std::uint64_t>& next_message_id() {
  static auto* counter = new std::atomic<std::uint64_t>(0);
  return *counter;
}

std::optional<DeviceInfo> own_device_info() {
  auto& own = own_device();
  std::lock_guard guard(own.lock);
  return own.info;
}

}  // namespace quarvel::sync
