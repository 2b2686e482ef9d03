// Device proofs: answers to challenges and signed frames, checked against tampering, other keys
// and replays.
#include "device_proof.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <variant>

#include "base64.h"
#include "file_access_faults.h"
#include "file_size_limit.h"

namespace quarvel::sync {
namespace {

using namespace std::chrono_literals;

const DeviceInfo kOwn{"tablet", "Tablet", "android", "0.17.2", "", 47811, ""};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string sha256_hex(const std::string& text) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += "0123456789abcdef"[digest[i] >> 4];
    out += "0123456789abcdef"[digest[i] & 15];
  }
  return out;
}

// The own key, read from its file, to sign what the program itself would never sign: frames with
// proofs of the wrong form, which only the receiver's checks stand against.
class OwnKeySigner {
 public:
  OwnKeySigner()
      : folder_(std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6))) {
    set_device_key_file(folder_ / "device-key.pem");
    public_key_ = own_public_key();
    std::ifstream in(folder_ / "device-key.pem");
    std::stringstream pem;
    pem << in.rdbuf();
    const std::string text = pem.str();
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
  }
  ~OwnKeySigner() {
    EVP_PKEY_free(key_);
    set_device_key_file(folder_ / "other.pem");
    std::filesystem::remove_all(folder_);
  }
  const std::string& public_key() const { return public_key_; }

  std::string sign(const std::string& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_);
    EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const std::uint8_t*>(message.data()),
                   message.size());
    std::vector<std::uint8_t> signature(size);
    EVP_DigestSign(context, signature.data(), &size,
                   reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    signature.resize(size);
    return base64_encode(signature);
  }

  // A header with a proof over the wire's frame message, made of the parts given.
  nlohmann::json frame(nlohmann::json header, const std::string& payload, const std::string& ts,
                       const std::string& nonce, std::string key = "") const {
    if (key.empty()) key = public_key_;
    const std::string message = "quarvel-frame-v1\n" + ts + "\n" + nonce + "\n" +
                                sha256_hex(header.dump()) + "\n" + sha256_hex(payload);
    header["proof"] = {{"key", key}, {"nonce", nonce}, {"sig", sign(message)}, {"ts", ts}};
    return header;
  }

 private:
  std::filesystem::path folder_;
  std::string public_key_;
  EVP_PKEY* key_ = nullptr;
};

std::string now_ms(std::chrono::milliseconds shift = {}) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                            (std::chrono::system_clock::now() + shift).time_since_epoch())
                            .count());
}

