/*
 * Serves the page's own URL scheme from memory: blobs that can be fetched once under the blob
 * prefix, files embedded in the program for the other paths. registerQuarvelScheme has to run
 * before the Qt application object is created, or the web engine does not know the scheme.
 * requestStarted refuses foreign hosts and methods other than GET before it looks anything up.
 */
#include "scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "blob_store.h"
#include "embedded_files.h"

namespace quarvel {

void registerQuarvelScheme() {
  QWebEngineUrlScheme scheme(kSchemeName);
  // Host syntax gives URLs a host and no port; requestStarted relies on that host.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure: crypto.subtle and friends need a secure context. CORS: workers and module scripts.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray mediaTypeFor(const QString& path) {
  struct Type {
    const char* extension;
    const char* media;
  };
  static const Type types[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".wasm", "application/wasm"}, {".json", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".mp4", "video/mp4"},     {".webm", "video/webm"},       {".ttf", "font/ttf"},
      {".otf", "font/otf"},      {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".txt", "text/plain"},    {".map", "application/json"},
  };
  // Compared in lower case, so /Logo.PNG is image/png. The dot is part of each entry, so .mjs does
  // not match .js and the order is free.
  const QString lower = path.toLower();
  for (const auto& type : types) {
    if (lower.endsWith(QLatin1String(type.extension))) return type.media;
  }
  return "application/octet-stream";
}

PageSchemeHandler::PageSchemeHandler(BlobStore& blobs, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), blobs_(blobs) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kSchemeHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Decoded, so %20 is looked up as a space.
  const QString path = url.path(QUrl::FullyDecoded);
  QByteArray bytes;
  QByteArray media = "application/octet-stream";
  if (path.startsWith(BlobStore::kPathPrefix)) {
    // Taking removes the blob; a second request for the URL fails.
    auto blob = blobs_.take(path);
    if (!blob) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    bytes = std::move(*blob);
  } else {
    const QByteArray key = path.toUtf8();
    const auto entry =
        lookupEmbeddedFile(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
    // An unknown path and failed decompression both end as not found.
    const auto content = entry ? decompressEmbeddedFile(*entry) : std::nullopt;
    if (!content) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    bytes = QByteArray(content->data(), static_cast<qsizetype>(content->size()));
    media = mediaTypeFor(path);
  }
  // The job owns the buffer, which must outlast this method because the engine reads it
  // afterwards.
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(bytes));
  buffer->open(QIODevice::ReadOnly);
  job->reply(media, buffer);
}

}  // namespace quarvel
