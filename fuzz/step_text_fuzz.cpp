// STEP text as the kernel's fromStep reads it: the look over the text, then (when it passes)
// Open CASCADE's reader and the transfer of its roots. A file may be refused with the German
// STEP texts; anything else (a crash, a stack overflow, an input that takes seconds) is a fault.
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <cstddef>
#include <cstdint>
#include <string>

#include "modelling/step_text.h"
#include "service/geometry_service.h"

using namespace quarvel::kernel;

// Open CASCADE keeps its reader's sessions and editors in statics that it never frees; at exit
// they are not leaks of a read.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libTKernel\nleak:libTKXSBase\nleak:libTKSTEP\nleak:libTKSTEPBase\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Message::DefaultMessenger()->ChangePrinters().Clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)fromStepText(text);
  } catch (const GeometryError&) {
  } catch (const Standard_Failure&) {
    // The reader's own exceptions become "Geometriefehler: …" in the kernel's request handler.
  }
  return 0;
}
