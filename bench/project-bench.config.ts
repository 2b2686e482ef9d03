import { defineConfig } from 'vitest/config';

// Runs the project-file benchmarks on demand:
//   npx vitest run --config bench/project-bench.config.ts
// The garbage collector is exposed so that the benches can measure what stays in memory.
export default defineConfig({
  test: {
    include: ['bench/project-*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    pool: 'forks',
    execArgv: ['--expose-gc'],
  },
});