TEST(DeviceProofTest, AnswersProveTheDeviceForTheirChallengeOnly) {
  const std::string challenge = random_hex(16);
  const auto answer = device_answer(kOwn, challenge);
  ASSERT_TRUE(answer.contains("proof"));
  EXPECT_EQ(proven_device_key(answer, challenge), own_public_key());

  auto other_id = answer;
  other_id["id"] = "laptop";
  auto other_port = answer;
  other_port["port"] = 47812u;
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

TEST(DeviceProofTest, AReplayIsRefusedHoweverManyFramesCameBetween) {
  // Each frame here is signed with the own key, as a peer can with its own: before, 65,536 of
  // them pushed the recorded frame's nonce out of memory and the replay was taken.
  const auto payload = bytes("PK\x03\x04 Projekt");
  const nlohmann::json header = {{"t", "transfer"}, {"name", "Teil"}};
  const std::string recorded = sign_frame_header(header, payload).dump();
  auto first = nlohmann::json::parse(recorded);
  ASSERT_TRUE(take_frame_proof(first, payload));
  int taken = 0;
  for (int i = 0; i < 65'536; ++i) {
    auto flood = sign_frame_header(header, payload);
    if (take_frame_proof(flood, payload)) ++taken;
  }
  EXPECT_EQ(taken, 65'536);
  auto replay = nlohmann::json::parse(recorded);
  EXPECT_FALSE(take_frame_proof(replay, payload));
}

TEST(DeviceProofTest, NoncesAreKeptUntilTheirTimeLeavesTheWindowAndAFullMemoryRefuses) {
  SeenNonces seen(3);
  EXPECT_TRUE(seen.first_time("a", 1000, 0));
  EXPECT_TRUE(seen.first_time("b", 5000, 0));
  EXPECT_TRUE(seen.first_time("c", 5000, 0));
  EXPECT_FALSE(seen.first_time("a", 1000, 500));   // a replay
  EXPECT_FALSE(seen.first_time("d", 9000, 500));   // full: refused, nothing forgotten for it
  EXPECT_FALSE(seen.first_time("a", 1000, 1000));  // still within its time
  EXPECT_TRUE(seen.first_time("d", 9000, 1001));   // a has left the window and made room
  EXPECT_FALSE(seen.first_time("b", 5000, 4000));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen.first_time("e", 9000, 6000));  // b and c are gone
  EXPECT_EQ(seen.size(), 2u);
}

TEST(DeviceProofTest, ProofsOfTheWrongFormAreRefusedThoughTheirSignatureHolds) {
  const OwnKeySigner own;
  const std::string payload = "PK";
  const nlohmann::json header = {{"t", "transfer"}, {"name", "Teil"}};
  const auto der = std::get<std::vector<std::uint8_t>>(base64_decode(own.public_key()));
  auto padded = der;
  padded.push_back(0);
  const std::string key_with_trailing_byte = base64_encode(padded);
  const struct {
    const char* what;
    std::string ts, nonce, key;
    bool proven;
  } cases[] = {
      {"as the program signs", now_ms(), random_hex(16), "", true},
      {"a nonce of 15 bytes", now_ms(), random_hex(15), "", false},
      {"a nonce of 17 bytes", now_ms(), random_hex(17), "", false},
      {"a nonce in capitals", now_ms(), "ABCDEF0123456789ABCDEF0123456789", "", false},
      {"a key with a byte after its DER", now_ms(), random_hex(16), key_with_trailing_byte, false},
      {"a time with a sign", "+" + now_ms(), random_hex(16), "", false},
      {"a time nine minutes ahead", now_ms(std::chrono::minutes(9)), random_hex(16), "", true},
      {"a time eleven minutes ahead", now_ms(std::chrono::minutes(11)), random_hex(16), "", false},
  };
  for (const auto& c : cases) {
    auto received = nlohmann::json::parse(own.frame(header, payload, c.ts, c.nonce, c.key).dump());
    EXPECT_EQ(take_frame_proof(received, bytes(payload)).has_value(), c.proven) << c.what;
  }
  // Times that are no number at all, or too long for one, are refused without an exception.
  for (const std::string ts : {"", "abc", "12a", "1e3", " 12", "9999999999999999999999"}) {
    auto received = nlohmann::json::parse(own.frame(header, payload, ts, random_hex(16)).dump());
    std::optional<std::string> key;
    EXPECT_NO_THROW(key = take_frame_proof(received, bytes(payload))) << ts;
    EXPECT_FALSE(key) << ts;
  }
}

TEST(DeviceProofTest, ChallengesOf16To64BytesAreAnsweredWithAProofForTheirPort) {
  for (const std::size_t length : {31u, 32u, 128u, 129u}) {
    std::string challenge = random_hex(65).substr(0, length);
    const bool usable = length >= 32 && length <= 128;
    const auto answer = device_answer(kOwn, challenge);
    EXPECT_EQ(answer.contains("proof"), usable) << length;
    EXPECT_EQ(proven_device_key(answer, challenge).has_value(), usable) << length;
  }
  // The proof covers the port the device answers on, so an answer moved to another port (or to
  // port 0, which a careless signer might cover instead) proves nothing.
  const std::string challenge = random_hex(16);
  // (Unsigned, as a received record holds it: a signed number is refused for its type alone.)
  for (const unsigned port : {0u, 47812u}) {
    auto moved = device_answer(kOwn, challenge);
    moved["port"] = port;
    EXPECT_FALSE(proven_device_key(moved, challenge)) << port;
  }
  auto at_port_zero =
      device_answer(DeviceInfo{"tablet", "Tablet", "android", "0.17.2", "", 0, ""}, challenge);
  at_port_zero["port"] = 47811u;
  EXPECT_FALSE(proven_device_key(at_port_zero, challenge));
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

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The disk runs full while a new key is written: the kernel lets no file of this process grow
// beyond 64 bytes, so the key's PEM text (about 240 bytes) is cut off part-way.
TEST(DeviceProofTest, AKeyCutOffWhileWrittenLeavesTheOldFileAndTheUmaskAlone) {
  const auto folder = std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6));
  std::filesystem::create_directories(folder);
  const auto file = folder / "device-key.pem";
  // Holds no key (what a cut write left before), so a new key is made and saved over it.
  const std::string old = "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0w\n";
  std::ofstream(file, std::ios::binary) << old;
  const mode_t mask = ::umask(022);
  std::string in_memory;
  std::optional<mode_t> umask_while_writing;
  {
    quarvel::testing::FileSizeLimit full_disk(64);
    set_device_key_file(file);
    in_memory = own_public_key();
    ASSERT_TRUE(full_disk.refused_a_write());
    umask_while_writing = full_disk.umask_at_refusal();
  }
  // Other threads create files meanwhile: the umask is theirs too.
  EXPECT_EQ(umask_while_writing, mode_t{022});
  EXPECT_EQ(file_bytes(file), old);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"device-key.pem"});
  EXPECT_FALSE(in_memory.empty());  // this process still proves itself

  // With room again the next start saves its key whole, for the user alone whatever the umask.
  ::umask(0);
  set_device_key_file(file);
  const std::string saved = own_public_key();
  EXPECT_EQ(::umask(mask), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"device-key.pem"});
  set_device_key_file(file);
  EXPECT_EQ(own_public_key(), saved);
  std::filesystem::remove_all(folder);
}

