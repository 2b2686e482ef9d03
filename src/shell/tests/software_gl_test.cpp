/*
 * Checks two string functions with tables of renderer names and flags, so no display or GL driver
 * is needed. The first table settles which renderers count as software; the second builds on that
 * to show when the switch is added.
 */
#include "software_gl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quarvel::chromiumFlagsForRenderer;
using quarvel::isSoftwareGlRenderer;

TEST(SoftwareGl, SoftwareRasterisersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // The rows in capitals match only because case is ignored. The AMD row contains LLVM and the
  // virgl row Mesa, so neither word alone may mark a rasteriser.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"SwiftShader Device (Subzero)", true},
      {"LLVMPIPE (LLVM 12.0.0, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"virgl (Mesa 22.3.6)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSoftwareGlRenderer(c.renderer), c.software) << c.renderer;
}

TEST(SoftwareGl, ASoftwareRasteriserCompositesInSoftwareAndKeepsTheOtherFlags) {
  const std::string llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  struct Case {
    const char* flags;
    std::string renderer;
    const char* expected;
  };
  // Expected texts are exact, spaces included: the third row keeps its leading space and gets no
  // second one before the added switch.
  const Case cases[] = {
      {"", llvmpipe, "--disable-gpu-compositing"},
      {"--ignore-gpu-blocklist", llvmpipe, "--ignore-gpu-blocklist --disable-gpu-compositing"},
      {" --ignore-gpu-blocklist ", llvmpipe, " --ignore-gpu-blocklist --disable-gpu-compositing"},
      // Given already (by whoever started the program): not twice.
      {"--disable-gpu-compositing --v=1", llvmpipe, "--disable-gpu-compositing --v=1"},
      // A flag that merely contains the name is no choice.
      {"--no-disable-gpu-compositing-x", llvmpipe,
       "--no-disable-gpu-compositing-x --disable-gpu-compositing"},
      // A GPU, or no GL at all, keeps the flags as they are.
      {"--ignore-gpu-blocklist", "NVIDIA GeForce RTX 3060/PCIe/SSE2", "--ignore-gpu-blocklist"},
      {"--ignore-gpu-blocklist", "", "--ignore-gpu-blocklist"},
  };
  // Flags and renderer are both printed, since only the pair identifies a failing row.
  for (const auto& c : cases)
    EXPECT_EQ(chromiumFlagsForRenderer(c.flags, c.renderer), c.expected)
        << "flags \"" << c.flags << "\" on " << c.renderer;
}

}  // namespace
