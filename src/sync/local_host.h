#pragma once
// What this computer is called and which IPv4 address it has on the local network.
#include <optional>
#include <string>

#include "socket.h"

namespace quarvel::sync {

// The address of the interface that routes to the private networks, without sending anything;
// none when no route works. Under QUARVEL_TEST=1, QUARVEL_SYNC_LOCAL_IPV4 may name a loopback
// address to use instead, so tests keep all discovery traffic on loopback.
std::optional<Ipv4> local_ipv4();

// True while that test address is in force (discovery then sends no limited broadcast).
bool local_ipv4_is_test_address();

// COMPUTERNAME, else HOSTNAME, else the system's host name, else "PC".
std::string device_name();

}  // namespace quarvel::sync
