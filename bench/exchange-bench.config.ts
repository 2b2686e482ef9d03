import { defineConfig } from 'vitest/config';

// Runs the exchange benchmarks on demand:
//   npx vitest run --config bench/exchange-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/exchange-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
