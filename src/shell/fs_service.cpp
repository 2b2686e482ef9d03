/*
 * Carries out the page's file operations and answers each with a CommandOutcome, either a result
 * or a German failure text. runFsOperation() wraps runChecked(), which requires a string "path"
 * and then picks the operation by name. The std::filesystem calls take an error_code, so expected
 * failures get a text of their own, and exceptions end in the handlers of runFsOperation(). File
 * contents read as bytes leave through a one-time URL of the BlobStore; text, listings and file
 * details travel in the answer itself.
 */
#include "fs_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "atomic_save.h"
#include "base64.h"
#include "blob_store.h"
#include "service_arguments.h"

namespace quarvel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

QString qtPath(const std::string& path) { return QString::fromStdString(path); }

std::string quoted(const std::string& path) { return "\u201E" + path + "\u201C"; }

CommandOutcome readFile(const std::string& path, BlobStore& blobs, bool as_text) {
  QFile file(qtPath(path));
  if (!file.open(QIODevice::ReadOnly))
    return CommandOutcome::failure("Die Datei " + quoted(path) + " konnte nicht gelesen werden: " +
                                   file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  // readAll() has no failure result of its own: after a read error it returns what it got so far,
  // possibly nothing. Only error() tells that apart from a short or empty file.
  if (file.error() != QFileDevice::NoError)
    return CommandOutcome::failure("Die Datei " + quoted(path) + " konnte nicht gelesen werden: " +
                                   file.errorString().toStdString());
  // The round trip through QString replaces invalid UTF-8 with U+FFFD. The raw bytes would make
  // the JSON library throw when the answer is written out.
  if (as_text) return CommandOutcome::success(QString::fromUtf8(bytes).toStdString());
  return CommandOutcome::success(json{{"url", blobs.put(std::move(bytes)).toStdString()}});
}

CommandOutcome writeFile(const std::string& path, const json& args) {
  const auto data = args.find("data");
  if (data == args.end() || !data->is_string())
    return CommandOutcome::failure("Fehlendes Argument \u201Edata\u201C für fs.write_file");
  const auto decoded = decodeBase64(QByteArray::fromStdString(data->get<std::string>()));
  if (!decoded) return CommandOutcome::failure("Ungültige Daten");
  // Through a complete temporary file, as every save: the old file survives a failed write.
  const std::string_view bytes(decoded->constData(), static_cast<std::size_t>(decoded->size()));
  if (const std::optional<std::string> error = save_file_atomic(path, bytes))
    return CommandOutcome::failure("Die Datei " + quoted(path) +
                                   " konnte nicht geschrieben werden: " + *error);
  return CommandOutcome::success();
}

CommandOutcome statPath(const std::string& path) {
  std::error_code error;
  // symlink_status() looks at the link itself, so a link whose target is gone still counts as
  // existing. It is answered with isSymlink true, isFile and isDirectory false and size 0.
  const auto link = fs::symlink_status(path, error);
  if (error || !fs::exists(link))
    return CommandOutcome::failure("Die Datei " + quoted(path) + " gibt es nicht.");
  const auto status = fs::status(path, error);
  const bool is_file = fs::is_regular_file(status);
  json mtime = nullptr;
  const QDateTime written = QFileInfo(qtPath(path)).lastModified();
  if (written.isValid()) mtime = written.toMSecsSinceEpoch();
  // Only regular files have their size read. When that fails, file_size() returns the largest
  // possible number, so the answer below puts 0 in its place whenever `error` is set.
  const auto size = is_file ? fs::file_size(path, error) : 0;
  return CommandOutcome::success(json{{"isFile", is_file},
                                      {"isDirectory", fs::is_directory(status)},
                                      {"isSymlink", fs::is_symlink(link)},
                                      {"size", error ? 0 : size},
                                      {"mtime", mtime}});
}

CommandOutcome readDir(const std::string& path) {
  std::error_code error;
  json entries = json::array();
  // Both a failed opening and a failed step set `error` and end the loop. A listing that breaks
  // off midway is thus answered as a failure, not as a shorter folder.
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from `error` so that one entry whose type cannot be read, such as a dangling
    // link, is listed with both flags false and does not end the listing.
    std::error_code kind;
    entries.push_back({{"name", it->path().filename().string()},
                       {"isFile", it->is_regular_file(kind)},
                       {"isDirectory", it->is_directory(kind)}});
  }
  if (error)
    return CommandOutcome::failure("Der Ordner " + quoted(path) +
                                   " konnte nicht gelesen werden: " + error.message());
  return CommandOutcome::success(std::move(entries));
}

CommandOutcome makeDir(const std::string& path, const json& args) {
  std::error_code error;
  // Read before anything is created, so a flag of the wrong type leaves the disk unchanged. A
  // folder that already exists counts as success in both modes.
  const bool recursive = optionalFlag(args, "recursive", false);
  if (recursive)
    fs::create_directories(path, error);
  else
    fs::create_directory(path, error);
  if (error)
    return CommandOutcome::failure("Der Ordner " + quoted(path) +
                                   " konnte nicht angelegt werden: " + error.message());
  return CommandOutcome::success();
}

}  // namespace

std::optional<std::string> fsOperationPath(const json& args) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find("path");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

CommandOutcome runChecked(std::string_view operation, const json& args, BlobStore& blobs) {
  // The path is checked before the operation's name, so an unknown operation without a path is
  // answered with the missing argument.
  const auto path = fsOperationPath(args);
  if (!path) return CommandOutcome::failure("Fehlendes Argument \u201Epath\u201C");
  if (operation == "exists") {
    std::error_code error;
    // A path that cannot be examined, for example for lack of permission, is answered with false
    // and not with a failure.
    return CommandOutcome::success(fs::exists(*path, error) && !error);
  }
  if (operation == "read_file") return readFile(*path, blobs, false);
  if (operation == "read_text_file") return readFile(*path, blobs, true);
  if (operation == "write_file") return writeFile(*path, args);
  if (operation == "stat") return statPath(*path);
  if (operation == "read_dir") return readDir(*path);
  if (operation == "mkdir") return makeDir(*path, args);
  return CommandOutcome::failure("Die Dateioperation " + std::string(operation) +
                                 " gibt es nicht.");
}

}  // namespace

CommandOutcome runFsOperation(std::string_view operation, const json& args, BlobStore& blobs) {
  try {
    return runChecked(operation, args, blobs);
  } catch (const InvalidArgument& error) {
    // Handled separately so that the text can name the offending argument; the handler below has
    // only what().
    return CommandOutcome::failure(invalidArgumentText(error.key, "fs", operation));
  } catch (const std::exception& error) {
    return CommandOutcome::failure("Die Dateioperation " + std::string(operation) +
                                   " ist abgebrochen: " + error.what());
  }
}

}  // namespace quarvel
