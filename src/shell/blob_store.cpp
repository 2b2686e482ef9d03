/*
 * Holds byte arrays in a table keyed by random token until they are fetched once or grow too old.
 * put() answers a full URL, while take() expects only its path, from "/_blob/" on. The public
 * methods lock the mutex that guards the table, and dropExpired() relies on its caller holding it.
 */
#include "blob_store.h"

#include <QMutexLocker>
#include <QRandomGenerator>

namespace quarvel {

QString BlobStore::put(QByteArray bytes) {
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  // The padding keeps both halves at 16 digits. Without it the pairs 1, 0x23 and 0x12, 3 would
  // both read "123".
  const QString token = QString::number(words[0], 16).rightJustified(16, u'0') +
                        QString::number(words[1], 16).rightJustified(16, u'0');
  QMutexLocker lock(&mutex_);
  dropExpired();
  entries_.insert(token, Entry{std::move(bytes), clock_()});
  return QStringLiteral("quarvel://app") + kPathPrefix + token;
}

std::optional<QByteArray> BlobStore::take(const QString& path) {
  if (!path.startsWith(kPathPrefix)) return std::nullopt;
  const QString token = path.mid(kPathPrefix.size());
  QMutexLocker lock(&mutex_);
  dropExpired();
  auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  QByteArray bytes = std::move(it->bytes);
  entries_.erase(it);
  return bytes;
}

// A page that never reads its blob (it was reloaded, a call was abandoned) must not keep the
// memory for the rest of the session.
void BlobStore::expire() {
  QMutexLocker lock(&mutex_);
  dropExpired();
}

std::uint64_t BlobStore::heldBytes() {
  QMutexLocker lock(&mutex_);
  std::uint64_t held = 0;
  for (const auto& entry : entries_) held += static_cast<std::uint64_t>(entry.bytes.size());
  return held;
}

void BlobStore::dropExpired() {
  const auto now = clock_();
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A blob aged exactly two minutes still stays.
    if (now - it->stored > kLifetime)
      it = entries_.erase(it);
    else
      ++it;
  }
}

}  // namespace quarvel
