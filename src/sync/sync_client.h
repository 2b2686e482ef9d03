#pragma once
// The sending half of the sync service: one message to a peer over a cached connection, asking
// one address for its record, finding devices on the local network, and the German wording of
// connection failures.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "device_info.h"
#include "io_error.h"
#include "socket.h"
#include "sync_server.h"

namespace quarvel::sync {

// The reply header as text, or a German failure.
std::variant<std::string, Failure> send_sync_frame(const std::string& ip, std::uint16_t port,
                                                   std::span<const std::uint8_t> header,
                                                   std::span<const std::uint8_t> payload);

IoResult<DeviceInfo> probe_device(const SocketAddress& address,
                                  std::chrono::milliseconds connect_timeout);
std::variant<DeviceInfo, Failure> probe_address(const std::string& ip, std::uint16_t port);

// Devices that answered within the time-out (clamped to 0.5-10 s) and the scan of the own /24
// network, sorted by name, without this device itself. Never fails.
std::vector<DeviceInfo> discover_devices(std::uint64_t timeout_ms);

std::string connect_error_text(const SocketAddress& address, const IoError& error);

// The host numbers 1..254 of a /24 network without the own one.
std::vector<std::uint8_t> scan_host_octets(std::uint8_t own);

}  // namespace quarvel::sync
