// A request text as the kernel reads it before any operation runs: the JSON, the nesting check,
// the id its reply carries, and every positional-argument reader over every argument. Wrong shapes
// must become the kernel's German refusal, never a crash or an uncaught exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/arguments.h"
#include "service/request_text.h"

using namespace quarvel::kernel;

namespace {

template <class Read>
void tryRead(Read&& read) {
  try {
    read();
  } catch (const GeometryError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)requestId(text).dump();
  if (!requestNestingAllowed(text)) return 0;  // refused before anything walks it
  const json request = json::parse(text, nullptr, false);
  if (!request.is_object()) return 0;
  const json args = request.contains("args") ? request["args"] : json::array();
  const Args a("fuzz", args);
  for (std::size_t i = 0; i < a.size() + 1; ++i) {
    tryRead([&] { (void)a.number(i); });
    tryRead([&] { (void)a.number(i, 1.0); });
    tryRead([&] { (void)a.boolean(i, false); });
    tryRead([&] { (void)a.text(i); });
    tryRead([&] { (void)a.texts(i); });
    tryRead([&] { (void)a.numbers(i); });
    tryRead([&] { (void)a.integers(i); });
    tryRead([&] { (void)a.vec3(i); });
    tryRead([&] { (void)a.vec3s(i); });
    tryRead([&] { (void)a.transform(i); });
    tryRead([&] { (void)a.optionalTransform(i); });
    tryRead([&] { (void)a.profile(i); });
    tryRead([&] { (void)a.profiles(i); });
  }
  return 0;
}
