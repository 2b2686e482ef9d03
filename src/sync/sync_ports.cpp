#include "sync_ports.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace quarvel::sync {

namespace {

std::optional<std::uint16_t> port_at(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SyncPorts> parse_sync_ports(std::string_view text) {
  const auto comma = text.find(',');
  const auto dash = text.find('-', comma == std::string_view::npos ? 0 : comma);
  if (comma == std::string_view::npos || dash == std::string_view::npos) return std::nullopt;
  const auto discovery = port_at(text.substr(0, comma));
  const auto first = port_at(text.substr(comma + 1, dash - comma - 1));
  const auto last = port_at(text.substr(dash + 1));
  if (!discovery || !first || !last || *first > *last) return std::nullopt;
  return SyncPorts{*discovery, *first, *last};
}

SyncPorts sync_ports() {
  const char* test = std::getenv("QUARVEL_TEST");
  const char* ports = std::getenv("QUARVEL_SYNC_PORTS");
  if (!test || std::strcmp(test, "1") != 0 || !ports) return kFixedSyncPorts;
  return parse_sync_ports(ports).value_or(kFixedSyncPorts);
}

}  // namespace quarvel::sync
