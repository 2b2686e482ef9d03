// Layout checks in the real window: text that does not fit its box, controls that lie under
// something else, and controls outside the window. Shared by the workspace layout tests.

/**
 * Lists what is wrong with the elements that match `selector`, as short notes:
 * "<name>: Text abgeschnitten" when a text element's content is wider or taller than its box (or,
 * for an input, its value wider than its text area); "<name> unter <other>" when a press at the
 * centre of a button or field reaches another element; "<name>: außerhalb des Fensters" when its
 * box leaves the window. Hidden elements and elements without a box are skipped. With `scroll`,
 * each element is first scrolled into view within its scrolling list.
 */
export async function layoutFaults(page, selector, { covered = true, inWindow = true, scroll = false } = {}) {
  return page.evaluate(
    async ([sel, checkCovered, checkWindow, scrollTo]) => {
      await document.fonts.ready;
      await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined)));
      const faults = [];
      const canvas = document.createElement('canvas').getContext('2d');
      const label = (el) =>
        (el.getAttribute('aria-label') || el.textContent || el.getAttribute('title') || el.value || el.className || el.tagName)
          .replace(/\u00ad/g, '')
          .trim()
          .slice(0, 40);
      const visible = (el) => {
        const r = el.getBoundingClientRect();
        if (r.width < 1 || r.height < 1) return false;
        const cs = getComputedStyle(el);
        return cs.visibility !== 'hidden' && cs.display !== 'none' && el.closest('[hidden]') === null;
      };
      for (const el of document.querySelectorAll(sel)) {
        if (!visible(el)) continue;
        // In a list that scrolls, an element is judged where scrolling brings it.
        if (scrollTo) el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        const name = label(el);
        const r = el.getBoundingClientRect();
        if (el instanceof HTMLInputElement && (el.type === 'text' || el.type === 'number' || el.type === '')) {
          const cs = getComputedStyle(el);
          canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
          const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
          const need = canvas.measureText(el.value || el.placeholder || '').width;
          if (need > room + 0.5) faults.push(`${name}: Text abgeschnitten (${Math.ceil(need)} px in ${Math.floor(room)} px)`);
        } else if (el instanceof HTMLSelectElement) {
          const cs = getComputedStyle(el);
          canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
          // The arrow of a native select sits in the content box: about 20 px of it.
          const arrow = cs.appearance === 'none' ? 0 : 20;
          const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - arrow;
          const need = canvas.measureText(el.selectedOptions[0]?.text ?? '').width;
          if (need > room + 0.5) faults.push(`${name}: Text abgeschnitten (${Math.ceil(need)} px in ${Math.floor(room)} px)`);
        } else if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
          faults.push(`${name}: Text abgeschnitten (${el.scrollWidth}×${el.scrollHeight} in ${el.clientWidth}×${el.clientHeight})`);
        }
        // Text drawn beyond the right edge of a box that does not clip it (a label wider than its button).
        if (el.children.length === 0 && el.textContent.trim() !== '') {
          const range = document.createRange();
          range.selectNodeContents(el);
          const text = range.getBoundingClientRect();
          const box = el.parentElement?.getBoundingClientRect() ?? r;
          if (text.width > 0 && (text.right > box.right + 1 || text.left < box.left - 1)) faults.push(`${name}: ragt aus seinem Knopf`);
        }
        if (checkWindow && (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)) {
          faults.push(`${name}: außerhalb des Fensters`);
        }
        const pressable = el.matches('button, input, select, [role="tab"], a[href]');
        if (checkCovered && pressable) {
          const cx = Math.min(innerWidth - 1, Math.max(0, r.left + r.width / 2));
          const cy = Math.min(innerHeight - 1, Math.max(0, r.top + r.height / 2));
          const hit = document.elementFromPoint(cx, cy);
          if (hit && hit !== el && !el.contains(hit)) faults.push(`${name} unter ${label(hit)}`);
        }
      }
      return faults;
    },
    [selector, covered, inWindow, scroll],
  );
}

/** The rectangles of the elements that match, in page pixels. */
export function boxesOf(page, selector) {
  return page.$$eval(selector, (els) =>
    els
      .map((e) => e.getBoundingClientRect())
      .filter((r) => r.width > 0 && r.height > 0)
      .map((r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom })),
  );
}

export const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
