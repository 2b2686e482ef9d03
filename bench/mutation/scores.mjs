// Sums up the mutation reports in build/mutation (or the folder given): per file and per module,
// the share of mutants that some test notices (killed or timed out) among those that ran.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const folder = process.argv[2] ?? 'build/mutation';
const noticed = new Set(['Killed', 'Timeout']);
const counted = new Set(['Killed', 'Timeout', 'Survived', 'NoCoverage']);
const files = new Map();
for (const report of readdirSync(folder).filter((f) => f.endsWith('.json'))) {
  const { files: reported } = JSON.parse(readFileSync(join(folder, report), 'utf8'));
  for (const [path, { mutants }] of Object.entries(reported)) {
    const ran = mutants.filter((m) => counted.has(m.status));
    files.set(path, { total: ran.length, killed: ran.filter((m) => noticed.has(m.status)).length });
  }
}
const modules = new Map();
for (const [path, s] of files) {
  const module = path.split('/').slice(0, 2).join('/');
  const m = modules.get(module) ?? { total: 0, killed: 0 };
  modules.set(module, { total: m.total + s.total, killed: m.killed + s.killed });
}
const line = (name, { total, killed }) =>
  `${name.padEnd(48)} ${String(killed).padStart(6)} / ${String(total).padEnd(6)} ${total ? ((100 * killed) / total).toFixed(1) : '-'} %`;
for (const [path, s] of [...files].sort()) console.log(line(path, s));
console.log('');
for (const [module, s] of [...modules].sort()) console.log(line(module, s));
