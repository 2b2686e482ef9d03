/*
 * Answers the calls the page makes over the web channel and carries host events and kernel
 * messages back to it. A call slot first makes its Reply, refuses foreign pages, then works inside
 * answerGuarded, which turns exceptions into failed answers. Commands end in routeCall, services
 * pass the grant check in runService. Whatever goes back is queued through Relay to the bridge's
 * thread, so pool tasks may finish after the bridge is gone. Large input comes through
 * uploadBegin, uploadPart and invokeUploaded, in that order; large output leaves as a blob URL.
 */
#include "page_bridge.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>

#include "app_page.h"
#include "base64.h"
#include "blob_store.h"
#include "command_router.h"
#include "dialog_service.h"
#include "fs_service.h"
#include "json_nesting.h"
#include "main_window.h"
#include "service_arguments.h"

namespace quarvel {

using nlohmann::json;

// Answers from pool threads reach the bridge only while it exists: the bridge detaches the
// relay in its destructor, and a queued answer to a deleted bridge is dropped by Qt.
struct PageBridge::Relay {
  // Guards the pointer below. Replies share ownership of the relay, so the mutex is still there
  // for an answer that comes after the bridge has been destroyed.
  QMutex mutex;
  PageBridge* bridge = nullptr;

  void post(std::function<void(PageBridge*)> work) {
    // Held until the event is queued: the destructor takes the same mutex, so the target cannot
    // vanish between the check and invokeMethod. The work is queued even when the caller is on the
    // window thread, so no signal is emitted from inside the slot that caused it.
    QMutexLocker lock(&mutex);
    if (!bridge) return;
    PageBridge* target = bridge;
    QMetaObject::invokeMethod(
        target, [target, work = std::move(work)] { work(target); }, Qt::QueuedConnection);
  }
};

namespace {

std::string jsonText(const json& value) {
  // With the default handler dump throws on invalid UTF-8, which a file name or an error text may
  // contain. Here bad bytes become U+FFFD and the answer still goes out. The -1 asks for compact
  // text without line breaks.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The page's JSON text; discarded when it is not JSON or nests deeper than any call needs (the
// value is copied into tasks and logs, and every copy recurses once per level).
json parseObject(const QString& text) {
  // Empty text means a call without arguments and counts as {}.
  if (text.isEmpty()) return json::object();
  const std::string bytes = text.toStdString();
  // Tested on the raw text, before the parser builds any nested value.
  if (!jsonNestingWithin(bytes)) return json(json::value_t::discarded);
  // With exceptions off, broken text gives a discarded value, so callers must test the result. A
  // bare array or number parses fine and is returned; callers that look up keys test is_object
  // instead.
  return json::parse(bytes, nullptr, false);
}

// Runs `work`, answering through `reply` whatever escapes it: an exception must never leave a
// slot or a pool task, where it would end the whole program and lose the user's unsaved work.
template <class Work>
void answerGuarded(const PageBridge::Reply& reply, std::string_view service,
                   std::string_view operation, Work&& work) {
  // If the work has already answered before it throws, the failure sent from a handler is dropped
  // by the once-only flag in replyFor.
  try {
    work();
  } catch (const InvalidArgument& error) {
    // Caught separately because this error carries the key of the argument, which the text can
    // then name.
    reply(CommandOutcome::failure(invalidArgumentText(error.key, service, operation)));
  } catch (const std::exception& error) {
    reply(CommandOutcome::failure("Der Aufruf " + std::string(service) + "." +
                                  std::string(operation) + " ist abgebrochen: " + error.what()));
  } catch (...) {
    reply(CommandOutcome::failure("Der Aufruf " + std::string(service) + "." +
                                  std::string(operation) + " ist abgebrochen."));
  }
}

const char* const kForeignPage = "Nicht erlaubt: Diese Seite gehört nicht zu Quarvel.";
const char* const kKernelMissing = "Der Geometriekern ist in diesem Build nicht enthalten.";
const char* const kTestOnly = "Testfunktionen gibt es nur im Testbetrieb.";

// A count the page sends as a JavaScript number: only a whole number that a double holds exactly.
std::optional<std::uint64_t> wholeCount(double value) {
  // Written as a negated range so that NaN, for which each comparison is false, is refused too.
  // The test must come before the cast: converting a double outside the range of the integer type
  // is undefined. The limit is 2^53 - 1.
  if (!(value >= 0 && value <= 9007199254740991.0)) return std::nullopt;
  const auto whole = static_cast<std::uint64_t>(value);
  // The cast cuts off the fraction: 2.5 becomes 2, differs from the input and is refused, while
  // 3.0 comes back equal and passes.
  if (value != static_cast<double>(whole)) return std::nullopt;
  return whole;
}

}  // namespace

// Context, store, window and pool are kept as references and must outlive the bridge. The store
// must also outlive the pool tasks, which hold a reference to it on their own.
PageBridge::PageBridge(const AppContext& context, BlobStore& blobs, MainWindow& window,
                       QThreadPool& pool, bool test_mode)
    : context_(context),
      blobs_(blobs),
      window_(window),
      pool_(pool),
      test_mode_(test_mode),
      relay_(std::make_shared<Relay>()),
      dialogs_(std::make_unique<DialogService>(&window, test_mode)) {
  relay_->bridge = this;
  // Runs on the bridge's thread, the same one that serves the upload slots, so uploads_ needs no
  // lock here.
  expiry_.callOnTimeout(this, [this] {
    uploads_.expire();
    blobs_.expire();
  });
  expiry_.start(std::chrono::seconds(30));
}

PageBridge::~PageBridge() {
  // Waits for a post that is just queueing its work; later posts find null and do nothing. The
  // lock is released at the end of this body, before the members, relay_ among them, are
  // destroyed.
  QMutexLocker lock(&relay_->mutex);
  relay_->bridge = nullptr;
}

void PageBridge::pageReset() {
  // Stays false until the new document calls hello.
  connected_ = false;
  subscribed_.clear();
  // What the old document handed over half-way is of no use to the new one.
  uploads_.clear();
}

PageBridge::Reply PageBridge::replyFor(int callId) const {
  // Only the first answer counts: a guard that answers after a failure must not answer twice.
  auto answered = std::make_shared<std::atomic_bool>(false);
  // Captures the relay and not the bridge, because a pool task may keep the reply longer than the
  // bridge lives.
  return [relay = relay_, callId, answered](CommandOutcome outcome) {
    // exchange returns the previous value in one atomic step, so of two threads answering together
    // exactly one sees false and goes on.
    if (answered->exchange(true)) return;
    const bool ok = outcome.ok;
    // The page gets JSON on success and plain text on failure: a result string abc travels as
    // "abc" with its quotes, an error text without. The conversion happens on the calling thread,
    // so a big result does not hold up the window.
    const QString payload = QString::fromStdString(ok ? jsonText(outcome.result) : outcome.error);
    relay->post(
        [callId, ok, payload](PageBridge* bridge) { emit bridge->answered(callId, ok, payload); });
  };
}

void PageBridge::emitHostEvent(const std::string& name, const json& payload) {
  const QString event = QString::fromStdString(name);
  const QString text = QString::fromStdString(jsonText(payload));
  // Subscriptions are looked up when the queued work runs, not when the event is raised. That
  // keeps subscribed_ on the window thread without a lock, and an event whose listener was removed
  // in the meantime is dropped.
  relay_->post([event, text](PageBridge* bridge) {
    if (event == QLatin1String("close-requested") || bridge->subscribed_.contains(event))
      emit bridge->hostEvent(event, text);
  });
}

bool PageBridge::fromApp() const {
  // Looked up anew for each call, since the view may have navigated since the last one.
  const QWebEnginePage* page = window_.view()->page();
  return page && isAppUrl(page->url());
}

void PageBridge::hello() {
  // The one slot without a call id: a foreign page gets no answer and leaves the flag as it was.
  if (fromApp()) connected_ = true;
}

void PageBridge::invoke(int callId, const QString& name, const QString& argsJson,
                        const QString& bodyBase64, bool hasBody, const QString& headersJson) {
  // Made before the page check, so that a refusal is answered as well and the caller is not left
  // waiting.
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  const std::string command = name.toStdString();
  answerGuarded(reply, "invoke", command,
                [&] { routeInvoke(name, argsJson, bodyBase64, hasBody, headersJson, reply); });
}

void PageBridge::routeInvoke(const QString& name, const QString& argsJson,
                             const QString& bodyBase64, bool hasBody, const QString& headersJson,
                             const Reply& reply) {
  CommandCall call;
  // The separate flag tells an empty body from no body at all. With a body, argsJson is not read
  // and call.args keeps its initial value.
  if (hasBody) {
    const auto decoded = decodeBase64(bodyBase64.toLatin1());
    if (!decoded) return reply(CommandOutcome::failure("Ungültige Daten"));
    call.body = decoded->toStdString();
  } else {
    call.args = parseObject(argsJson);
    if (call.args.is_discarded()) return reply(CommandOutcome::failure("Ungültige Daten"));
  }
  routeCall(std::move(call), name, headersJson, reply);
}

void PageBridge::routeCall(CommandCall call, const QString& name, const QString& headersJson,
                           const Reply& reply) {
  // Both ways in, routeInvoke and invokeUploaded, have filled in the arguments or bytes by now.
  // What follows adds the parts they share: name, answer, blob output, file scope and headers.
  call.name = name.toStdString();
  call.respond = reply;
  // The page reads a big payload as bytes from a one-time URL: as a JSON string in the answer it
  // would parse megabytes of text in one task. The store is the one file reads use.
  call.hand_out = [&blobs = blobs_, handed = handed_out_](std::vector<std::uint8_t> bytes) {
    QByteArray held(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    bytes = {};
    std::string url = blobs.put(std::move(held)).toStdString();
    // The test hook "handedOut" reads these fields on the window thread while commands may write
    // them on the pool.
    QMutexLocker lock(&handed->mutex);
    handed->payloads++;
    handed->last_url = url;
    return url;
  };
  // Saving is bound by the same scope as the file access, resolved the same way. A copy: the
  // save runs on the pool and may outlive the bridge.
  call.path_permitted = [scope = context_.grants.fs_scope](const std::string& path) {
    return scope.permits(std::filesystem::path(path));
  };
  // Headers are optional extras: text that is not a JSON object is ignored instead of failing the
  // call, and values that are not strings are skipped. Names are stored in lower case, X-Name as
  // x-name, so a lookup has to use lower case.
  const json headers = parseObject(headersJson);
  if (headers.is_object()) {
    for (const auto& [key, value] : headers.items()) {
      if (value.is_string())
        call.headers[QString::fromStdString(key).toLower().toStdString()] =
            value.get<std::string>();
    }
  }
  // The router's tasks answer their own failures; this only keeps anything else inside the pool.
  const auto runner = [this](std::function<void()> job) {
    pool_.start([job = std::move(job)] {
      try {
        job();
      } catch (...) {
      }
    });
  };
  // Only an unclaimed name is answered here; otherwise the answer comes through call.respond,
  // possibly later and from a pool thread.
  if (!handle_invoke(call, runner))
    reply(CommandOutcome::failure("Unbekannter Befehl: \u201E" + name.toStdString() + "\u201C"));
}

void PageBridge::uploadBegin(int callId, double byteCount) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  answerGuarded(reply, "upload", "begin", [&] {
    // JavaScript sends a double; -1, 1.5 and NaN are refused before the store sees them.
    const auto size = wholeCount(byteCount);
    if (!size) return reply(CommandOutcome::failure("Ungültige Daten"));
    auto begun = uploads_.begin(*size);
    // begin returns either a refusal or the token. The token is the answer, and the page must name
    // it in each uploadPart and in invokeUploaded.
    if (auto* refusal = std::get_if<UploadStore::Refusal>(&begun))
      return reply(CommandOutcome::failure(refusal->text));
    reply(CommandOutcome::success(std::get<std::string>(begun)));
  });
}

void PageBridge::uploadPart(int callId, const QString& token, double index, const QString& base64) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  answerGuarded(reply, "upload", "part", [&] {
    const auto part = wholeCount(index);
    if (!part) return reply(CommandOutcome::failure("Ungültige Daten"));
    // The part is passed on still in Base64; its place in the order and its token are judged by
    // the store.
    auto added = uploads_.add(token.toStdString(), *part, base64);
    if (auto* refusal = std::get_if<UploadStore::Refusal>(&added))
      return reply(CommandOutcome::failure(refusal->text));
    // Reached only for accepted parts, so a refused one does not show in the test hook "uploads".
    upload_parts_++;
    reply(CommandOutcome::success());
  });
}

void PageBridge::invokeUploaded(int callId, const QString& name, const QString& argsJson,
                                const QString& token, const QString& headersJson) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  const std::string command = name.toStdString();
  answerGuarded(reply, "invoke", command, [&] {
    // Taken first: a token serves once, also for a call refused for its arguments.
    auto taken = uploads_.take(token.toStdString());
    if (auto* refusal = std::get_if<UploadStore::Refusal>(&taken))
      return reply(CommandOutcome::failure(refusal->text));
    CommandCall call;
    call.args = parseObject(argsJson);
    if (call.args.is_discarded()) return reply(CommandOutcome::failure("Ungültige Daten"));
    // Goes into its own field rather than into body, so an uploaded call has both JSON arguments
    // and bytes, unlike one that comes through routeInvoke.
    call.handed_over = std::move(std::get<std::string>(taken));
    // Counted after the arguments have parsed: a call refused for them has used up its token but
    // does not count as taken.
    uploads_taken_++;
    routeCall(std::move(call), name, headersJson, reply);
  });
}

