#pragma once
// The operations of the protocol by name, and the handling of one request.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/arguments.h"
#include "service/geometry_service.h"

namespace quarvel::kernel {

// What an operation has finished with but need not free before its reply: an algorithm's
// working data, released shapes. Freeing them takes a noticeable part of a fillet or a
// chamfer; they are dropped once the reply is on its way.
class AfterReply {
 public:
  template <class T>
  void drop(std::shared_ptr<T> value) {
    held_.push_back(std::move(value));
  }
  template <class T>
  void drop(std::vector<T> values) {
    held_.push_back(std::make_shared<std::vector<T>>(std::move(values)));
  }
  std::vector<std::shared_ptr<void>> take() { return std::move(held_); }

 private:
  std::vector<std::shared_ptr<void>> held_;
};

struct OpContext {
  GeometryService& service;
  BinaryOut& binary;
  AfterReply& afterReply;
};

// An operation's result; `nothing()` for operations that return nothing (the reply then has
// no "result"), which is different from a null result.
using Operation = std::function<json(OpContext&, const Args&)>;
using OperationTable = std::map<std::string, Operation>;
inline json nothing() { return json(json::value_t::discarded); }

const OperationTable& operations();

// Each catalogue adds its operations.
void addShapeOps(OperationTable& table);
void addProfileOps(OperationTable& table);
void addPrimitiveOps(OperationTable& table);
void addBooleanOps(OperationTable& table);
void addEditingOps(OperationTable& table);
void addMeshOps(OperationTable& table);
void addStepOps(OperationTable& table);
void addContourOps(OperationTable& table);
void addNurbsFaceOps(OperationTable& table);
void addProjectionOps(OperationTable& table);
void addTestHooks(OperationTable& table);  // only with QUARVEL_TEST=1

struct Reply {
  json message;                     // GeometryReply {id, ok, result | error}
  std::vector<std::string> blocks;  // binary arrays referenced from message
  bool mustExit = false;            // a signal was caught: the process state is suspect
  // Freed with the reply, after it has been sent (see AfterReply).
  std::vector<std::shared_ptr<void>> leftovers;
};

Reply handleRequest(GeometryService& service, const std::string& requestText);

}  // namespace quarvel::kernel
