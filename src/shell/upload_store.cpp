/*
 * Gathers payloads that arrive as Base64 parts and hands each one out once. An upload enters the
 * map with its announced size, grows by decoded parts and leaves when it is taken, refused or idle
 * too long. One mutex guards the map; opening, extending and taking first drop expired uploads
 * under it, so a late call gets the same refusal as an unknown token.
 */
#include "upload_store.h"

#include <QMutexLocker>
#include <QRandomGenerator>

#include "base64.h"

namespace quarvel {

namespace {

const char* const kUnknown = "Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.";

// Each word is padded to 16 hex digits, so a token has 32 characters. Unpadded, the words 1 and
// 0x23 would give the same "123" as 0x12 and 3.
std::string newToken() {
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  return (QString::number(words[0], 16).rightJustified(16, u'0') +
          QString::number(words[1], 16).rightJustified(16, u'0'))
      .toStdString();
}

}  // namespace

UploadStore::UploadStore(std::uint64_t held_limit,
                         std::chrono::steady_clock::duration idle_lifetime, Clock clock)
    : held_limit_(held_limit), idle_lifetime_(idle_lifetime), clock_(std::move(clock)) {}

std::variant<std::string, UploadStore::Refusal> UploadStore::begin(std::uint64_t byte_count) {
  QMutexLocker lock(&mutex_);
  dropExpired();
  const std::uint64_t announced = announcedBytes();
  // The first test keeps the subtraction from wrapping below zero. With a limit of 100 and 70
  // already announced, 40 more is refused because 70 > 60.
  if (byte_count > held_limit_ || announced > held_limit_ - byte_count)
    return Refusal{"Die Daten sind zu groß für die Übergabe an die Desktop-Anwendung (höchstens " +
                   std::to_string(held_limit_ >> 20) + " MB auf einmal)."};
  std::string token = newToken();
  Upload upload;
  upload.announced = byte_count;
  // The idle time counts from the opening until a first part arrives.
  upload.last_part = clock_();
  // Reserved once, so that gathering never copies what it has.
  upload.bytes.reserve(byte_count);
  uploads_.emplace(token, std::move(upload));
  return token;
}

std::variant<std::monostate, UploadStore::Refusal> UploadStore::add(const std::string& token,
                                                                    std::uint64_t index,
                                                                    const QString& base64) {
  QMutexLocker lock(&mutex_);
  dropExpired();
  const auto it = uploads_.find(token);
  if (it == uploads_.end()) return Refusal{kUnknown};
  Upload& upload = it->second;
  // Erasing ends the life of `upload`, so callers build the text, which may read it, before the
  // call.
  const auto refuse = [&](std::string text) {
    uploads_.erase(it);
    return Refusal{std::move(text)};
  };
  if (index != upload.next_index)
    return refuse("Die Datenübergabe kam durcheinander an: Teil " + std::to_string(index + 1) +
                  " statt Teil " + std::to_string(upload.next_index + 1) + ".");
  // Only the last part may end short of a whole 3-byte group; after it nothing can follow.
  if (upload.bytes.size() % 3 != 0) return refuse("Die Datenübergabe ist länger als angekündigt.");
  // Checked before decoding, so an oversized part is never held twice.
  const auto remaining = upload.announced - upload.bytes.size();
  // Padding can make this estimate two bytes too high, hence the + 2: with 1 byte remaining, four
  // characters give 3 > 3 and pass.
  if (static_cast<std::uint64_t>(base64.size()) / 4 * 3 > remaining + 2)
    return refuse("Die Datenübergabe ist länger als angekündigt.");
  const auto decoded = decodeBase64(base64.toLatin1());
  if (!decoded) return refuse("Ungültige Daten");
  // The exact check: four characters without padding pass the estimate with 1 byte remaining, but
  // decode to 3.
  if (static_cast<std::uint64_t>(decoded->size()) > remaining)
    return refuse("Die Datenübergabe ist länger als angekündigt.");
  upload.bytes.append(decoded->constData(), static_cast<std::size_t>(decoded->size()));
  upload.next_index++;
  upload.last_part = clock_();
  return std::monostate{};
}

std::variant<std::string, UploadStore::Refusal> UploadStore::take(const std::string& token) {
  QMutexLocker lock(&mutex_);
  dropExpired();
  const auto it = uploads_.find(token);
  if (it == uploads_.end()) return Refusal{kUnknown};
  Upload upload = std::move(it->second);
  // Erased before the size check, so taking an incomplete upload also uses up its token.
  uploads_.erase(it);
  if (upload.bytes.size() != upload.announced)
    return Refusal{"Die Datenübergabe ist unvollständig: " + std::to_string(upload.bytes.size()) +
                   " von " + std::to_string(upload.announced) + " Bytes."};
  return std::move(upload.bytes);
}

void UploadStore::clear() {
  QMutexLocker lock(&mutex_);
  uploads_.clear();
}

void UploadStore::expire() {
  QMutexLocker lock(&mutex_);
  dropExpired();
}

std::uint64_t UploadStore::heldBytes() const {
  QMutexLocker lock(&mutex_);
  std::uint64_t sum = 0;
  for (const auto& [token, upload] : uploads_) sum += upload.bytes.size();
  return sum;
}

// Callers hold the mutex, which is not recursive, so this must not lock it again. An upload idle
// for exactly the lifetime stays.
void UploadStore::dropExpired() {
  const auto now = clock_();
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    if (now - it->second.last_part > idle_lifetime_)
      it = uploads_.erase(it);
    else
      ++it;
  }
}

std::uint64_t UploadStore::announcedBytes() const {
  std::uint64_t sum = 0;
  for (const auto& [token, upload] : uploads_) sum += upload.announced;
  return sum;
}

}  // namespace quarvel
