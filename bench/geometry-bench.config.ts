import { defineConfig } from 'vitest/config';

// Runs the geometry benchmarks on demand:
//   npx vitest run --config bench/geometry-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/geometry-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
