import { describe, expect, it } from 'vitest';
import { softHyphenated } from './wheel-dom';

describe('softHyphenated', () => {
  it.each([
    ['Verschieben', 'Ver-schie-ben'],
    ['Ausschließen', 'Aussch-lie-ßen'],
    ['Extrudieren', 'Ext-ru-die-ren'],
    // At least three letters stay after a break.
    ['Konturfarbe', 'Kon-tur-farbe'],
    ['Schnittmenge 2D', 'Schnitt-menge 2D'],
    ['Gruppieren', 'Grup-pie-ren'],
    ['Zuletzt Zeichnen', 'Zu-letzt Zeich-nen'],
    // Short words, words already broken and words without a vowel on both sides stay as they are.
    ['Linie', 'Linie'],
    ['Arbeits\u00adflächen', 'Arbeits-flächen'],
    ['Text → Kurven', 'Text → Kurven'],
    ['Grp. auflösen', 'Grp. auf-lö-sen'],
  ])('%s breaks as %s', (label, want) => {
    expect(softHyphenated(label).replace(/\u00ad/g, '-')).toBe(want);
  });
});
