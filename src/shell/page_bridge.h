#pragma once
// The one object the page sees over QWebChannel ("quarvel"). Host commands go to the router,
// platform-service calls are checked against the grants and the file scope before they reach a
// service, and every call is answered once through `answered`. Host events go out through
// `hostEvent`. All slots run on the window thread; blocking work goes to the pool.
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app_context.h"
#include "command_outcome.h"
#include "upload_store.h"

class QThreadPool;

namespace quarvel {

class BlobStore;
struct CommandCall;
class DialogService;
class MainWindow;

class PageBridge : public QObject {
  Q_OBJECT
 public:
  using Reply = std::function<void(CommandOutcome)>;  // callable from any thread, once
  // The geometry kernel's side: start it, and queue one request (GeometryRequest JSON text).
  struct KernelPort {
    std::function<void()> start;
    std::function<void(std::string requestJson)> send;
  };

  PageBridge(const AppContext& context, BlobStore& blobs, MainWindow& window, QThreadPool& pool,
             bool test_mode);
  ~PageBridge() override;

  bool pageConnected() const { return connected_; }
  // A new document is loading: its channel is not up yet and it has subscribed to nothing.
  void pageReset();

  // Sends an event to the page when it listens for it (the close request always). Any thread.
  void emitHostEvent(const std::string& name, const nlohmann::json& payload);

  void setKernelPort(KernelPort port) { kernel_ = std::move(port); }

  // A kernel message (reply or ready) for the page: its JSON text, the one-time URL of its packed
  // binary blocks ("" when it has none) and their [offset, length] pairs as JSON. Any thread.
  void postKernelMessage(const QString& json, const QString& blobUrl, const QString& blocksJson);
  // The kernel process died and a new one is starting; handles continue after `counter`.
  void postKernelRestart(std::uint64_t counter);

 public slots:
  void invoke(int callId, const QString& name, const QString& argsJson, const QString& bodyBase64,
              bool hasBody, const QString& headersJson);
  // Big bytes for a command, in parts: open an upload of `byteCount` bytes (answers its token),
  // add its parts in order (Base64), then call the command naming the token instead of a body.
  void uploadBegin(int callId, double byteCount);
  void uploadPart(int callId, const QString& token, double index, const QString& base64);
  void invokeUploaded(int callId, const QString& name, const QString& argsJson,
                      const QString& token, const QString& headersJson);
  void service(int callId, const QString& service, const QString& operation,
               const QString& argsJson);
  void kernel(int callId, const QString& requestJson);
  void kernelStart(int callId);
  void test(int callId, const QString& operation, const QString& argsJson);
  void hello();

 signals:
  void answered(int callId, bool ok, const QString& payload);
  void hostEvent(const QString& name, const QString& payloadJson);
  void kernelMessage(const QString& json, const QString& blobUrl, const QString& blocksJson);
  void kernelRestart(double counter);

 private:
  struct Relay;
  // Calls count only while the view shows the program's own page.
  bool fromApp() const;
  Reply replyFor(int callId) const;
  void routeInvoke(const QString& name, const QString& argsJson, const QString& bodyBase64,
                   bool hasBody, const QString& headersJson, const Reply& reply);
  void routeCall(CommandCall call, const QString& name, const QString& headersJson,
                 const Reply& reply);
  void runService(const std::string& service, const std::string& operation, const QString& argsJson,
                  const Reply& reply);
  void runFs(const std::string& operation, const nlohmann::json& args, Reply reply);
  void runWindow(const std::string& operation, Reply reply);
  void runTest(const std::string& operation, const nlohmann::json& args, Reply reply);

  const AppContext& context_;
  BlobStore& blobs_;
  MainWindow& window_;
  QThreadPool& pool_;
  bool test_mode_;
  bool connected_ = false;
  QSet<QString> subscribed_;
  UploadStore uploads_;
  // Lets go of abandoned uploads and unread blobs without waiting for the next one.
  QTimer expiry_;
  // For the test hook "uploads": parts accepted and uploads handed to a command since start.
  std::uint64_t upload_parts_ = 0;
  std::uint64_t uploads_taken_ = 0;
  // For the test hook "handedOut": payloads a command left as a blob, and the last one's URL
  // (written on pool threads).
  struct HandedOut {
    QMutex mutex;
    std::uint64_t payloads = 0;
    std::string last_url;
  };
  std::shared_ptr<HandedOut> handed_out_ = std::make_shared<HandedOut>();
  std::shared_ptr<Relay> relay_;
  std::unique_ptr<DialogService> dialogs_;
  KernelPort kernel_;
};

}  // namespace quarvel
