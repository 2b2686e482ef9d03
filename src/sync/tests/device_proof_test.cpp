// Device proofs: answers to challenges and signed frames, checked against tampering, other keys
// and replays.
#include "device_proof.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace quarvel::sync {
namespace {

using namespace std::chrono_literals;

const DeviceInfo kOwn{"tablet", "Tablet", "android", "0.17.2", "", 47811, ""};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(DeviceProofTest, AnswersProveTheDeviceForTheirChallengeOnly) {
  const std::string challenge = random_hex(16);
  const auto answer = device_answer(kOwn, challenge);
  ASSERT_TRUE(answer.contains("proof"));
  EXPECT_EQ(proven_device_key(answer, challenge), own_public_key());

  auto other_id = answer;
  other_id["id"] = "laptop";
  auto other_port = answer;
  other_port["port"] = 47812;
  auto other_key = answer;
  other_key["key"] = device_answer(kOwn, random_hex(16))["key"];  // same key, so still valid ...
  auto forged_key = answer;
  forged_key["key"] = "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE" + std::string(88, 'A');
  const struct {
    const char* name;
    nlohmann::json answer;
    std::string challenge;
    bool proven;
  } cases[] = {
      {"as answered", answer, challenge, true},
      {"another challenge (replayed answer)", answer, random_hex(16), false},
      {"id changed", other_id, challenge, false},
      {"port changed", other_port, challenge, false},
      {"key replaced", forged_key, challenge, false},
      {"same key again", other_key, challenge, true},
      {"no challenge", answer, "", false},
      {"record without proof", device_info_to_value(kOwn), challenge, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proven_device_key(c.answer, c.challenge).has_value(), c.proven) << c.name;
  }
  // Without a challenge (an older prober) the answer is the plain record.
  EXPECT_EQ(device_answer(kOwn, "QUARVEL?"), device_info_to_value(kOwn));
}

TEST(DeviceProofTest, FramesCarryTheirKeyOnceAndBreakWhenChanged) {
  const auto payload = bytes("PK\x03\x04 Projekt");
  const nlohmann::json header = {
      {"t", "transfer"}, {"name", "Teil"}, {"to", "laptop"}, {"from", device_info_to_value(kOwn)}};
  const auto signed_header = sign_frame_header(header, payload);
  ASSERT_TRUE(signed_header.contains("proof"));

  auto received = nlohmann::json::parse(signed_header.dump());
  EXPECT_EQ(take_frame_proof(received, payload), own_public_key());
  EXPECT_EQ(received, header);  // the proof is taken off
  // The same frame again is a replay.
  auto replay = nlohmann::json::parse(signed_header.dump());
  EXPECT_FALSE(take_frame_proof(replay, payload));

  const auto fresh = [&] {
    return nlohmann::json::parse(sign_frame_header(header, payload).dump());
  };
  auto renamed = fresh();
  renamed["name"] = "Fremd";
  auto redirected = fresh();
  redirected["to"] = "phone";
  auto no_proof = header;
  auto broken = fresh();
  broken["proof"]["sig"] = "AAAA";
  const auto other_payload = bytes("PK\x03\x04 Anderes");
  for (auto* h : {&renamed, &redirected, &no_proof, &broken}) {
    EXPECT_FALSE(take_frame_proof(*h, payload)) << h->dump();
    EXPECT_FALSE(h->contains("proof"));
  }
  auto swapped = fresh();
  EXPECT_FALSE(take_frame_proof(swapped, other_payload));
  // Outside the ten-minute window the frame counts as unproven, however sound the signature.
  auto late = fresh();
  EXPECT_FALSE(take_frame_proof(late, payload, std::chrono::system_clock::now() + 11min));
  auto early = fresh();
  EXPECT_FALSE(take_frame_proof(early, payload, std::chrono::system_clock::now() - 11min));
}

TEST(DeviceProofTest, TheKeyIsKeptInAFileOnlyTheUserCanRead) {
  const auto folder = std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6));
  const auto file = folder / "device-key.pem";
  set_device_key_file(file);
  const std::string first = own_public_key();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  set_device_key_file(file);  // as after a restart
  EXPECT_EQ(own_public_key(), first);
  set_device_key_file(folder / "other.pem");
  EXPECT_NE(own_public_key(), first);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarvel::sync
