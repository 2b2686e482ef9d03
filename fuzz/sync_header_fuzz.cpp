// A sync header and a device record as they arrive from peers: the header parser, the payload
// limit it decides, the check of a frame's proof and of a probe answer's proof, and the
// DeviceInfo reader with its write-back. Nothing may crash, and a record that reads back must
// write out as a record that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device_info.h"
#include "device_proof.h"
#include "sync_frame.h"

using namespace quarvel::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto header = parse_header_json(bytes);
  const auto limit = payload_limit_for_header(bytes);
  if (limit != kSmallPayloadLimit && limit != kLargePayloadLimit) std::abort();
  if (header) {
    (void)header->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    nlohmann::json checked = *header;
    (void)take_frame_proof(checked, bytes.subspan(size / 2));
    (void)proven_device_key(*header, "00112233445566778899aabbccddeeff");
  }
  (void)utf8_lossy(bytes);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto info = device_info_from_json(text);
  if (info) {
    const auto again = device_info_from_json(write_device_info_json(*info));
    if (!again || again->id != info->id || again->name != info->name || again->port != info->port)
      std::abort();
  }
  return 0;
}
