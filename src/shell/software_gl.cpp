/*
 * Decides from the GL renderer string whether the web engine should composite in software.
 * currentGlRenderer asks a short-lived offscreen context, isSoftwareGlRenderer looks for known
 * rasteriser names in the answer, and chromiumFlagsForRenderer appends the switch on a match
 * unless it is already there. An empty renderer matches no name, so the flags stay unchanged.
 */
#include "software_gl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <array>
#include <cctype>

namespace quarvel {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// True when one of the space-separated switches of `flags` is --`name` (with or without a value).
bool hasFlag(std::string_view flags, std::string_view name) {
  std::size_t at = 0;
  while (at < flags.size()) {
    // After the last word find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(flags.find(' ', at), flags.size());
    std::string_view word = flags.substr(at, end - at);
    at = end + 1;
    if (!word.starts_with("--")) continue;
    word.remove_prefix(2);
    // Comparing the whole name up to '=' keeps --no-disable-gpu-compositing-x from counting as
    // --disable-gpu-compositing.
    if (word.substr(0, word.find('=')) == name) return true;
  }
  return false;
}

}  // namespace

bool isSoftwareGlRenderer(std::string_view renderer) {
  // Mesa's rasterisers name themselves; "software rasterizer" is the classic swrast's name.
  static constexpr std::array<std::string_view, 5> kNames = {"llvmpipe", "softpipe", "swrast",
                                                             "software rasterizer", "swiftshader"};
  const std::string name = lowered(renderer);
  return std::any_of(kNames.begin(), kNames.end(), [&name](std::string_view software) {
    return name.find(software) != std::string::npos;
  });
}

std::string chromiumFlagsForRenderer(std::string_view flags, std::string_view renderer) {
  std::string out(flags);
  if (!isSoftwareGlRenderer(renderer)) return out;
  if (hasFlag(flags, "disable-gpu-compositing")) return out;
  if (!out.empty() && out.back() != ' ') out += ' ';
  out += "--disable-gpu-compositing";
  return out;
}

std::string currentGlRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  // Takes over the shared context's format, so the question goes to the same kind of context.
  if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
    context.setFormat(shared->format());
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* text = context.functions()->glGetString(GL_RENDERER);
  // Copied while the context is still current, since the string belongs to GL; glGetString can
  // return null.
  std::string renderer = text ? reinterpret_cast<const char*>(text) : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace quarvel