constexpr auto npos = std::string::npos;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The public key of a PEM private key as the wire carries it, read by OpenSSL alone.
std::string public_key_of(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return "";
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  EVP_PKEY_free(key);
  if (size <= 0) return "";
  const std::string text =
      base64_encode(std::span<const std::uint8_t>(der, static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return text;
}

// The lines of a PEM text between its armour: the key material that no log may show.
std::vector<std::string> pem_body_lines(const std::string& pem) {
  std::vector<std::string> lines;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.rfind("-----", 0) != 0) lines.push_back(line);
  return lines;
}

// A key file that holds the key but cannot be read for a while must outlast the while: peers
// have pinned that key. Each failure runs `attempts` while it lasts (false: it could not be
// brought about).
TEST(DeviceProofTest, AKeyFileUnreadableForAWhileIsKeptAndServesAgainOnceReadable) {
  struct PassingFailure {
    const char* name;
    bool needs_landlock;
    std::function<bool(const std::function<void()>&)> during;
  };
  const PassingFailure failures[] = {
      {"no file descriptor left (EMFILE)", false,
       [](const std::function<void()>& attempts) {
         quarvel::testing::NoFreeDescriptors limit;
         if (!limit.refuses_opens()) return false;
         attempts();
         return true;
       }},
      // The dangerous one: the new key could be saved over the file it failed to read.
      {"reading refused, writing allowed (EACCES)", true, quarvel::testing::run_unable_to_read},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    // Root reads every file, so only Landlock can refuse a read here; without it this case
    // cannot be checked, and that is a failure rather than a silent pass.
    if (failure.needs_landlock) {
      ASSERT_TRUE(quarvel::testing::can_refuse_reads())
          << "the kernel does not enforce Landlock: reads cannot be refused to root";
    }
    const auto folder = std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6));
    const auto file = folder / "device-key.pem";
    set_device_key_file(file);
    const std::string stored = own_public_key();
    const std::string stored_bytes = file_bytes(file);
    ASSERT_EQ(public_key_of(stored_bytes), stored);

    set_device_key_file(file);  // as after a restart
    const std::string challenge = random_hex(16);
    std::vector<std::string> keys_shown;  // every key the device proved itself with meanwhile
    int refused = 0;
    ::testing::internal::CaptureStderr();
    const bool happened = failure.during([&] {
      for (int attempt = 0; attempt < 3; ++attempt) {
        try {
          keys_shown.push_back(own_public_key());
        } catch (const std::runtime_error&) {
          ++refused;
        }
        const auto answer = device_answer(kOwn, challenge);
        if (answer.contains("key")) keys_shown.push_back(answer["key"]);
      }
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(happened);

    // No stand-in key that peers would take for a stranger, or come to trust instead.
    EXPECT_EQ(keys_shown, std::vector<std::string>{});
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(file_bytes(file), stored_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"device-key.pem"});
    // Said once, in German, however often a proof was asked for.
    EXPECT_EQ(occurrences(log, "ist gerade nicht lesbar und bleibt unverändert"), 1u) << log;
    for (const auto& line : pem_body_lines(stored_bytes)) EXPECT_EQ(log.find(line), npos) << log;

    // The failure is over: the next proof, in the same run, reads the stored key.
    EXPECT_EQ(proven_device_key(device_answer(kOwn, challenge), challenge), stored);
    set_device_key_file(file);
    EXPECT_EQ(own_public_key(), stored);
    EXPECT_EQ(file_bytes(file), stored_bytes);
    std::filesystem::remove_all(folder);
  }
}

