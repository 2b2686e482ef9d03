// Mutation testing of the page (StrykerJS with the Vitest runner): which small changes of the
// product code no unit test notices. Run it through bench/mutation/run, one module or file at a
// time; a whole module takes an hour or more.
const target = process.env.QUARVEL_MUTATE ?? 'web/project';
const name = target.replace(/^web\//, '').replace(/\.ts$/, '').replace(/\//g, '-');
const mutate = target.endsWith('.ts')
  ? [target]
  : [`${target}/**/*.ts`, ...['*.test.ts', 'testing/**', '*.d.ts'].map((support) => `!${target}/**/${support}`)];

export default {
  testRunner: 'vitest',
  vitest: { configFile: 'vitest.config.ts', related: true },
  plugins: ['@stryker-mutator/vitest-runner'],
  coverageAnalysis: 'perTest',
  mutate,
  // Static mutants (constants evaluated once at import) need the whole suite per mutant.
  ignoreStatic: true,
  concurrency: Number(process.env.QUARVEL_MUTATION_CONCURRENCY ?? 2),
  timeoutMS: 60_000,
  // The first run, which records which test reaches which mutant, takes many minutes where the
  // tests prepare large pickings or replay programs (geometry, machining).
  dryRunTimeoutMinutes: 45,
  reporters: ['clear-text', 'progress-append-only', 'json'],
  jsonReporter: { fileName: `build/mutation/${name}.json` },
  clearTextReporter: { allowColor: false, logTests: false, reportMutants: true, reportScoreTable: true },
  // The sandbox copies the tree; the build, the page bundle and fuzz corpora are not needed there.
  ignorePatterns: ['/build', '/web/dist', '/bench/fuzz', '/e2e', '/.artefacts', '/tmp'],
  tempDirName: `build/stryker-tmp-${name}`,
  // A run again after tests changed redoes only the mutants whose code or covering tests changed.
  incremental: true,
  incrementalFile: `build/mutation/${name}.incremental.json`,
  cleanTempDir: true,
};
