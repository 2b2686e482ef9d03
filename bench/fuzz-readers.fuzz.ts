// One long fuzz run of the page's readers: FUZZ_SECONDS per target (default 60), FUZZ_TARGET
// for one of them (default all, one after the other), FUZZ_FINDINGS a folder for the inputs of
// findings, FUZZ_CURRENT a file that always holds the input being read (what a reader that never
// returns was given). Prints the libFuzzer-style totals that bench/fuzz reads.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { fuzz } from '../web/fuzz/mutation-fuzzer';
import { readerTargets } from '../web/fuzz/reader-targets';
import { moduleReaderTargets } from '../web/fuzz/module-reader-targets';

const seconds = Number(process.env.FUZZ_SECONDS ?? 60);
const only = process.env.FUZZ_TARGET;
const findingsDir = process.env.FUZZ_FINDINGS;
const current = process.env.FUZZ_CURRENT;

it('fuzzes the readers', async () => {
  const targets = [...readerTargets(), ...(await moduleReaderTargets())].filter((t) => !only || t.name === only);
  expect(targets.length).toBeGreaterThan(0);
  let executions = 0;
  let total = 0;
  let found = 0;
  for (const target of targets) {
    const beforeEach = current ? (input: Uint8Array) => writeFileSync(current, input) : undefined;
    const report = fuzz(target, { seconds, seed: Date.now(), beforeEach });
    executions += report.executions;
    total += report.seconds;
    console.log(`${target.name}: ${report.executions} executions in ${report.seconds.toFixed(0)} s, ${Math.round(report.executions / report.seconds)}/s, ${report.findings.length} findings`);
    report.findings.forEach((f, i) => {
      found++;
      console.log(`  ${f.kind}: ${f.detail.split('\n').slice(0, 4).join(' | ')}`);
      if (findingsDir) {
        mkdirSync(findingsDir, { recursive: true });
        writeFileSync(join(findingsDir, `${target.name}-${f.kind}-${i}`), f.input);
      }
    });
  }
  console.log(`stat::number_of_executed_units: ${executions}`);
  console.log(`stat::average_exec_per_sec: ${Math.round(executions / Math.max(total, 1e-9))}`);
  expect(found).toBe(0);
});
