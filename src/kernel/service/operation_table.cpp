/*
 * Turns one request text into one reply. The text is parsed, checked for nesting and given its id
 * before the operation is looked up in a table built on first use. The operation then runs with a
 * context that collects binary blocks and objects to free later. Whatever it throws ends as an
 * error reply, so callers get a message either way.
 */
#include "operation_table.h"

#include <OSD_Signal.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <new>

#include "service/request_text.h"

namespace quarvel::kernel {
namespace {

OperationTable buildTable() {
  OperationTable table;
  addShapeOps(table);
  addProfileOps(table);
  addPrimitiveOps(table);
  addBooleanOps(table);
  addEditingOps(table);
  addMeshOps(table);
  addStepOps(table);
  addContourOps(table);
  addNurbsFaceOps(table);
  addProjectionOps(table);
  addTestHooks(table);
  return table;
}

json runOperation(const Operation& op, OpContext& context, const Args& args) {
  // Signals raised inside the kernel (a null access deep in an algorithm) become OSD_Signal
  // exceptions from here on.
  OCC_CATCH_SIGNALS
  return op(context, args);
}

}  // namespace

const OperationTable& operations() {
  static const OperationTable table = buildTable();
  return table;
}

Reply handleRequest(GeometryService& service, const std::string& requestText) {
  Reply reply;
  AfterReply afterReply;
  json id = nullptr;
  std::string error;
  try {
    const json request = json::parse(requestText, nullptr, false);
    if (!request.is_object()) throw GeometryError(kInvalidRequest);
    // Must precede the copies and the dump below, which recurse per level; the id is set before
    // the refusal so that reply can still carry it.
    const bool allowed = requestNestingAllowed(requestText);
    id = safeRequestId(request, allowed);
    if (!allowed) throw GeometryError(kInvalidRequest);
    const json& opValue = request.contains("op") ? request["op"] : json();
    // A missing "op" becomes null and is dumped, giving "Unbekannter Auftrag: null".
    const std::string op = opValue.is_string() ? opValue.get<std::string>() : opValue.dump();
    const auto& table = operations();
    const auto it = table.find(op);
    if (it == table.end()) throw GeometryError("Unbekannter Auftrag: " + op);
    const Args args(op, request.contains("args") ? request["args"] : json::array());
    BinaryOut binary;
    OpContext context{service, binary, afterReply};
    json result = runOperation(it->second, context, args);
    reply.message = json{{"id", id}, {"ok", true}};
    // A null result is still sent as "result": null; only a discarded one omits the key.
    if (!result.is_discarded()) reply.message["result"] = std::move(result);
    reply.blocks = binary.take();
    reply.leftovers = afterReply.take();
    return reply;
  } catch (const GeometryError& e) {
    error = e.what();
  } catch (const OSD_Signal& e) {
    error = kernelErrorText(e.GetMessageString());
    reply.mustExit = true;
  } catch (const Standard_Failure& e) {
    error = kernelErrorText(e.GetMessageString());
  } catch (const std::bad_alloc&) {
    error = "Für diese Geometrie-Operation reicht der Speicher nicht.";
    reply.mustExit = true;
  } catch (const json::exception&) {
    error = "Die Geometrie-Operation ist fehlgeschlagen.";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Die Geometrie-Operation ist fehlgeschlagen.";
  }
  reply.message = json{{"id", id}, {"ok", false}, {"error", error}};
  reply.blocks.clear();
  // Objects dropped before the operation threw are also kept until the reply is freed.
  reply.leftovers = afterReply.take();
  return reply;
}

}  // namespace quarvel::kernel
