#pragma once
// The ports of the sync service: the discovery responder's UDP port and the range of TCP ports
// the server tries in order. The program always uses the fixed ones; a test run (QUARVEL_TEST=1)
// may move them with QUARVEL_SYNC_PORTS="<discovery>,<first>-<last>", so that test processes on
// one machine each work on ports of their own instead of taking turns or colliding.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarvel::sync {

struct SyncPorts {
  std::uint16_t discovery;
  std::uint16_t first_server;
  std::uint16_t last_server;
};

constexpr SyncPorts kFixedSyncPorts{47810, 47811, 47816};

// The ports in force now (read on every call: a test sets them before it starts the service).
SyncPorts sync_ports();

// "<discovery>,<first>-<last>" with first <= last and no port 0; nothing for any other text.
std::optional<SyncPorts> parse_sync_ports(std::string_view text);

}  // namespace quarvel::sync