void PageBridge::service(int callId, const QString& service, const QString& operation,
                         const QString& argsJson) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  const std::string svc = service.toStdString();
  const std::string op = operation.toStdString();
  answerGuarded(reply, svc, op, [&] { runService(svc, op, argsJson, reply); });
}

void PageBridge::runService(const std::string& svc, const std::string& op, const QString& argsJson,
                            const Reply& reply) {
  // Comes before the arguments are parsed and before any service runs, so the branches below see
  // granted operations only. A new service needs its grant as well as its branch here.
  if (!context_.grants.allows(svc, op))
    return reply(CommandOutcome::failure("Nicht erlaubt: " + svc + "." + op));
  const json args = parseObject(argsJson);
  // Arrays and bare values are valid JSON but are refused, since the services look up arguments by
  // key.
  if (!args.is_object()) return reply(CommandOutcome::failure("Ungültige Daten"));

  if (svc == "fs") return runFs(op, args, reply);
  if (svc == "dialog") return dialogs_->run(op, args, reply);
  if (svc == "window") return runWindow(op, reply);
  if (svc == "event") {
    const auto event = args.find("event");
    if (event == args.end() || !event->is_string())
      return reply(CommandOutcome::failure("Fehlendes Argument \u201Eevent\u201C"));
    const QString name = QString::fromStdString(event->get<std::string>());
    // Each granted operation other than "listen" unsubscribes. The names form a set without a
    // count: after two listens for the same event, one removal ends delivery.
    if (op == "listen")
      subscribed_.insert(name);
    else
      subscribed_.remove(name);
    return reply(CommandOutcome::success());
  }
  if (svc == "app") {
    if (op == "name") return reply(CommandOutcome::success(context_.product_name));
    if (op == "version") return reply(CommandOutcome::success(context_.version));
    // Any other granted operation of "app" ends here and gets the identifier.
    return reply(CommandOutcome::success(context_.identifier));
  }
  reply(CommandOutcome::failure("Den Dienst " + svc + " gibt es nicht."));
}

