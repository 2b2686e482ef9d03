// The web engine keeps some elements of a removed screen alive for a while on its own (the field
// last typed into, the element last pressed, a selection list), and a kept element keeps its
// whole tree with every listener in it. Taking a closed screen apart element by element leaves
// each kept element alone with its own listeners.
export function tearDown(root: Element): void {
  root.remove();
  const all = Array.from(root.querySelectorAll('*'));
  for (let i = all.length - 1; i >= 0; i--) all[i].remove();
}
