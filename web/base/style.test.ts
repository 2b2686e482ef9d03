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
    // Newer than the engine: colour mixing, the dynamic viewport units, the single transform
    // properties, text-wrap balancing, light-dark() and @starting-style.
    expect(css).not.toMatch(/color-mix\(|\d(dvh|svh|lvh|dvw|svw|lvw)\b|light-dark\(|@starting-style|text-wrap\s*:/);
    expect(css).not.toMatch(/[{;]\s*(translate|scale|rotate)\s*:/);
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

/** The declarations of the first rule whose selector list holds exactly this selector. */
function declarationsOf(selector: string): Record<string, string> {
  for (const m of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const selectors = m[1].split(',').map((s) => s.trim());
    if (!selectors.includes(selector)) continue;
    return Object.fromEntries(
      m[2]
        .split(';')
        .map((d) => d.split(':').map((p) => p.trim()))
        .filter((d) => d.length >= 2 && d[0] !== '')
        .map(([k, ...v]) => [k, v.join(':')]),
    );
  }
  return {};
}

describe('stylesheet rules the pieces rely on', () => {
  it('styles the classes of the colour picker, brush bar, palette fan, CAM panel, tool library and overlays', () => {
    const used =
      'color-picker cp-wide cp-fan cp-head cp-hex cp-star cp-dropper cp-tabs cp-wheel cp-sliders cp-slider-label cp-slider-value ' +
      'cp-opacity cp-opacity-value cp-lists cp-list-title cp-swatches cp-preview brush-bar brush-kinds brush-btn brush-btn-label ' +
      'brush-row brush-value smooth-panel smooth-row smooth-end smooth-value smooth-count smooth-shape smooth-accept pfan pfan-cell ' +
      'pfan-label pfan-star pfan-add pfan-plus cam-pane cam-stock cam-fact cam-op cam-swatch cam-op-main cam-problem cam-warning ' +
      'cam-empty cam-total cam-actions cam-editor cam-editor-fields cam-editor-side cam-problems cam-targets tool-lib tool-side ' +
      'tool-list tool-item tool-number tool-empty tool-new tool-editor tool-drawing-box tool-drawing cut-row tool-actions spacer ' +
      'sim-bar sim-status live-stage sync-own sync-devices sync-transfer sync-facts dim-label ff-overlay ff-net ff-iso ff-pt ' +
      'objinfo-row objinfo-label objinfo-layer objinfo-swatch hud-chip hud-input hud-unit ws-toolbar ws-status-tools side-panel ' +
      'opacity-box opacity-value wheel-turn wheel-disc wheel-swatch';
    expect(used.split(' ').filter((c) => !styled.has(c))).toEqual([]);
  });

  it.each([
    // The fan's box covers the screen around the wheel; presses between its cells must reach below.
    ['.pfan', 'pointer-events', 'none'],
    // The code puts the label's centre on its anchor and turns it there.
    ['.dim-label', 'transform-origin', '50% 50%'],
    ['.live-stage', 'position', 'relative'],
    ['.live-stage > .vp', 'position', 'absolute'],
    ['.live-stage > .vp', 'inset', '0'],
    ['.ff-overlay', 'pointer-events', 'none'],
    ['.ff-overlay', 'position', 'absolute'],
    ['.sync-facts', 'display', 'contents'],
    ['.sync-transfer', 'grid-column', '1 / -1'],
    ['.cut-row', 'grid-column', '1 / -1'],
    ['.bg-custom-input', 'opacity', '0'],
    ['.wheel-turn', 'transform-origin', '0 0'],
    // The toolbar's slot is the body grid's first item: on the touch interface's single cell it
    // would take the views' place.
    ['.mobile-ui .ws-toolbar', 'display', 'none !important'],
  ])('%s has %s: %s', (selector, property, value) => {
    expect(declarationsOf(selector)[property]).toBe(value);
  });

  it('lets a placed object-info box keep its size instead of stretching to the corner defaults', () => {
    const placed = declarationsOf(".objinfo[style*='left'][style*='top']");
    expect([placed.right, placed.bottom]).toEqual(['auto', 'auto']);
  });
});
