#pragma once
// The native dialogs the page asks for: open, save, message. In test runs (QUARVEL_TEST=1) the
// dialogs are not shown: open and save answer a preset path (or null) and every call is logged,
// so end-to-end tests can drive project open and save.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "command_outcome.h"

namespace quarvel {

class DialogService {
 public:
  using Done = std::function<void(CommandOutcome)>;

  DialogService(QWidget* window, bool test_mode);

  // Runs on the window thread; `done` is called once, possibly after the dialog has closed.
  void run(const std::string& operation, const nlohmann::json& args, Done done);

  // Test runs: {open?, save?} set the answers of the next dialogs (a path, a list of paths or
  // null for cancel); log() lists every dialog call as {kind, options}.
  void setAnswers(const nlohmann::json& answers);
  nlohmann::json log() const { return log_; }

 private:
  void open(const nlohmann::json& args, Done done);
  void save(const nlohmann::json& args, Done done);
  void message(const nlohmann::json& args, Done done);

  QPointer<QWidget> window_;
  bool test_mode_;
  nlohmann::json open_answer_ = nullptr;
  nlohmann::json save_answer_ = nullptr;
  nlohmann::json log_ = nlohmann::json::array();
};

}  // namespace quarvel
