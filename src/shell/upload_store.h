#pragma once
// Bytes the page hands to the host in parts (a big project file, a live-view scene): one call
// carrying many megabytes of Base64 keeps the page busy for a tenth of a second, so the page
// sends parts of about a megabyte, one per task, under a random one-time token, and then names
// the token in the command that uses the bytes. Each part is decoded as it arrives, so the host
// holds the bytes once and never the text.
#include <QMutex>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>

namespace quarvel {

class UploadStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // An upload that gets no part for this long was abandoned (the page was reloaded, the call
  // failed on its side) and is dropped with what it gathered.
  static constexpr auto kIdleLifetime = std::chrono::minutes(2);
  // All uploads open at one time together announce at most this many bytes.
  static constexpr std::uint64_t kHeldLimit = std::uint64_t{1} << 30;

  explicit UploadStore(std::uint64_t held_limit = kHeldLimit,
                       std::chrono::steady_clock::duration idle_lifetime = kIdleLifetime,
                       Clock clock = std::chrono::steady_clock::now);

  // The German refusal of a step, or what the step gave.
  struct Refusal {
    std::string text;
  };

  // Opens an upload of `byte_count` bytes and answers its token.
  std::variant<std::string, Refusal> begin(std::uint64_t byte_count);
  // Adds part `index` (0, 1, 2 … in order): Base64 of a whole number of 3-byte groups except
  // in the last part. Any refusal drops the upload, so nothing of it can be used later.
  std::variant<std::monostate, Refusal> add(const std::string& token, std::uint64_t index,
                                            const QString& base64);
  // The complete bytes of an upload, removing it: a token serves once.
  std::variant<std::string, Refusal> take(const std::string& token);
  // Drops every upload (the page that sent them is gone).
  void clear();
  // Drops the uploads that have waited past the lifetime for their next part; the host calls it
  // now and then, so an abandoned upload's bytes are let go even when no other upload follows.
  void expire();

  // Bytes held by open uploads (what their parts decoded to so far).
  std::uint64_t heldBytes() const;

 private:
  struct Upload {
    std::string bytes;
    std::uint64_t announced = 0;
    std::uint64_t next_index = 0;
    std::chrono::steady_clock::time_point last_part;
  };
  void dropExpired();
  std::uint64_t announcedBytes() const;

  const std::uint64_t held_limit_;
  const std::chrono::steady_clock::duration idle_lifetime_;
  const Clock clock_;
  mutable QMutex mutex_;
  std::unordered_map<std::string, Upload> uploads_;
};

}  // namespace quarvel