void PageBridge::runFs(const std::string& operation, const json& args, Reply reply) {
  const auto path = fsOperationPath(args);
  if (!path) return reply(CommandOutcome::failure("Fehlendes Argument \u201Epath\u201C"));
  // Checked on the window thread before anything is queued, so a path outside the scope never
  // reaches the pool task.
  if (!context_.grants.fs_scope.permits(std::filesystem::path(*path)))
    return reply(CommandOutcome::failure("Zugriff verweigert: \u201E" + *path +
                                         "\u201C liegt nicht im erlaubten Bereich."));
  // The task owns copies of the operation, arguments and reply and does not capture the bridge.
  // The guard sits inside the task because the one in service has returned by the time this runs.
  pool_.start([operation, args, reply, &blobs = blobs_] {
    answerGuarded(reply, "fs", operation, [&] { reply(runFsOperation(operation, args, blobs)); });
  });
}

void PageBridge::runWindow(const std::string& operation, Reply reply) {
  // Answer and close are both queued on the window thread, and Qt delivers events posted to one
  // thread in order, so the answer is emitted first. With the window as context object, the close
  // is dropped if the window is deleted before.
  if (operation == "destroy") {
    reply(CommandOutcome::success());
    // After the answer has been queued, so the page sees its call resolve before the window goes.
    QMetaObject::invokeMethod(
        &window_, [window = &window_] { window->closeForReal(); }, Qt::QueuedConnection);
    return;
  }
  if (operation == "title")
    return reply(CommandOutcome::success(window_.windowTitle().toStdString()));
  // Sizes are in device-independent pixels; the page multiplies by scale_factor for physical ones:
  // 1280 wide at a factor of 1.5 is 1920.
  if (operation == "inner_size")
    return reply(
        CommandOutcome::success(json{{"width", window_.width()}, {"height", window_.height()}}));
  if (operation == "scale_factor")
    return reply(CommandOutcome::success(window_.devicePixelRatioF()));
  if (operation == "is_resizable") return reply(CommandOutcome::success(true));
  reply(CommandOutcome::failure("Die Fensteroperation " + operation + " gibt es nicht."));
}

