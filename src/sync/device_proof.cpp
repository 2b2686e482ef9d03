#include "device_proof.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <variant>
#include <vector>

#include "atomic_save.h"
#include "base64.h"
#include "system_error_text.h"

namespace quarvel::sync {

namespace {

using namespace std::chrono_literals;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

constexpr auto kFrameWindow = 10min;
// A frame is taken only while its time lies within the window of now, so its nonce is kept
// until then. More frames than this within one window are refused their proof: about 25 MB,
// and 100 frames a second for twenty minutes.
constexpr std::size_t kRememberedNonces = 131'072;
constexpr char kDeviceContext[] = "quarvel-device-v1";
constexpr char kFrameContext[] = "quarvel-frame-v1";

std::string to_hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

bool is_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 fehlgeschlagen");
  }
  return to_hex(digest, size);
}

std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Key generate_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("Schlüssel konnte nicht erzeugt werden");
  return key;
}

// What the key file was found to hold. Only a file that is not there or that was read whole and
// holds no key may be replaced: any other failure (an I/O error, no descriptors left, a refused
// open) passes, and the key the peers have pinned is still in the file.
enum class KeyFileState { key, missing, no_key, unreadable };

struct KeyFile {
  KeyFileState state = KeyFileState::unreadable;
  Key key{};
  int error = 0;  // errno of the failed step when unreadable; 0 for what is no file at all
};

// Far above a PEM key of any curve; a larger file is not one of ours.
constexpr off_t kKeyFileMaxBytes = 64 * 1024;

// Never asks for a pass phrase (the default would ask on the terminal): our keys have none.
int no_pass_phrase(char*, int, int, void*) { return 0; }

KeyFile unreadable(int error) { return {KeyFileState::unreadable, nullptr, error}; }

KeyFile read_key_file(const std::filesystem::path& file) {
  // Without blocking, so that a pipe put in the file's place cannot stall the service.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyFile{KeyFileState::missing} : unreadable(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable(errno);
  // Not a file (a folder, a pipe, a device): nothing that a new key could be saved over either.
  if (!S_ISREG(info.st_mode)) return unreadable(0);
  if (info.st_size > kKeyFileMaxBytes) return {KeyFileState::no_key};
  std::string pem;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    if (n == 0) break;
    pem.append(buffer, static_cast<std::size_t>(n));
    if (pem.size() > static_cast<std::size_t>(kKeyFileMaxBytes)) return {KeyFileState::no_key};
  }
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return unreadable(ENOMEM);
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &no_pass_phrase, nullptr));
  ERR_clear_error();
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return {KeyFileState::no_key};
  return {KeyFileState::key, std::move(key)};
}

// The service's log (the host's standard error). Paths and reasons only, never key material.
void log_line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Saved like the user's files (a complete temporary file beside it, flushed, renamed over it),
// readable by the user only from its creation on and never written in place, so that a full
// disk or a failed write leaves the old file as it was. The umask stays alone: other threads
// create files meanwhile. A key that could not be saved still serves this process from memory.
void write_key_file(const std::filesystem::path& file, EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return;
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  if (size <= 0) return;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const SaveOptions private_file{.mode = 0600, .write_in_place_when_refused = false};
  const auto failure = save_file_atomic(
      file.string(), std::string_view(data, static_cast<std::size_t>(size)), private_file);
  if (failure) {
    log_line("Der neue Geräteschlüssel konnte nicht in " + file.string() +
             " gespeichert werden; er gilt nur bis zum Beenden. " + *failure);
  }
}

// Held while the key file is read and, where it has no key, a new one is made and saved: two
// starts of one profile at once would otherwise both make a key, and the one whose save lost would
// prove itself with a key that is in no file. An advisory lock on the folder, which both starts
// open alike; without it (a folder that cannot be opened or locked) each start goes on alone.
class KeyFolderLock {
 public:
  explicit KeyFolderLock(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    fd_ = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~KeyFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
  }
  KeyFolderLock(const KeyFolderLock&) = delete;
  KeyFolderLock& operator=(const KeyFolderLock&) = delete;

 private:
  int fd_ = -1;
};

struct KeyStore {
  std::mutex lock;
  std::optional<std::filesystem::path> file;
  Key key;
  std::string public_key;
  // The read failure last logged, so that each frame does not log it again.
  std::optional<int> logged_read_error;
};

KeyStore& key_store() {
  static auto* store = new KeyStore;  // used by service threads until the process ends
  return *store;
}

