import { defineConfig } from 'vitest/config';

// Runs the machining benchmarks on demand:
//   npx vitest run --config bench/machining-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/machining-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
