#pragma once
// The records of devices that cross the network and the host/page boundary, and the address rule
// that decides which peers the service talks to.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "socket.h"

namespace quarvel::sync {

struct DeviceInfo {
  std::string id;
  std::string name;
  std::string platform;
  std::string version;
  std::string ip;  // dotted IPv4, "" when unknown
  std::uint16_t port = 0;
  // The public key the device proved itself with (Base64 DER), "" when it proved nothing.
  std::string key;
  bool operator==(const DeviceInfo&) const = default;
};

struct LocalInfo {
  std::optional<std::string> ip;
  std::string system_name;
  std::string platform;
  std::optional<std::uint16_t> port;
};

// The platform this host reports; the page knows desktop hosts by it.
inline constexpr const char* kHostPlatform = "windows";

// JSON text in field order: id, name, platform, version, ip, port, and key when proven.
std::string write_device_info_json(const DeviceInfo& info);
// JSON value; its keys come out in ascending byte order when written.
nlohmann::json device_info_to_value(const DeviceInfo& info);
// All six keys required with their types, port 0..65535; unknown keys are ignored.
std::optional<DeviceInfo> device_info_from_value(const nlohmann::json& value);
// A text holding one DeviceInfo object and nothing but white space after it.
std::optional<DeviceInfo> device_info_from_json(std::string_view text);

// JSON text with keys ip, systemName, platform, port; null for absent values.
std::string local_info_to_json(const LocalInfo& info);

bool is_private_ipv4(const Ipv4& ip);

// Sorted by name comparing UTF-8 bytes; equal names keep their order.
void sort_devices_by_name(std::vector<DeviceInfo>& devices);

}  // namespace quarvel::sync
