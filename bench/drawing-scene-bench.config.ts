import { defineConfig } from 'vitest/config';

// Runs the drawing scene benchmark on demand:
//   npx vitest run --config bench/drawing-scene-bench.config.ts
export default defineConfig({
  test: {
    include: ['bench/drawing-scene*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