// The own key, loaded or created on first use. Callers hold the store's lock.
EVP_PKEY* own_key_locked(KeyStore& store) {
  if (store.key) return store.key.get();
  if (!store.file) {
    store.key = generate_key();
  } else {
    const KeyFolderLock one_start_at_a_time(*store.file);
    KeyFile found = read_key_file(*store.file);
    const std::string name = store.file->string();
    switch (found.state) {
      case KeyFileState::key:
        store.key = std::move(found.key);
        break;
      case KeyFileState::unreadable:
        // A key in memory would be a stranger to every peer that trusts this device, and one
        // they might come to trust instead. So nothing is proven until the file reads again:
        // every later proof tries it anew.
        if (store.logged_read_error != found.error) {
          log_line("Der Geräteschlüssel " + name +
                   " ist gerade nicht lesbar und bleibt unverändert; bis er wieder lesbar ist, "
                   "weist sich dieses Gerät nicht aus. " +
                   (found.error != 0 ? system_error_text(found.error) : "Es ist keine Datei."));
          store.logged_read_error = found.error;
        }
        throw std::runtime_error("Geräteschlüssel gerade nicht lesbar");
      case KeyFileState::missing:
      case KeyFileState::no_key:
        log_line(found.state == KeyFileState::missing
                     ? "Es gibt noch keinen Geräteschlüssel; ein neuer wird in " + name +
                           " angelegt."
                     : "Der Geräteschlüssel " + name +
                           " enthält keinen gültigen Schlüssel; ein neuer ersetzt ihn. Andere "
                           "Geräte müssen diesem Gerät neu vertrauen.");
        store.key = generate_key();
        write_key_file(*store.file, store.key.get());
        break;
    }
    store.logged_read_error.reset();
  }
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(store.key.get(), &der);
  if (size <= 0) throw std::runtime_error("Öffentlicher Schlüssel nicht lesbar");
  store.public_key =
      base64_encode(std::span<const std::uint8_t>(der, static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return store.key.get();
}

std::string sign(const std::string& message) {
  auto& store = key_store();
  std::lock_guard guard(store.lock);
  EVP_PKEY* key = own_key_locked(store);
  MdContext context(EVP_MD_CTX_new());
  std::size_t size = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, text_bytes(message).data(), message.size()) !=
          1) {
    throw std::runtime_error("Signieren fehlgeschlagen");
  }
  std::vector<std::uint8_t> signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, text_bytes(message).data(),
                     message.size()) != 1) {
    throw std::runtime_error("Signieren fehlgeschlagen");
  }
  signature.resize(size);
  return base64_encode(signature);
}

bool verify(const std::string& public_key, const std::string& message,
            const std::string& signature) {
  const auto decoded_key = base64_decode(public_key);
  const auto decoded_sig = base64_decode(signature);
  const auto* der = std::get_if<std::vector<std::uint8_t>>(&decoded_key);
  const auto* sig = std::get_if<std::vector<std::uint8_t>>(&decoded_sig);
  if (!der || !sig || der->empty() || sig->empty()) return false;
  const unsigned char* cursor = der->data();
  Key key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())));
  if (!key || cursor != der->data() + der->size() ||
      EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
    return false;
  }
  MdContext context(EVP_MD_CTX_new());
  return context &&
         EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), sig->data(), sig->size(), text_bytes(message).data(),
                          message.size()) == 1;
}

std::string device_message(const std::string& challenge, const nlohmann::json& record,
                           const std::string& key) {
  return std::string(kDeviceContext) + "\n" + challenge + "\n" + record.value("id", "") + "\n" +
         std::to_string(record.value("port", 0)) + "\n" + key;
}

std::string frame_message(const std::string& time, const std::string& nonce,
                          const nlohmann::json& header, std::span<const std::uint8_t> payload) {
  return std::string(kFrameContext) + "\n" + time + "\n" + nonce + "\n" +
         sha256_hex(text_bytes(header.dump())) + "\n" + sha256_hex(payload);
}

bool usable_challenge(const std::string& challenge) {
  return challenge.size() >= 32 && challenge.size() <= 128 && is_hex(challenge);
}

SeenNonces& seen_nonces() {
  static auto* record = new SeenNonces(kRememberedNonces);
  return *record;
}

const std::string* text_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                     : nullptr;
}

}  // namespace