void PageBridge::kernel(int callId, const QString& requestJson) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  answerGuarded(reply, "kernel", "send", [&] {
    // An empty function means that no kernel port has been set.
    if (!kernel_.send) return reply(CommandOutcome::failure(kKernelMissing));
    kernel_.send(requestJson.toStdString());
    // Says only that the request was passed on. The kernel's own reply comes later through the
    // kernelMessage signal, not under this call id.
    reply(CommandOutcome::success());
  });
}

void PageBridge::kernelStart(int callId) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  answerGuarded(reply, "kernel", "start", [&] {
    if (!kernel_.start) return reply(CommandOutcome::failure(kKernelMissing));
    // Success here means the start was requested; that the kernel is ready is told by a separate
    // message.
    kernel_.start();
    reply(CommandOutcome::success());
  });
}

void PageBridge::postKernelMessage(const QString& json, const QString& blobUrl,
                                   const QString& blocksJson) {
  // Unlike host events, kernel messages are emitted without looking at the subscriptions.
  relay_->post([json, blobUrl, blocksJson](PageBridge* bridge) {
    emit bridge->kernelMessage(json, blobUrl, blocksJson);
  });
}

void PageBridge::postKernelRestart(std::uint64_t counter) {
  // Sent as a double, the number type of JavaScript, which holds counters up to 2^53 exactly.
  relay_->post(
      [counter](PageBridge* bridge) { emit bridge->kernelRestart(static_cast<double>(counter)); });
}

