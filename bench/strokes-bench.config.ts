import { defineConfig } from 'vitest/config';

// Runs the stroke engine benchmarks on demand:
//   npx vitest run --config bench/strokes-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/strokes-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    // The live-stroke bench clears the heap before each timed series (bench/collections.ts).
    execArgv: ['--expose-gc'],
  },
});
