/*
 * Turns device records into JSON and back, and holds the rules for private addresses and name
 * order. Reading is all or nothing: a missing or mistyped field gives no record. Text input is
 * parsed first and then passes the same field checks as a JSON value.
 */
#include "device_info.h"

#include <algorithm>

#include "sync_frame.h"

namespace quarvel::sync {

std::string write_device_info_json(const DeviceInfo& info) {
  nlohmann::ordered_json value;
  value["id"] = info.id;
  value["name"] = info.name;
  value["platform"] = info.platform;
  value["version"] = info.version;
  value["ip"] = info.ip;
  value["port"] = info.port;
  // Left out rather than written empty, so the key's presence tells that the device proved itself.
  if (!info.key.empty()) value["key"] = info.key;
  return value.dump();
}

nlohmann::json device_info_to_value(const DeviceInfo& info) {
  nlohmann::json value{{"id", info.id},           {"name", info.name}, {"platform", info.platform},
                       {"version", info.version}, {"ip", info.ip},     {"port", info.port}};
  if (!info.key.empty()) value["key"] = info.key;
  return value;
}

// A "key" in the value is not read, so the record's `key` stays empty whatever the sender claims.
std::optional<DeviceInfo> device_info_from_value(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  DeviceInfo info;
  for (auto [key, field] : {std::pair{"id", &info.id}, std::pair{"name", &info.name},
                            std::pair{"platform", &info.platform},
                            std::pair{"version", &info.version}, std::pair{"ip", &info.ip}}) {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    *field = found->get<std::string>();
  }
  const auto port = value.find("port");
  if (port == value.end() || !port->is_number_integer()) return std::nullopt;
  // The range is checked at full width before narrowing; otherwise 70000 would wrap to port 4464.
  // A port written as 80.0 is refused, as it is no integer.
  if (port->is_number_unsigned()) {
    const auto number = port->get<std::uint64_t>();
    if (number > 65535) return std::nullopt;
    info.port = static_cast<std::uint16_t>(number);
  } else {
    const auto number = port->get<std::int64_t>();
    if (number < 0 || number > 65535) return std::nullopt;
    info.port = static_cast<std::uint16_t>(number);
  }
  return info;
}

std::optional<DeviceInfo> device_info_from_json(std::string_view text) {
  // The parser refuses trailing non-space content itself.
  const auto value =
      parse_header_json({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!value) return std::nullopt;
  return device_info_from_value(*value);
}

std::string local_info_to_json(const LocalInfo& info) {
  nlohmann::ordered_json value;
  // Both arms are JSON values so that the conditional has one type; an absent address keeps its
  // key.
  value["ip"] = info.ip ? nlohmann::ordered_json(*info.ip) : nlohmann::ordered_json(nullptr);
  value["systemName"] = info.system_name;
  value["platform"] = info.platform;
  value["port"] = info.port ? nlohmann::ordered_json(*info.port) : nlohmann::ordered_json(nullptr);
  return value.dump();
}

bool is_private_ipv4(const Ipv4& ip) {
  return ip[0] == 10 || ip[0] == 127 || (ip[0] == 169 && ip[1] == 254) ||
         (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) || (ip[0] == 192 && ip[1] == 168);
}

void sort_devices_by_name(std::vector<DeviceInfo>& devices) {
  std::stable_sort(devices.begin(), devices.end(), [](const DeviceInfo& a, const DeviceInfo& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          // Where char is signed, bytes from 0x80 up would compare as negative and put "Ä" before
          // "A"; unsigned, it follows "z". Capitals still come before small letters.
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });
}

}  // namespace quarvel::sync
