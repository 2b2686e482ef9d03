// Names that other devices send (their own name, a project's name) are shown in lists, questions
// and toasts: they are cut to a length a line can show and lose the characters that would make
// them lie about themselves (a right-to-left override shows "exe.txt" as "txt.exe") or break the
// line they stand in.

/** Longest device name kept, in characters (code points). */
export const maxDeviceNameLength = 64;
/** Longest project name taken from a message. */
export const maxProjectNameLength = 120;

// C0 and C1 controls, the bidirectional embeddings, overrides and isolates and their marks, line
// and paragraph separators, and invisible format characters that hide text.
const unsafe = /[\u0000-\u001f\u007f-\u009f\u061c\u200b\u200e\u200f\u2028-\u202e\u2060-\u2069\ufeff]/gu;

/** The text cleaned and cut to `max` characters; `fallback` when nothing readable is left. */
export function networkName(text: unknown, max: number, fallback: string): string {
  if (typeof text !== 'string') return fallback;
  // Cut first, so that a name of a million characters costs no more than a short one.
  const head = text.length > max * 8 ? text.slice(0, max * 8) : text;
  const cleaned = head.replace(unsafe, ' ').replace(/\s+/gu, ' ').trim();
  const chars = Array.from(cleaned);
  const cut = chars.length > max ? `${chars.slice(0, max - 1).join('').trimEnd()}…` : cleaned;
  return cut === '' ? fallback : cut;
}

export const deviceNameFromNetwork = (text: unknown): string => networkName(text, maxDeviceNameLength, 'Gerät');
