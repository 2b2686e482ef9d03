import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { kernelPath, kernelTrouble } from './kernel-process';

describe('the check that the geometry kernel serves the tests', () => {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-kernel-check-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const script = (name: string, text: string) => {
    const file = join(dir, name);
    writeFileSync(file, `#!/bin/sh\n${text}\n`);
    chmodSync(file, 0o755);
    return file;
  };

  it('passes the built kernel, which answers a request', () => {
    expect(kernelTrouble(kernelPath)).toBeNull();
  });

  it('names what is wrong when the kernel is missing, exits, echoes or hangs', () => {
    expect(kernelTrouble(undefined)).toBe('Geometriekern nicht gebaut: erst scripts/build ausführen (oder QUARVEL_KERNEL setzen).');
    const cases: [string, string, RegExp][] = [
      ['exits', 'exit 3', /Exit-Code 3/],
      // A process that hands the request back has not answered it.
      ['echoes', 'exec cat', /Exit-Code 0/],
      ['hangs', 'exec sleep 30', /ETIMEDOUT|SIGTERM/],
    ];
    for (const [name, body, how] of cases) {
      const path = script(name, body);
      const started = Date.now();
      const text = kernelTrouble(path, 1_000);
      expect(text, name).toMatch(/^Geometriekern antwortet nicht \(/);
      expect(text, name).toContain(path);
      expect(text, name).toMatch(how);
      expect(Date.now() - started, name).toBeLessThan(10_000);
    }
    expect(kernelTrouble(join(dir, 'fehlt'), 1_000)).toMatch(/^Geometriekern antwortet nicht \(.*ENOENT/);
  });
});
