// Test support: what the page's toasts said during the running test. A toast lives 2.8 s and the
// stack keeps three, so a check that reads the toasts still on screen after other awaited work
// misses one whenever the machine is busy; checks read this log instead.
import { beforeEach } from 'vitest';

/** Starts logging toasts; the returned function gives the texts shown since the test began, oldest first. */
export function watchToasts(): () => string[] {
  const texts: string[] = [];
  // A moved toast is added again; each element counts once.
  let noted = new WeakSet<Element>();
  const note = (el: Element) => {
    if (noted.has(el)) return;
    noted.add(el);
    texts.push(el.textContent ?? '');
  };
  // Each toast is appended on its own; a subtree is read only after the fact, when it may hold
  // toasts added later, so only the added node itself counts.
  const toastsIn = (node: Node): Element[] => (node instanceof Element && node.classList.contains('toast') ? [node] : []);
  const collect = (records: MutationRecord[]) => {
    // A toast that takes the place of a shown one with the same text is one notice to the reader,
    // as on screen; it is removed and added in the same call, so in the same batch of records.
    const replaced = new Set<string>();
    for (const record of records) {
      for (const node of record.removedNodes) {
        for (const el of toastsIn(node)) if (!el.classList.contains('closing')) replaced.add(el.textContent ?? '');
      }
      for (const node of record.addedNodes) {
        for (const el of toastsIn(node)) {
          if (replaced.has(el.textContent ?? '')) noted.add(el);
          else note(el);
        }
      }
    }
  };
  const observer = new MutationObserver(collect);
  observer.observe(document, { childList: true, subtree: true });
  beforeEach(() => {
    collect(observer.takeRecords());
    texts.length = 0;
    noted = new WeakSet();
    document.querySelectorAll('.toast').forEach((el) => noted.add(el));
  });
  return () => {
    collect(observer.takeRecords());
    return [...texts];
  };
}
