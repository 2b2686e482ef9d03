#pragma once
// The operations of the protocol by name, and the handling of one request.

#include <functional>
#include <map>
#include <string>

#include "service/arguments.h"
#include "service/geometry_service.h"

namespace quarvel::kernel {

struct OpContext {
  GeometryService& service;
  BinaryOut& binary;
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
};

Reply handleRequest(GeometryService& service, const std::string& requestText);

}  // namespace quarvel::kernel