void PageBridge::test(int callId, const QString& operation, const QString& argsJson) {
  const Reply reply = replyFor(callId);
  if (!fromApp()) return reply(CommandOutcome::failure(kForeignPage));
  // Refused before the operation is looked at, so outside test mode each name gets the same
  // answer.
  if (!test_mode_) return reply(CommandOutcome::failure(kTestOnly));
  const std::string op = operation.toStdString();
  answerGuarded(reply, "test", op, [&] {
    const json args = parseObject(argsJson);
    if (!args.is_object()) return reply(CommandOutcome::failure("Ungültige Daten"));
    runTest(op, args, reply);
  });
}

// Hooks for end-to-end tests and benchmarks; reachable only with QUARVEL_TEST=1.
void PageBridge::runTest(const std::string& operation, const json& args, Reply reply) {
  if (operation == "echo") {
    // Through the pool like a command, so a round trip measures what a command pays.
    pool_.start([value = args.value("value", json(nullptr)), reply] {
      answerGuarded(reply, "test", "echo", [&] { reply(CommandOutcome::success(value)); });
    });
    return;
  }
  if (operation == "blob") {
    const auto size = optionalInteger(args, "size", 0, 0, std::int64_t{1} << 32);
    // May stay uninitialized because the loop writes each byte. The pattern repeats every 256
    // bytes, so byte 255 is 255 and byte 256 is 0 again, and a reader can check the content by
    // position.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xff);
    return reply(
        CommandOutcome::success(json{{"url", blobs_.put(std::move(bytes)).toStdString()}}));
  }
  if (operation == "windowInfo") {
    const QWidget& w = window_;
    return reply(CommandOutcome::success(json{{"title", w.windowTitle().toStdString()},
                                              {"width", w.width()},
                                              {"height", w.height()},
                                              {"minWidth", w.minimumWidth()},
                                              {"minHeight", w.minimumHeight()},
                                              {"x", w.x()},
                                              {"y", w.y()},
                                              {"visible", w.isVisible()},
                                              {"viewWidth", window_.view()->width()},
                                              {"viewHeight", window_.view()->height()}}));
  }
  if (operation == "resize") {
    // A missing side keeps its current value. QWidget::resize respects the minimum size, so the
    // answer reads the window again: asking for 500 with a minimum width of 800 reports 800.
    window_.resize(static_cast<int>(optionalInteger(args, "width", window_.width(), 0, 1 << 16)),
                   static_cast<int>(optionalInteger(args, "height", window_.height(), 0, 1 << 16)));
    return reply(
        CommandOutcome::success(json{{"width", window_.width()}, {"height", window_.height()}}));
  }
  // Takes the ordinary close path, so closeEvent asks the guard, which "destroy" skips. Answered
  // first for the same reason as there.
  if (operation == "requestClose") {
    reply(CommandOutcome::success());
    QMetaObject::invokeMethod(
        &window_, [window = &window_] { window->close(); }, Qt::QueuedConnection);
    return;
  }
  if (operation == "dialogAnswers") {
    dialogs_->setAnswers(args);
    return reply(CommandOutcome::success());
  }
  if (operation == "dialogLog") return reply(CommandOutcome::success(dialogs_->log()));
  if (operation == "uploads")
    return reply(CommandOutcome::success(json{
        {"parts", upload_parts_}, {"taken", uploads_taken_}, {"heldBytes", uploads_.heldBytes()}}));
  if (operation == "handedOut") {
    QMutexLocker lock(&handed_out_->mutex);
    return reply(CommandOutcome::success(json{{"payloads", handed_out_->payloads},
                                              {"lastUrl", handed_out_->last_url},
                                              {"heldBytes", blobs_.heldBytes()}}));
  }
  if (operation == "emit") {
    // Takes the normal event path, so the page must listen for the name to receive it. The event
    // is queued before the answer and so reaches the page first.
    emitHostEvent(optionalText(args, "event"), args.value("payload", json(nullptr)));
    return reply(CommandOutcome::success());
  }
  if (operation == "folders") {
    const auto& f = context_.folders;
    return reply(CommandOutcome::success(json{{"config", f.config.string()},
                                              {"data", f.data.string()},
                                              {"localData", f.local_data.string()},
                                              {"cache", f.cache.string()},
                                              {"webStorage", f.web_storage.string()},
                                              {"webProfile", f.web_profile.string()}}));
  }
  reply(CommandOutcome::failure("Den Testaufruf " + operation + " gibt es nicht."));
}

}  // namespace quarvel
