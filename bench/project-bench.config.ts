import { defineConfig } from 'vitest/config';

// Runs the project-file benchmarks on demand:
//   npx vitest run --config bench/project-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/project-*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
  },
});
