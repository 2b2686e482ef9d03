import { defineConfig } from 'vitest/config';

// Fuzzes the page's readers for as long as asked (bench/fuzz starts one run per reader):
//   FUZZ_SECONDS=600 FUZZ_TARGET=dxf npx vitest run --config bench/fuzz-readers.config.ts
export default defineConfig({
  test: {
    include: ['bench/fuzz-readers.fuzz.ts'],
    environment: 'happy-dom',
    testTimeout: 24 * 3600_000,
  },
});