SeenNonces::SeenNonces(std::size_t capacity) : capacity_(capacity) {}

bool SeenNonces::first_time(const std::string& nonce, long long forget_after, long long now) {
  std::lock_guard guard(lock_);
  while (!by_time_.empty() && by_time_.begin()->first < now) {
    seen_.erase(by_time_.begin()->second);
    by_time_.erase(by_time_.begin());
  }
  // Digests, so that a long key costs no more memory than a short one.
  const std::string digest = sha256_hex(text_bytes(nonce));
  if (seen_.count(digest) || seen_.size() >= capacity_) return false;
  seen_.insert(digest);
  by_time_.emplace(forget_after, digest);
  return true;
}

std::size_t SeenNonces::size() const {
  std::lock_guard guard(lock_);
  return seen_.size();
}

void set_device_key_file(std::filesystem::path file) {
  auto& store = key_store();
  std::lock_guard guard(store.lock);
  store.file = std::move(file);
  store.key.reset();
  store.public_key.clear();
  store.logged_read_error.reset();
}

std::string own_public_key() {
  auto& store = key_store();
  std::lock_guard guard(store.lock);
  own_key_locked(store);
  return store.public_key;
}

std::string random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  if (RAND_bytes(data.data(), static_cast<int>(data.size())) != 1) {
    throw std::runtime_error("Zufallszahlen nicht verfügbar");
  }
  return to_hex(data.data(), data.size());
}

nlohmann::json device_answer(const DeviceInfo& own, const std::string& challenge) {
  nlohmann::json record = device_info_to_value(own);
  if (!usable_challenge(challenge)) return record;
  try {
    const std::string key = own_public_key();
    record["proof"] = sign(device_message(challenge, record, key));
    record["key"] = key;
  } catch (const std::exception&) {
    // Without a key the answer still names the device; it just proves nothing.
  }
  return record;
}

std::optional<std::string> proven_device_key(const nlohmann::json& answer,
                                             const std::string& challenge) {
  if (!answer.is_object() || !usable_challenge(challenge)) return std::nullopt;
  const auto* key = text_member(answer, "key");
  const auto* proof = text_member(answer, "proof");
  if (!key || !proof || !answer.contains("id") || !answer["id"].is_string() ||
      !answer.contains("port") || !answer["port"].is_number_unsigned()) {
    return std::nullopt;
  }
  if (!verify(*key, device_message(challenge, answer, *key), *proof)) return std::nullopt;
  return *key;
}

nlohmann::json sign_frame_header(nlohmann::json header, std::span<const std::uint8_t> payload) {
  if (!header.is_object()) return header;
  header.erase("proof");
  try {
    const std::string key = own_public_key();
    const std::string time = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    const std::string nonce = random_hex(16);
    const std::string signature = sign(frame_message(time, nonce, header, payload));
    header["proof"] = {{"key", key}, {"nonce", nonce}, {"sig", signature}, {"ts", time}};
  } catch (const std::exception&) {
    // Sent without proof: the receiver treats it as from a device it cannot check.
  }
  return header;
}

std::optional<std::string> take_frame_proof(nlohmann::json& header,
                                            std::span<const std::uint8_t> payload,
                                            std::chrono::system_clock::time_point now) {
  if (!header.is_object()) return std::nullopt;
  const auto found = header.find("proof");
  if (found == header.end()) return std::nullopt;
  const nlohmann::json proof = *found;
  header.erase("proof");
  if (!proof.is_object()) return std::nullopt;
  const auto* key = text_member(proof, "key");
  const auto* nonce = text_member(proof, "nonce");
  const auto* signature = text_member(proof, "sig");
  const auto* time = text_member(proof, "ts");
  if (!key || !nonce || !signature || !time || nonce->size() != 32 || !is_hex(*nonce) ||
      time->empty() || time->size() > 15 ||
      time->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Compared in milliseconds: a time far in the future (15 digits are allowed) would overflow
  // the clock's finer ticks.
  using std::chrono::milliseconds;
  const long long sent = std::stoll(*time);
  const long long at = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
  const long long window = milliseconds(kFrameWindow).count();
  if (sent < at - window || sent > at + window) return std::nullopt;
  try {
    if (!verify(*key, frame_message(*time, *nonce, header, payload), *signature))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!seen_nonces().first_time(*key + " " + *nonce, sent + window, at)) {
    return std::nullopt;
  }
  return *key;
}

}  // namespace quarvel::sync
