/*
 * Finds this computer's IPv4 address and its name. Each lookup goes through its sources in a fixed
 * order and takes the first usable answer, and nothing is cached, so a later call sees a changed
 * network or environment.
 */
#include "local_host.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "sync_frame.h"

namespace quarvel::sync {

namespace {

std::optional<Ipv4> test_address() {
  const char* test = std::getenv("QUARVEL_TEST");
  const char* address = std::getenv("QUARVEL_SYNC_LOCAL_IPV4");
  if (!test || std::strcmp(test, "1") != 0 || !address) return std::nullopt;
  const auto ip = parse_ipv4(address);
  if (!ip || (*ip)[0] != 127) return std::nullopt;
  return ip;
}

// Text is valid when the lossy conversion leaves it unchanged.
bool is_valid_utf8(const std::string& text) { return utf8_lossy(as_bytes(text)) == text; }

std::optional<std::string> name_from_environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

bool local_ipv4_is_test_address() { return test_address().has_value(); }

std::optional<Ipv4> local_ipv4() {
  if (auto ip = test_address()) return ip;
  for (const Ipv4 target :
       {Ipv4{192, 168, 255, 255}, Ipv4{10, 255, 255, 255}, Ipv4{172, 31, 255, 255}}) {
    // The order of the targets decides which interface wins when several private networks are
    // connected.
    const auto local = local_address_towards(SocketAddress{target, 9});
    if (local && *local != Ipv4{0, 0, 0, 0} && (*local)[0] != 127) return local;
  }
  return std::nullopt;
}

std::string device_name() {
  if (auto name = name_from_environment("COMPUTERNAME")) return *name;
  if (auto name = name_from_environment("HOSTNAME")) return *name;
  // Desktop sessions on Linux rarely pass either variable on; the system's own name is what
  // the user set for this computer.
  char buffer[HOST_NAME_MAX + 1] = {};
  // One byte less than the zeroed buffer keeps a terminator even when the name is cut.
  if (::gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0') {
    std::string text(buffer);
    if (is_valid_utf8(text)) return text;
  }
  return "PC";
}

}  // namespace quarvel::sync
