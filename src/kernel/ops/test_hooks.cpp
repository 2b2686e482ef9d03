// Operations that only tests can reach (QUARVEL_TEST=1): they make the kernel slow, throw or
// crash on purpose so that the host's crash handling can be shown to work.

#include <Standard_Failure.hxx>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "modelling/solid_check.h"
#include "service/operation_table.h"

namespace quarvel::kernel {

void addTestHooks(OperationTable& table) {
  const char* flag = std::getenv("QUARVEL_TEST");
  if (flag == nullptr || std::string(flag) != "1") return;
  // [milliseconds, marker path?]: the marker file is created once the kernel is inside the
  // request, so a test can act on a kernel that is busy instead of guessing how long that takes.
  table["testSleep"] = [](OpContext&, const Args& a) {
    if (a.has(1)) std::ofstream(a.text(1)).put('1');
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(a.number(0))));
    return nothing();
  };
  // [id, fold]: milliseconds the check of an operation's solid takes on a stored shape, with or
  // without the self-intersection part, for the benchmark of what the check costs each operation.
  table["testSolidCheck"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    const auto start = std::chrono::steady_clock::now();
    bool valid = true;
    try {
      requireValidSolid(shape, "", a.boolean(1, false) ? FoldCheck::Run : FoldCheck::Skip);
    } catch (const GeometryError&) {
      valid = false;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return json{{"ms", took.count()}, {"valid", valid}};
  };
  table["testThrow"] = [](OpContext&, const Args& a) -> json {
    throw Standard_Failure(a.has(0) ? a.text(0).c_str() : "");
  };
  table["testCrash"] = [](OpContext&, const Args& a) -> json {
    const std::string kind = a.has(0) ? a.text(0) : "abort";
    if (kind == "segv") {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    }
    if (kind == "exit") std::_Exit(7);
    if (kind == "thread-segv") {
      std::thread([] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      }).join();
    }
    std::abort();
  };
}

}  // namespace quarvel::kernel
