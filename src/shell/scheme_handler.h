#pragma once
// The custom scheme quarvel://app/ that serves the embedded page files and the one-time blobs.
#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace quarvel {

class BlobStore;

inline constexpr char kSchemeName[] = "quarvel";
inline constexpr char kSchemeHost[] = "app";

// Must run before the application object exists.
void registerQuarvelScheme();

// The media type for a request path, by its extension; scripts are text/javascript.
QByteArray mediaTypeFor(const QString& path);

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit PageSchemeHandler(BlobStore& blobs, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  BlobStore& blobs_;
};

}  // namespace quarvel
