import { defineConfig } from 'vitest/config';

// Runs the G-code writer and tool-path preview benchmarks on demand:
//   npx vitest run --config bench/gcode-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/gcode-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
