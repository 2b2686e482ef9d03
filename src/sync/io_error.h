#pragma once
// I/O failures of the sync service: a kind that decides how the failure is worded for the user,
// and the failure's own text. Socket calls, frame reading and the wire limits all report these.
#include <optional>
#include <string>
#include <utility>

namespace quarvel::sync {

enum class IoErrorKind {
  permission_denied,
  connection_refused,
  connection_reset,
  connection_aborted,
  host_unreachable,
  network_unreachable,
  timed_out,
  would_block,
  invalid_data,
  unexpected_eof,
  write_zero,
  other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::other;
  std::string text;
};

// An error of kind "invalid data" carrying the text (the wire errors).
inline IoError invalid_data_error(std::string text) {
  return IoError{IoErrorKind::invalid_data, std::move(text)};
}
// The answer to anything that does not speak our protocol.
inline IoError not_our_peer_error() { return invalid_data_error("kein Quarvel"); }

// The failure of a system call with the given errno value, worded in German.
IoError error_from_errno(int error_number);

// A value or an I/O error.
template <typename T>
class IoResult {
 public:
  IoResult(T value) : value_(std::move(value)) {}
  IoResult(IoError error) : error_(std::move(error)) {}
  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const IoError& error() const { return error_; }

 private:
  std::optional<T> value_;
  IoError error_;
};

// Success without a value, or an I/O error.
using IoStatus = std::optional<IoError>;

}  // namespace quarvel::sync