std::string ed25519_pem() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

// Only a file that is not there or holds no key this device can sign with is replaced.
TEST(DeviceProofTest, AMissingKeyFileOrOneWithoutAUsableKeyGetsANewKey) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    const char* logged;
  };
  static constexpr char kGarbage[] = "kein Schlüssel\n\0\xff\xfe";
  const Case cases[] = {
      {"missing", std::nullopt, "Es gibt noch keinen Geräteschlüssel"},
      {"empty", "", "enthält keinen gültigen Schlüssel"},
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1), "enthält keinen gültigen Schlüssel"},
      {"a key of another kind", ed25519_pem(), "enthält keinen gültigen Schlüssel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6));
    const auto file = folder / "device-key.pem";
    if (c.content) {
      std::filesystem::create_directories(folder);
      std::ofstream(file, std::ios::binary) << *c.content;
    }
    ::testing::internal::CaptureStderr();
    set_device_key_file(file);
    const std::string key = own_public_key();
    const std::string log = ::testing::internal::GetCapturedStderr();

    const std::string saved = file_bytes(file);
    EXPECT_EQ(public_key_of(saved), key);
    const std::string challenge = random_hex(16);
    EXPECT_EQ(proven_device_key(device_answer(kOwn, challenge), challenge), key);
    EXPECT_NE(log.find(c.logged), npos) << log;
    for (const auto& line : pem_body_lines(saved)) EXPECT_EQ(log.find(line), npos) << log;
    if (c.content) {
      for (const auto& line : pem_body_lines(*c.content)) EXPECT_EQ(log.find(line), npos) << log;
    }
    set_device_key_file(file);
    EXPECT_EQ(own_public_key(), key);
    std::filesystem::remove_all(folder);
  }
}

// Two first starts of the same profile at once (a double click, a session restore) must end with
// one key that both use: a key only in memory would prove a device no later start can be.
TEST(DeviceProofTest, StartsThatMakeTheFirstKeyAtOnceAllUseTheOneSaved) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
  };
  const Case cases[] = {{"missing", std::nullopt}, {"without a key", "kein Schlüssel\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = std::filesystem::temp_directory_path() / ("quarvel-key-" + random_hex(6));
    std::filesystem::create_directories(folder);
    const auto file = folder / "device-key.pem";
    if (c.content) std::ofstream(file, std::ios::binary) << *c.content;
    constexpr int kStarts = 8;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<std::pair<pid_t, int>> starts;
    for (int i = 0; i < kStarts; ++i) {
      int answer[2];
      ASSERT_EQ(::pipe(answer), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        ::close(answer[0]);
        char go = 0;
        (void)::read(gate[0], &go, 1);  // all wait here until the gate closes
        ::freopen("/dev/null", "w", stderr);
        set_device_key_file(file);
        const std::string key = own_public_key();
        (void)::write(answer[1], key.data(), key.size());
        ::_exit(0);
      }
      ::close(answer[1]);
      starts.emplace_back(pid, answer[0]);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<std::string> keys;
    for (const auto& [pid, fd] : starts) {
      std::string key;
      char buffer[512];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) key.append(buffer, n);
      ::close(fd);
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      keys.push_back(key);
    }
    const std::string saved = public_key_of(file_bytes(file));
    ASSERT_FALSE(saved.empty());
    for (const auto& key : keys) EXPECT_EQ(key, saved);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"device-key.pem"});
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace quarvel::sync
