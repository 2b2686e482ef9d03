import { describe, expect, it } from 'vitest';
import { runAtOnce } from '../base/paused-work';
import { findListCuts, parseInPieces } from './json-pieces';

const encoder = new TextEncoder();

/** What parsing the whole text gives: the value, or that it is no JSON. */
function whole(bytes: Uint8Array): unknown {
  try {
    return { value: JSON.parse(new TextDecoder().decode(bytes)) };
  } catch (error) {
    return { error: (error as Error).name };
  }
}

function inPieces(bytes: Uint8Array, every: number): unknown {
  try {
    return { value: runAtOnce(parseInPieces(bytes, 'entities', findListCuts(bytes, 'entities', every))) };
  } catch (error) {
    return { error: (error as Error).name };
  }
}

function seeded(seed: number): (n: number) => number {
  let x = seed;
  return (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
}

const cases: [string, string][] = [
  ['a drawing as the program writes it', JSON.stringify({ format: 'z', layers: [{ id: 'L1' }], entities: [{ id: 'a', p: [[1, 2], [3, 4]] }, { id: 'b' }, 7, 'x'], bodies: [] }, null, 1)],
  ['items with commas, brackets, quotes and escapes in strings', '{"entities":["a,b", "[x]", "{\\"q\\",}", "\\\\", "ü,€"], "n": 1}'],
  ['an empty list and a list of one', '{"entities": [ ], "x": [1,2]}'],
  ['the list first, last and alone', '{"entities":[1,2,3]}'],
  ['the key nested deeper only', '{"a": {"entities": [1, 2, 3]}, "entities2": [4, 5]}'],
  ['a byte order mark before the object', '\ufeff{"entities": [1, 2]}'],
  ['a byte order mark between items', '{"entities": [1,\ufeff 2]}'],
  ['the key twice: the last one counts', '{"entities": [1, 2], "entities": [3, 4, 5]}'],
  ['the key written with an escape', '{"entities": [1, 2], "entit\\u0069es": [3]}'],
  ['the key with something else than a list', '{"entities": {"a": [1, 2]}, "b": [3, 4]}'],
  ['a list closed by a brace', '{"entities": [1, 2}}'],
  ['a missing item', '{"entities": [1, , 2]}'],
  ['a comma after the last item', '{"entities": [1, 2, ]}'],
  ['a comma before the first item', '{"entities": [, 1, 2]}'],
  ['text after the object', '{"entities": [1, 2]} x'],
  ['an object cut short', '{"entities": [1, 2'],
  ['a list at the top', '[1, 2, 3]'],
  ['no JSON at all', 'entities: 1, 2'],
  ['other whitespace than JSON knows', '{"entities": [1,\u00a02]}'],
];

describe('a JSON document read in pieces', () => {
  it.each(cases)('gives what parsing it whole gives: %s', (_, text) => {
    const bytes = encoder.encode(text);
    for (const every of [1, 3, 1 << 20]) expect(inPieces(bytes, every), `pieces of ${every} bytes`).toEqual(whole(bytes));
  });

  it('cuts a written drawing between its items and takes it apart there', () => {
    const doc = { format: 'z', entities: Array.from({ length: 500 }, (_, i) => ({ id: `e${i}`, s: 'a,[b]{c}"'.slice(i % 9) })), rest: [1] };
    const bytes = encoder.encode(JSON.stringify(doc, null, 1));
    const cuts = findListCuts(bytes, 'entities', 1000);
    expect(cuts?.length).toBeGreaterThan(10);
    let pauses = 0;
    const reading = parseInPieces(bytes, 'entities', cuts);
    let step = reading.next();
    for (; !step.done; step = reading.next()) pauses++;
    expect(step.value).toEqual(doc);
    expect(pauses).toBe(cuts!.length);
  });

  it('agrees with parsing whole on random documents and on every one of them damaged at random', () => {
    const random = seeded(11);
    const value = (depth: number): unknown => {
      switch (random(depth > 2 ? 4 : 6)) {
        case 0:
          return random(1000) / 7;
        case 1:
          return ['a', 'b,c', '[', ']', '{', '}', '"', '\\', 'ß'][random(9)].repeat(random(3));
        case 2:
          return random(2) === 0 ? null : true;
        case 3:
          return 'entities';
        case 4:
          return Array.from({ length: random(4) }, () => value(depth + 1));
        default:
          return Object.fromEntries(Array.from({ length: random(4) }, (_, k) => [random(3) === 0 ? 'entities' : `k${k}`, value(depth + 1)]));
      }
    };
    const marks = ['[', ']', '{', '}', ',', '"', '\\', ' ', ':', '1'];
    for (let k = 0; k < 600; k++) {
      const doc = { a: value(1), entities: Array.from({ length: random(8) }, () => value(2)), b: value(1) };
      let text = JSON.stringify(doc, null, random(2));
      if (k % 2 === 1) {
        const at = random(text.length);
        text = random(2) === 0 ? text.slice(0, at) + text.slice(at + 1) : text.slice(0, at) + marks[random(marks.length)] + text.slice(at);
      }
      const bytes = encoder.encode(text);
      expect(inPieces(bytes, 1 + random(6)), text).toEqual(whole(bytes));
    }
  });
});
