import { defineConfig } from 'vitest/config';

// Runs the document benchmarks on demand:
//   npx vitest run --config bench/document-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/document-*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
