// Counts in German texts: the noun in the singular for one, in the plural otherwise ("1 Strich",
// "0 Striche", "3 Striche"). Numbers are whole; the caller gives both forms.

/** "<n> <one>" for n = 1, else "<n> <many>". */
export function countText(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The singular or plural form alone, for a verb or noun that agrees with a count. */
export function agree(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}
