#pragma once
// Base64 as the page's btoa writes it: standard alphabet with padding. Anything else is refused
// rather than guessed at, so damaged bodies never reach a command.
#include <QByteArray>
#include <optional>

namespace quarvel {

inline std::optional<QByteArray> decodeBase64(const QByteArray& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  return std::move(result.decoded);
}

}  // namespace quarvel
