// The stylesheet must load in the desktop window's engine (Chromium 102) and cover every class that
// the kit's code sets, or dialogs and menus render unstyled there.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const css = readFileSync(new URL('./style.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const styled = new Set(Array.from(css.matchAll(/\.([a-zA-Z][\w-]*)/g), (m) => m[1]));

describe('stylesheet', () => {
  it('uses nothing that Chromium 102 lacks', () => {
    expect(css).not.toMatch(/:has\(/);
    expect(css).not.toMatch(/@container|container-type/);
    // Nesting: a rule block that holds another selector block.
    const depth = css.split('').reduce(
      (acc, ch) => {
        if (ch === '{') acc.now++;
        if (ch === '}') acc.now--;
        acc.max = Math.max(acc.max, acc.now);
        return acc;
      },
      { now: 0, max: 0 },
    );
    const mediaDepth = /@(media|keyframes|supports)/.test(css) ? 2 : 1;
    expect(depth.max).toBeLessThanOrEqual(mediaDepth);
    expect(css).not.toMatch(/^\s*&/m);
  });

  it('defines the theme variables for both themes', () => {
    for (const name of ['--bg', '--bg-raised', '--surface', '--surface-hover', '--line', '--line-strong', '--text', '--muted', '--faint', '--accent', '--accent-text', '--focus']) {
      expect(css.match(new RegExp(`${name}:`, 'g'))?.length, name).toBeGreaterThanOrEqual(2);
    }
    expect(css).toMatch(/\[data-theme='light'\]/);
  });

  it('styles every class of the UI kit', () => {
    const kit =
      'btn btn-primary btn-secondary btn-danger btn-sm btn-xl icon-btn seg seg-btn seg-text seg-wide seg-wrap field field-label field-error field-hint ' +
      'input input-unit input-suffix warn invalid num-row form-section form-title form-grid form-field form-check form-span check overlay closing ' +
      'dialog dialog-text dialog-buttons modal modal-head modal-body modal-foot modal-wide menu menu-title menu-sep menu-item checked menu-check ' +
      'menu-label menu-hint toasts toast toast-error top muted small dot link-btn facts on empty flash';
    const missing = kit.split(' ').filter((c) => !styled.has(c));
    expect(missing).toEqual([]);
  });
});
