#pragma once
// A kernel process for tests, reached through the host's client: requests go out as JSON,
// replies come back in order and are waited for synchronously.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kernel_client.h"

namespace quarvel::kernel::testing {

using json = nlohmann::json;

struct Received {
  json message;
  std::vector<std::string> blocks;
};

class KernelHarness {
 public:
  explicit KernelHarness(std::chrono::milliseconds watchdog = std::chrono::seconds(60),
                         std::vector<std::string> extraArgs = {});
  ~KernelHarness();

  // Sends {id, op, args} with the next id and returns that id.
  int post(const std::string& op, json args);
  // Waits for the reply to the request with this id (replies come in order).
  Received await(int id);
  // post + await; the reply's message.
  json call(const std::string& op, json args);
  // Sends a request text exactly as given and waits for the next reply, whatever its id.
  Received sendText(std::string requestText);
  Received callWithBlocks(const std::string& op, json args);
  // The result of a call that must succeed.
  json ok(const std::string& op, json args);
  // The error text of a call that must fail.
  std::string error(const std::string& op, json args);

  json waitReady();
  int restarts() const;
  std::uint64_t lastRestartCounter() const;
  KernelClient& client() { return *client_; }

 private:
  Received nextReply();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Received> replies_;
  std::deque<json> readies_;
  int restarts_ = 0;
  std::uint64_t restartCounter_ = 0;
  int nextId_ = 1;
  std::unique_ptr<KernelClient> client_;
};

// Profiles for requests.
json xyPlane(double offset = 0);
json circle(double cx, double cy, double r);
json profile(const json& curve, const json& plane = xyPlane());
json rectangle(double x0, double y0, double x1, double y1);

}  // namespace quarvel::kernel::testing
