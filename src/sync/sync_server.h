#pragma once
// The receiving half of the sync service: a TCP server on the first free port of 47811-47816,
// the UDP discovery responder on 47810, one thread per connection, and the inbox of received
// payloads that the page takes.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "device_info.h"
#include "sync_ports.h"

namespace quarvel::sync {

constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxConnectionsPerPeer = 8;

// Carries one event (name, JSON value) to the page; called on the service's threads.
using SyncApp = std::function<void(const std::string& event, const nlohmann::json& payload)>;

struct Failure {
  std::string text;
};

// Starts the service (or, when it runs, refreshes the own record) and returns the own record.
std::variant<DeviceInfo, Failure> start_sync(SyncApp app, const std::string& id,
                                             const std::string& name, const std::string& version);
// Tears everything down; never fails.
void stop_sync();

// The payload as Base64, or "Daten nicht mehr vorhanden".
std::variant<std::string, Failure> take_inbox_message(std::uint64_t id);
// The payload's bytes, or "Daten nicht mehr vorhanden".
std::variant<std::vector<std::uint8_t>, Failure> take_inbox_bytes(std::uint64_t id);
void store_inbox_message(std::uint64_t id, std::vector<std::uint8_t> payload);

}  // namespace quarvel::sync
