/*
 * Turns the client's callbacks into calls that a test can wait for. The callbacks parse each
 * message, put it into a queue under one mutex and signal a condition variable; the waiting
 * methods sleep on that variable and take from the front. Replies are matched to requests by order
 * alone, so requests posted together must be awaited in the order they were posted. Ready messages
 * have a queue of their own and do not disturb that order.
 */
#include "kernel_harness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quarvel::kernel::testing {

// The callbacks capture this, so the harness must stay where it is while the client lives. The
// client is created last, once everything they touch is in place.
KernelHarness::KernelHarness(std::chrono::milliseconds watchdog,
                             std::vector<std::string> extraArgs) {
  KernelClientOptions options;
  options.executable = QUARVEL_KERNEL_EXE;
  options.watchdog = watchdog;
  options.arguments = std::move(extraArgs);
  options.environment = {"QUARVEL_TEST=1"};
  KernelClientCallbacks callbacks;
  callbacks.onReady = [this](const KernelMessage& m) {
    std::lock_guard lock(mutex_);
    readies_.push_back(json::parse(m.json));
    changed_.notify_all();
  };
  callbacks.onReply = [this](const KernelMessage& m) {
    std::lock_guard lock(mutex_);
    replies_.push_back({json::parse(m.json), m.blocks});
    changed_.notify_all();
  };
  callbacks.onRestart = [this](std::uint64_t counter) {
    std::lock_guard lock(mutex_);
    ++restarts_;
    restartCounter_ = counter;
    changed_.notify_all();
  };
  client_ = std::make_unique<KernelClient>(options, callbacks);
}

// The client goes first, because its callbacks lock the mutex and fill the queues, which must
// outlast it.
KernelHarness::~KernelHarness() { client_.reset(); }

// The id counter is not locked, so requests are to be posted from one thread.
int KernelHarness::post(const std::string& op, json args) {
  const int id = nextId_++;
  client_->send(json{{"id", id}, {"op", op}, {"args", std::move(args)}}.dump());
  return id;
}

Received KernelHarness::nextReply() {
  std::unique_lock lock(mutex_);
  // The predicate also covers a reply that came before the wait began. The limit is twice the
  // default watchdog of 60 seconds.
  const bool arrived =
      changed_.wait_for(lock, std::chrono::seconds(120), [&] { return !replies_.empty(); });
  if (!arrived) throw std::runtime_error("no reply from the kernel");
  Received r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

Received KernelHarness::await(int id) {
  Received r = nextReply();
  // A wrong id fails the test but the reply is already consumed, so later awaits are shifted too.
  EXPECT_EQ(r.message["id"], id) << "replies out of order";
  return r;
}

// Takes whatever reply is in front, so await earlier posts first.
Received KernelHarness::sendText(std::string requestText) {
  client_->send(std::move(requestText));
  return nextReply();
}

Received KernelHarness::callWithBlocks(const std::string& op, json args) {
  return await(post(op, std::move(args)));
}

json KernelHarness::call(const std::string& op, json args) {
  return callWithBlocks(op, std::move(args)).message;
}

json KernelHarness::ok(const std::string& op, json args) {
  const json reply = call(op, args);
  EXPECT_TRUE(reply["ok"].get<bool>()) << op << " failed: " << reply.dump();
  // A reply without a result, such as a failed one, yields a null value.
  return reply.contains("result") ? reply["result"] : json();
}

std::string KernelHarness::error(const std::string& op, json args) {
  const json reply = call(op, args);
  EXPECT_FALSE(reply["ok"].get<bool>()) << op << " succeeded: " << reply.dump();
  return reply.value("error", "");
}

json KernelHarness::waitReady() {
  // Started before the lock is taken, so that a callback needing the mutex is not held up.
  client_->start();
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !readies_.empty(); });
  if (readies_.empty()) throw std::runtime_error("no ready message");
  json r = readies_.front();
  readies_.pop_front();
  return r;
}

int KernelHarness::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::uint64_t KernelHarness::lastRestartCounter() const {
  std::lock_guard lock(mutex_);
  return restartCounter_;
}

json xyPlane(double offset) { return json{{"kind", "xy"}, {"offset", offset}}; }
json circle(double cx, double cy, double r) {
  return json{{"type", "circle"}, {"center", {cx, cy}}, {"radius", r}};
}
json profile(const json& curve, const json& plane) {
  return json{{"curve", curve}, {"plane", plane}};
}
json rectangle(double x0, double y0, double x1, double y1) {
  // The last corner is not followed by the first again, since "closed" joins them. The number
  // pairs become JSON arrays because they do not begin with a string.
  return json{
      {"type", "polyline"}, {"points", {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, {"closed", true}};
}

}  // namespace quarvel::kernel::testing
