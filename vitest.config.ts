import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
    exclude: ['web/dist/**', 'node_modules/**'],
    environment: 'node',
    pool: 'threads',
    passWithNoTests: true,
    // No unit test is timed (speed lives in bench/); the limits only catch a hang. Vitest's 5 s
    // default ends sound tests whenever the machine is busy with other work.
    // Under mutation testing (bench/mutation sets QUARVEL_MUTATION) instrumented code runs many
    // times slower; the limit there still only catches a hang, which Stryker times itself.
    testTimeout: process.env.QUARVEL_MUTATION ? 900_000 : 60_000,
    hookTimeout: process.env.QUARVEL_MUTATION ? 900_000 : 60_000,
    reporters: ['default'],
  },
});
