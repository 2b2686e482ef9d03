#pragma once
// The process-wide records of the sync service that both halves share. They are created on
// first use and never destroyed, so a connection or probe thread that is still finishing while
// the process exits never touches freed memory.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "device_info.h"
#include "socket.h"
#include "sync_inbox.h"

namespace quarvel::sync {

// Outgoing connections by "ip:port", reused from one send to the next.
struct ConnectionCache {
  std::mutex lock;  // held for the whole of a send
  std::map<std::string, TcpStream> connections;
};

struct OwnDevice {
  std::mutex lock;
  std::optional<DeviceInfo> info;
};

OwnDevice& own_device();
SyncInbox& sync_inbox();
ConnectionCache& connection_cache();
std::atomic<std::uint64_t>& next_message_id();

// A copy of the own record, or none while sync is off.
std::optional<DeviceInfo> own_device_info();

}  // namespace quarvel::sync
