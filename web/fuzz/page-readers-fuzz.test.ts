// @vitest-environment happy-dom
// The smoke run of the readers' fuzz targets: each one runs a second on its seeds and their
// mutations (bench/fuzz runs them for as long as asked). A finding fails with the input in hex.
import { describe, expect, it } from 'vitest';
import { fuzz, isOwnRefusal, mutate, nonFinitePath, type FuzzFinding } from './mutation-fuzzer';
import { readerTargets } from './reader-targets';

function describeFinding(f: FuzzFinding): string {
  const shown = Array.from(f.input.slice(0, 512), (b) => b.toString(16).padStart(2, '0')).join('');
  return `${f.kind}: ${f.detail}\ninput (${f.input.length} bytes): ${shown}`;
}

describe('reader fuzzing (smoke)', () => {
  it.each(readerTargets().map((t) => [t.name, t] as const))('%s survives its seeds and their mutations', (_name, target) => {
    const report = fuzz(target, { seconds: 1, seed: 1, stopAtFirst: true });
    expect(report.findings.map(describeFinding)).toEqual([]);
    expect(report.executions).toBeGreaterThan(target.seeds.length);
  });
});

describe('what counts as a finding', () => {
  it('engine errors and engine texts are findings; the readers’ own errors are not', () => {
    class ReaderError extends Error {}
    expect(isOwnRefusal(new ReaderError('Die Datei ist beschädigt.'))).toBe(true);
    expect(isOwnRefusal(new Error('Die DXF-Datei ist beschädigt.'))).toBe(true);
    expect(isOwnRefusal(new TypeError('x'))).toBe(false);
    expect(isOwnRefusal(new RangeError('Invalid array length'))).toBe(false);
    expect(isOwnRefusal(new SyntaxError('Unexpected token'))).toBe(false);
    expect(isOwnRefusal(new Error("Cannot read properties of undefined (reading 'x')"))).toBe(false);
    expect(isOwnRefusal('text')).toBe(false);
  });

  it('finds non-finite numbers anywhere in a result', () => {
    expect(nonFinitePath({ curves: [{ a: [0, 1] }], n: 3 })).toBeNull();
    expect(nonFinitePath({ curves: [{ a: [0, Number.NaN] }] })).toBe('.curves.0.a.1');
    expect(nonFinitePath({ mesh: { positions: new Float32Array([0, Infinity]) } })).toBe('.mesh.positions[1]');
    expect(nonFinitePath(new Map([['k', -Infinity]]))).toBe('.k');
  });

  it('mutations stay within the length limit and differ from their parent', () => {
    let state = 7;
    const pick = (n: number) => (state = (state * 1103515245 + 12345) >>> 0) % Math.max(1, n);
    const parent = new TextEncoder().encode('0\nLINE\n10\n1.5\n20\n2\n');
    let changed = 0;
    for (let i = 0; i < 200; i++) {
      const child = mutate(parent, pick, [parent], ['LINE'], 64);
      expect(child.length).toBeLessThanOrEqual(64);
      if (child.join() !== parent.join()) changed++;
    }
    expect(changed).toBeGreaterThan(150);
  });
});
