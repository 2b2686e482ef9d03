#pragma once
// The one object the page sees over QWebChannel ("quarvel"). Host commands go to the router,
// platform-service calls are checked against the grants and the file scope before they reach a
// service, and every call is answered once through `answered`. Host events go out through
// `hostEvent`. All slots run on the window thread; blocking work goes to the pool.
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app_context.h"
#include "command_outcome.h"

class QThreadPool;

namespace quarvel {

class BlobStore;
class DialogService;
class MainWindow;

class PageBridge : public QObject {
  Q_OBJECT
 public:
  using Reply = std::function<void(CommandOutcome)>;  // callable from any thread, once
  using KernelRelay = std::function<void(const QString& requestJson, Reply reply)>;

  PageBridge(const AppContext& context, BlobStore& blobs, MainWindow& window, QThreadPool& pool,
             bool test_mode);
  ~PageBridge() override;

  bool pageConnected() const { return connected_; }
  // A new document is loading: its channel is not up yet and it has subscribed to nothing.
  void pageReset();

  // Sends an event to the page when it listens for it (the close request always). Any thread.
  void emitHostEvent(const std::string& name, const nlohmann::json& payload);

  void setKernelRelay(KernelRelay relay) { kernel_relay_ = std::move(relay); }

 public slots:
  void invoke(int callId, const QString& name, const QString& argsJson, const QString& bodyBase64,
              bool hasBody, const QString& headersJson);
  void service(int callId, const QString& service, const QString& operation,
               const QString& argsJson);
  void kernel(int callId, const QString& requestJson);
  void test(int callId, const QString& operation, const QString& argsJson);
  void hello();

 signals:
  void answered(int callId, bool ok, const QString& payload);
  void hostEvent(const QString& name, const QString& payloadJson);

 private:
  struct Relay;
  Reply replyFor(int callId) const;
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
  std::shared_ptr<Relay> relay_;
  std::unique_ptr<DialogService> dialogs_;
  KernelRelay kernel_relay_;
};

}  // namespace quarvel
