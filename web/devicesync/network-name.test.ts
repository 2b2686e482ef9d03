import { describe, expect, it } from 'vitest';
import { deviceNameFromNetwork, maxDeviceNameLength, networkName } from './network-name';

describe('names taken from the network', () => {
  it.each([
    ['a plain name stays', 'Büro-PC', 'Büro-PC'],
    ['a right-to-left override is dropped', 'Tablet\u202etxt.exe', 'Tablet txt.exe'],
    ['isolates and marks are dropped', '\u2067Laptop\u2069\u200f', 'Laptop'],
    ['controls and line breaks become one space', 'Werk\u0000statt\r\n\u0085PC\u2028', 'Werk statt PC'],
    ['an invisible name falls back', '\u200b\ufeff\u202e', 'Gerät'],
    ['not a text falls back', 42, 'Gerät'],
    ['emoji sequences keep their joiner', 'Ana 👩‍💻', 'Ana 👩‍💻'],
  ])('%s', (_what, name, expected) => {
    expect(deviceNameFromNetwork(name)).toBe(expected);
  });

  it('a name of 200,000 characters is cut to the longest kept, without splitting a character', () => {
    const name = deviceNameFromNetwork('😀'.repeat(200_000));
    expect(Array.from(name)).toHaveLength(maxDeviceNameLength);
    expect(name.endsWith('😀…')).toBe(true);
    expect(networkName('x'.repeat(10), 10, '')).toBe('x'.repeat(10));
    expect(networkName('x'.repeat(11), 10, '')).toBe('x'.repeat(9) + '…');
  });
});
