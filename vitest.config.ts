import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
    exclude: ['web/dist/**', 'node_modules/**'],
    environment: 'node',
    pool: 'threads',
    passWithNoTests: true,
    reporters: ['default'],
  },
});
