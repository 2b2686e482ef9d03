#pragma once
// Proof of a device's identity between installations: every installation holds one ECDSA P-256
// key pair, answers probes by signing the prober's challenge, and signs every frame it sends.
// A receiver learns the public key that a proof was made with; whether that key is the one pinned
// for the claimed device is the page's decision. Fields travel in optional JSON keys, so peers
// that do not know them still read every record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "device_info.h"

namespace quarvel::sync {

// Where the key pair is kept (readable by the user only). A new key is made and saved only when
// the file is missing or holds no usable key; one that cannot be read for now (an I/O error, no
// descriptors left, a refused open) is left as it is, and the device proves nothing until a later
// proof reads it. Without a file the key lives in memory for the process.
void set_device_key_file(std::filesystem::path file);

// The own public key: Base64 of its DER SubjectPublicKeyInfo.
std::string own_public_key();

// Random bytes as lower-case hex, for challenges and frame nonces.
std::string random_hex(std::size_t bytes);

// The own record with "key" and "proof" for a prober's challenge (a hex text of 16-64 bytes);
// without a usable challenge the record alone.
nlohmann::json device_answer(const DeviceInfo& own, const std::string& challenge);
// The public key of a record that proves itself for the challenge, or nothing.
std::optional<std::string> proven_device_key(const nlohmann::json& answer,
                                             const std::string& challenge);

// The header object with a "proof" added: key, time, nonce and a signature over the header
// without it and over the payload. Not an object: the header unchanged.
nlohmann::json sign_frame_header(nlohmann::json header, std::span<const std::uint8_t> payload);

// Checks and removes the header's "proof": the key it was made with when the signature holds,
// the time lies within ten minutes of now and its nonce was not seen before; else nothing.
std::optional<std::string> take_frame_proof(
    nlohmann::json& header, std::span<const std::uint8_t> payload,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The nonces of frames taken, each kept until the frame's time has left the window, so that a
// recorded frame is taken at most once however many frames come in between. When `capacity`
// nonces are held, new ones are refused (their frames count as unproven) rather than old ones
// forgotten.
class SeenNonces {
 public:
  explicit SeenNonces(std::size_t capacity);
  // True the first time `nonce` is offered. It is remembered until `now` passes
  // `forget_after`; both in milliseconds of the same clock.
  bool first_time(const std::string& nonce, long long forget_after, long long now);
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::size_t capacity_;
  std::unordered_set<std::string> seen_;
  std::multimap<long long, std::string> by_time_;
};

}  // namespace quarvel::sync
