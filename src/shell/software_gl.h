#pragma once
// The web engine's settings for a software GL rasteriser (Mesa's llvmpipe, softpipe, swrast), as
// on machines without a graphics driver and under Xvfb.
//
// With such a rasteriser the web engine's GPU thread and the window's own compositing draw into
// contexts of one driver screen from two threads. Before llvmpipe writes or reads a texture or a
// buffer it looks through the queued work of every context of the screen without holding the
// threads that own them, so a thread that recycles its queued work at that moment pulls the list
// from under the other one, and the program dies inside the driver. With GPU compositing the GPU
// thread uploads every raster tile of the page that way, all of them anew after a resize.
// Composited in software, the page's tiles never reach the driver and the GPU thread is left with
// WebGL: the views still draw with the rasteriser, in the same frame time, since the rasteriser
// composited on the CPU anyway. A GPU keeps GPU compositing.
#include <string>
#include <string_view>

namespace quarvel {

// True when `renderer` (the GL_RENDERER string) names a software rasteriser.
bool isSoftwareGlRenderer(std::string_view renderer);

// `flags` (the web engine's extra command line, QTWEBENGINE_CHROMIUM_FLAGS) with what the renderer
// needs added, each once: unchanged for a GPU or an empty renderer (none could be asked).
std::string chromiumFlagsForRenderer(std::string_view flags, std::string_view renderer);

// GL_RENDERER of the platform's OpenGL as the window will use it; empty when there is none.
// Needs the QGuiApplication.
std::string currentGlRenderer();

}  // namespace quarvel
