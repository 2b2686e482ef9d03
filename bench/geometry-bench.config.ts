import { defineConfig } from 'vitest/config';

// Runs the geometry benchmarks on demand:
//   npx vitest run --config bench/geometry-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/geometry-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    // The real-drawing bench clears the heap before each timed series, so that the garbage of the
    // series before (the old code's above all) is not collected in the next one.
    execArgv: ['--expose-gc'],
  },
});
