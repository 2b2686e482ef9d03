// A small mutation fuzzer for the page's readers of outside input. It starts from seed files,
// changes them the way damaged or hostile files differ from sound ones (flipped bits, bytes set
// to edge values, cut, repeated and spliced runs, inserted tokens of the format), and runs the
// reader on each result. A run fails on an exception other than the reader's own refusal, on an
// input that takes longer than the time limit, and on a result with a non-finite number.

export interface FuzzTarget {
  readonly name: string;
  readonly seeds: readonly Uint8Array[];
  /** Words of the format that mutations insert (keywords, tags, group codes). */
  readonly tokens?: readonly string[];
  /** Reads one input; returns the result to check for non-finite numbers (or nothing). */
  run(input: Uint8Array): unknown;
  /**
   * Time after which one input counts as a hang, where the reader's callers bound it themselves
   * (the 3DM import gives up after 15 s in its worker): only a reader past that is a finding.
   */
  readonly inputLimitMs?: number;
}

export interface FuzzFinding {
  readonly kind: 'exception' | 'hang' | 'non-finite';
  readonly detail: string;
  readonly input: Uint8Array;
}

export interface FuzzReport {
  readonly target: string;
  readonly executions: number;
  readonly seconds: number;
  readonly findings: FuzzFinding[];
}

export interface FuzzOptions {
  readonly seconds: number;
  /** An input that takes longer than this counts as a hang. */
  readonly inputLimitMs?: number;
  readonly seed?: number;
  readonly maxLength?: number;
  /** Stops at the first finding (the smoke run) instead of collecting up to ten. */
  readonly stopAtFirst?: boolean;
  /**
   * Called with each input before the reader gets it: a reader that never returns cannot report
   * its input, so a long run keeps the current one where it survives the process being ended.
   */
  readonly beforeEach?: (input: Uint8Array) => void;
}

/** Engine errors: a reader that lets one of these escape has failed, not refused. */
const engineErrors = [TypeError, RangeError, SyntaxError, ReferenceError, EvalError, URIError];
const engineMessage = /Cannot read propert|is not a function|is not iterable|Invalid array length|Maximum call stack|undefined|null/;

/** True for the reader's own refusal: an Error of its own kind with its own text. */
export function isOwnRefusal(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  if (engineErrors.some((kind) => error instanceof kind)) return false;
  return !engineMessage.test(error.message);
}

/** The path of the first non-finite number inside a result, or null. */
export function nonFinitePath(value: unknown, path = '', seen = new Set<object>()): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? null : path || '(Ergebnis)';
  if (typeof value !== 'object' || value === null || seen.has(value)) return null;
  seen.add(value);
  if (ArrayBuffer.isView(value)) {
    if (value instanceof Float32Array || value instanceof Float64Array) {
      const at = value.findIndex((n) => !Number.isFinite(n));
      return at >= 0 ? `${path}[${at}]` : null;
    }
    return null;
  }
  const entries: Iterable<[string, unknown]> =
    value instanceof Map ? Array.from(value.entries(), ([k, v]) => [String(k), v]) : Object.entries(value);
  for (const [key, inner] of entries) {
    const found = nonFinitePath(inner, `${path}.${key}`, seen);
    if (found) return found;
  }
  return null;
}

/** xorshift32: the same seed gives the same run. */
function random(seed: number): (n: number) => number {
  let state = seed >>> 0 || 0x9e3779b9;
  return (n: number) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % Math.max(1, n);
  };
}

const edgeBytes = [0, 1, 0x7f, 0x80, 0xff, 0x20, 0x0a, 0x0d, 0x2d, 0x2e, 0x30, 0x39, 0x22, 0x3c, 0x7b, 0x5b];
const edgeTexts = ['NaN', 'Infinity', '-1', '0', '1e308', '-1e308', '1e-320', '4294967296', '9007199254740993', '""', 'null', '[]', '{}', '\u00e4', '\uFEFF'];

