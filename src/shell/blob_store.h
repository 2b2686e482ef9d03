#pragma once
// Bytes the host hands to the page outside the channel (file contents, kernel meshes): each is
// kept under a random one-time URL that the page reads once with XMLHttpRequest.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quarvel {

class BlobStore {
 public:
  static constexpr auto kLifetime = std::chrono::minutes(2);
  static inline const QString kPathPrefix = QStringLiteral("/_blob/");
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit BlobStore(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Keeps `bytes` and answers the URL (quarvel://app/_blob/<token>) under which they are served
  // once.
  QString put(QByteArray bytes);
  // The bytes of a path from put(), removing them; nothing for unknown, taken or expired paths.
  std::optional<QByteArray> take(const QString& path);
  // Drops what has waited longer than kLifetime. put() and take() do this too; a timer calls it
  // so that a big blob the page never reads is let go also when no other blob follows.
  void expire();
  // The bytes of every blob still waiting.
  std::uint64_t heldBytes();

 private:
  struct Entry {
    QByteArray bytes;
    std::chrono::steady_clock::time_point stored;
  };
  void dropExpired();

  const Clock clock_;
  QMutex mutex_;
  QHash<QString, Entry> entries_;
};

}  // namespace quarvel
