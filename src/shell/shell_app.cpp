#include "shell_app.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app_page.h"
#include "blob_store.h"
#include "main_window.h"
#include "page_bridge.h"
#include "run_app.h"
#include "scheme_handler.h"
#include "software_gl.h"
#ifdef QUARVEL_HAVE_SYNC
#include "device_proof.h"
#include "sync_commands.h"
#endif
#ifdef QUARVEL_HAVE_KERNEL
#include "kernel_client.h"
#include "kernel_relay.h"
#endif

namespace quarvel {

namespace {

namespace fs = std::filesystem;

bool g_test_mode = false;
bool g_starting = true;

bool testMode() { return qgetenv("QUARVEL_TEST") == "1"; }

// Test runs can make start-up fail on purpose: QUARVEL_TEST_FAIL=context or =webview.
bool testFailure(const char* stage) { return g_test_mode && qgetenv("QUARVEL_TEST_FAIL") == stage; }

// The host writes nothing but its failure lines to standard error; in test runs Qt's and the
// page's messages are passed on to help find faults. A fatal message during start-up (no display,
// no platform plugin) is a start-up failure like any other.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray text = message.toLocal8Bit();
    if (g_starting) {
      std::fprintf(stderr, "Fehler beim Starten von Quarvel: %s\n", text.constData());
      std::fflush(stderr);
      _exit(kStartupFailureExitCode);
    }
    std::fprintf(stderr, "%s\n", text.constData());
    std::abort();
  }
  if (g_test_mode) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

AppFolders appFolders() {
  const auto location = [](QStandardPaths::StandardLocation where) {
    return fs::path(QStandardPaths::writableLocation(where).toStdString());
  };
  AppFolders folders;
  folders.config = location(QStandardPaths::AppConfigLocation);
  folders.data = location(QStandardPaths::AppDataLocation);
  folders.local_data = location(QStandardPaths::AppLocalDataLocation);
  folders.cache = location(QStandardPaths::CacheLocation);
  folders.log = folders.local_data / "logs";
  folders.web_storage = folders.local_data / "WebView";
  folders.web_profile = folders.data / "QtWebEngine";
  return folders;
}

// SIGTERM and SIGINT end the event loop with exit(0): quit() would send close events, which the
// page's close guard could veto.
int g_signal_pipe[2] = {-1, -1};

void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signal_pipe[0], &byte, 1);
}

std::unique_ptr<QSocketNotifier> installStopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_pipe) != 0) return nullptr;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  auto notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[1], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] const auto got = ::read(g_signal_pipe[1], &byte, 1);
    QCoreApplication::exit(0);
  });
  return notifier;
}

// Qt's channel client, injected before any page script so that the page finds the transport
// and the QWebChannel class at once (isAppShell is decided when the page's script loads).
QWebEngineScript channelScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) throw ShellError("qwebchannel.js fehlt in Qt WebChannel");
  QWebEngineScript script;
  script.setName(QStringLiteral("quarvel-channel"));
  script.setSourceCode(QString::fromUtf8(file.readAll()) +
                       QStringLiteral("\nwindow.QWebChannel = QWebChannel;\n"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

int run_shell(const AppContext& context, int& argc, char** argv) {
  registerQuarvelScheme();
  if (!context.developer_tools) qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // Before the first profile starts the web engine, which reads its flags once.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray::fromStdString(chromiumFlagsForRenderer(
              qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString(), currentGlRenderer())));
  QApplication::setApplicationName(QString::fromStdString(context.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(context.version));
  const auto stop_signals = installStopSignals();

  if (testFailure("webview"))
    throw ShellError("Die Web-Ansicht konnte nicht erstellt werden (Testauslöser).");

  // Commands block (files, sockets, waits): a pool of their own, so a slow peer cannot starve
  // the rest. Leaked on purpose at exit when a job is still blocked, instead of waiting for it.
  auto pool = std::make_unique<QThreadPool>();
  pool->setMaxThreadCount(32);
  BlobStore blobs;

  auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("quarvel"));
  const QString storage = QString::fromStdString(context.folders.web_storage.string());
  profile->setPersistentStoragePath(storage);
  profile->setCachePath(storage + QStringLiteral("/Cache"));
  PageSchemeHandler scheme(blobs);
  profile->installUrlSchemeHandler(kSchemeName, &scheme);

  int code = 0;
  allowLoopbackPagesForTests(g_test_mode);
  {
    MainWindow window(context.window, profile.get());
    QWebEnginePage* page = window.view()->page();
    if (!page) throw ShellError("Die Web-Ansicht konnte nicht erstellt werden.");
    page->scripts().insert(channelScript());

    PageBridge bridge(context, blobs, window, *pool, g_test_mode);
    QWebChannel channel;
    channel.registerObject(QStringLiteral("quarvel"), &bridge);
    page->setWebChannel(&channel);
#ifdef QUARVEL_HAVE_KERNEL
    KernelRelay kernelRelay(
        bridge, blobs,
        kernel::locateKernelExecutable(QCoreApplication::applicationDirPath().toStdString()));
    bridge.setKernelPort(
        {[&kernelRelay] { kernelRelay.start(); },
         [&kernelRelay](std::string request) { kernelRelay.send(std::move(request)); }});
    QObject::connect(page, &QWebEnginePage::loadStarted, &bridge, [&bridge, &kernelRelay] {
      bridge.pageReset();
      kernelRelay.pageReset();
    });
#else
    QObject::connect(page, &QWebEnginePage::loadStarted, &bridge,
                     [&bridge] { bridge.pageReset(); });
#endif
    window.setCloseGuard([&bridge] {
      if (!bridge.pageConnected()) return false;  // no page that could answer: close at once
      bridge.emitHostEvent("close-requested", nlohmann::json::object());
      return true;
    });
#ifdef QUARVEL_HAVE_SYNC
    // The installation's signing key, kept out of the page's reach like the web view's data.
    sync::set_device_key_file(context.folders.local_data / "Sync" / "device-key.pem");
    set_sync_event_sink([&bridge](const std::string& event, const nlohmann::json& payload) {
      bridge.emitHostEvent(event, payload);
    });
#endif

    window.view()->setUrl(
        QUrl(QStringLiteral("quarvel://app/") + QString::fromStdString(context.window.content)));
    window.show();
    g_starting = false;
    code = app.exec();

#ifdef QUARVEL_HAVE_SYNC
    set_sync_event_sink({});
#endif
    page->setWebChannel(nullptr);
  }
  profile.reset();
  pool->clear();
  if (!pool->waitForDone(1000)) (void)pool.release();
  return code;
}

int entry_point(int argc, char** argv) {
  g_test_mode = testMode();
  qInstallMessageHandler(messageHandler);
  QCoreApplication::setApplicationName(QStringLiteral("Quarvel"));
  return run_app(
      [] {
        if (testFailure("context")) throw std::runtime_error("Testauslöser");
        return build_app_context(appFolders(), g_test_mode);
      },
      [&argc, argv](const AppContext& context) { return run_shell(context, argc, argv); });
}

}  // namespace quarvel
