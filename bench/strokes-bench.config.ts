import { defineConfig } from 'vitest/config';

// Runs the stroke engine benchmarks on demand:
//   npx vitest run --config bench/strokes-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/strokes-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