export function mutate(input: Uint8Array, pick: (n: number) => number, others: readonly Uint8Array[], tokens: readonly string[], maxLength: number): Uint8Array {
  let bytes = Array.from(input);
  const encoder = new TextEncoder();
  const rounds = 1 + pick(4);
  for (let r = 0; r < rounds; r++) {
    const at = pick(bytes.length + 1);
    switch (pick(9)) {
      case 0:
        if (bytes.length) bytes[at % bytes.length] ^= 1 << pick(8);
        break;
      case 1:
        if (bytes.length) bytes[at % bytes.length] = edgeBytes[pick(edgeBytes.length)];
        break;
      case 2:
        bytes.splice(at, 1 + pick(Math.min(64, bytes.length + 1)));
        break;
      case 3: {
        const from = pick(bytes.length + 1);
        const run = bytes.slice(from, from + 1 + pick(128));
        const times = 1 + pick(pick(2) ? 3 : 200);
        for (let i = 0; i < times && bytes.length < maxLength; i++) bytes.splice(at, 0, ...run);
        break;
      }
      case 4: {
        const other = others[pick(others.length)];
        const from = pick(other.length + 1);
        bytes.splice(at, pick(2) ? pick(64) : 0, ...other.slice(from, from + 1 + pick(256)));
        break;
      }
      case 5:
        if (tokens.length) bytes.splice(at, 0, ...encoder.encode(tokens[pick(tokens.length)]));
        break;
      case 6:
        bytes.splice(at, pick(8), ...encoder.encode(edgeTexts[pick(edgeTexts.length)]));
        break;
      case 7: {
        // A number in the text becomes an edge value.
        const text = new TextDecoder().decode(Uint8Array.from(bytes));
        const numbers = Array.from(text.matchAll(/-?\d+(\.\d+)?(e-?\d+)?/g));
        if (numbers.length) {
          const m = numbers[pick(numbers.length)];
          const replaced = text.slice(0, m.index) + edgeTexts[pick(7)] + text.slice((m.index ?? 0) + m[0].length);
          bytes = Array.from(encoder.encode(replaced));
        }
        break;
      }
      default:
        bytes = bytes.slice(0, at);
        break;
    }
  }
  return Uint8Array.from(bytes.slice(0, maxLength));
}

/** Runs the target for the given time and reports what it found. */
export function fuzz(target: FuzzTarget, options: FuzzOptions): FuzzReport {
  const limit = target.inputLimitMs ?? options.inputLimitMs ?? 2000;
  const maxLength = options.maxLength ?? 256 * 1024;
  const pick = random(options.seed ?? Date.now());
  const pool: Uint8Array[] = target.seeds.slice();
  const findings: FuzzFinding[] = [];
  const started = performance.now();
  const end = started + options.seconds * 1000;
  let executions = 0;
  const check = (input: Uint8Array): void => {
    options.beforeEach?.(input);
    const before = performance.now();
    let result: unknown;
    try {
      result = target.run(input);
    } catch (error) {
      if (!isOwnRefusal(error)) {
        const detail = error instanceof Error ? `${error.name}: ${error.message}\n${error.stack ?? ''}` : String(error);
        findings.push({ kind: 'exception', detail, input });
      }
    }
    const took = performance.now() - before;
    if (took > limit) findings.push({ kind: 'hang', detail: `${Math.round(took)} ms`, input });
    const path = nonFinitePath(result);
    if (path) findings.push({ kind: 'non-finite', detail: path, input });
    executions++;
  };
  for (const seed of target.seeds) check(seed);
  while (performance.now() < end && findings.length < (options.stopAtFirst ? 1 : 10)) {
    const parent = pool[pick(pool.length)];
    const child = mutate(parent, pick, pool, target.tokens ?? [], maxLength);
    check(child);
    // Children of children reach deeper; the pool stays small so seeds keep their weight.
    if (pool.length < 256) pool.push(child);
    else pool[target.seeds.length + pick(pool.length - target.seeds.length)] = child;
  }
  return { target: target.name, executions, seconds: (performance.now() - started) / 1000, findings };
}
