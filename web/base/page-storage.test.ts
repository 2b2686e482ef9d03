// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadSetting, saveSetting, settingsPrefix } from './page-storage';
import { loadUiMode, saveUiMode } from './ui-mode';
import { platformFlagsOf, queryAsksForTouchUi } from './platform';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('loadSetting', () => {
  it.each([
    ['an absent key', undefined],
    ['an empty text', ''],
    ['invalid JSON', '{"theme": '],
  ])('yields the fallback for %s', (_what, stored) => {
    if (stored !== undefined) localStorage.setItem('pramo.cad.recent', stored);
    expect(loadSetting('recent', ['fallback'])).toEqual(['fallback']);
  });

  it('returns a stored JSON null as null, and loadUiMode then yields null', () => {
    localStorage.setItem('pramo.cad.uiMode', 'null');
    expect(loadSetting('uiMode', 'pc')).toBeNull();
    expect(loadUiMode()).toBeNull();
  });

  it('applies the prefix exactly once', () => {
    expect(saveSetting('recent', [1, 2])).toBe(true);
    expect(localStorage.getItem(`${settingsPrefix}recent`)).toBe('[1,2]');
    expect(Object.keys(localStorage)).toEqual(['pramo.cad.recent']);
    expect(loadSetting('recent', [])).toEqual([1, 2]);
  });

  it('never throws when storage itself fails', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('SecurityError');
      },
    });
    expect(loadSetting('settings', 7)).toBe(7);
    vi.unstubAllGlobals();
  });
});

describe('saveSetting', () => {
  it('returns false with storage full and leaves the old value in place', () => {
    const held = new Map<string, string>([['pramo.cad.brush', '{"size":3}']]);
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => held.get(k) ?? null,
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    });
    expect(saveSetting('brush', { size: 9 })).toBe(false);
    expect(loadSetting('brush', null)).toEqual({ size: 3 });
    vi.unstubAllGlobals();
  });
});

describe('interface choice', () => {
  it('keeps only the two known modes', () => {
    saveUiMode('tablet');
    expect(loadUiMode()).toBe('tablet');
    localStorage.setItem('pramo.cad.uiMode', '"phone"');
    expect(loadUiMode()).toBeNull();
  });

  it('a stored tablet choice does not change the flags fixed at load', async () => {
    const before = (await import('./platform')).isTabletUi;
    saveUiMode('tablet');
    expect((await import('./platform')).isTabletUi).toBe(before);
  });
});

describe('platform flags', () => {
  it.each([
    ['?handy', true],
    ['?a=1&handy', true],
    ['?handy=1', true],
    ['?handyman', false],
    ['?xhandy', false],
    ['', false],
  ])('query %j selects the touch interface: %s', (search, touch) => {
    expect(queryAsksForTouchUi(search)).toBe(touch);
    expect(platformFlagsOf({ userAgent: 'Mozilla/5.0 (X11; Linux)', maxTouchPoints: 0, search, uiMode: null }).isTabletUi).toBe(touch);
  });

  it('recognises Android in any letter case and the touch screen from the touch points', () => {
    const phone = platformFlagsOf({ userAgent: 'Mozilla/5.0 (Linux; ANDROID 14)', maxTouchPoints: 5, search: '', uiMode: null });
    expect(phone).toEqual({ isAndroid: true, isNotAndroid: false, hasTouchScreen: true, isTabletUi: true });
    const headless = platformFlagsOf({ userAgent: null, maxTouchPoints: 0, search: '', uiMode: 'tablet' });
    expect(headless).toEqual({ isAndroid: false, isNotAndroid: true, hasTouchScreen: false, isTabletUi: true });
  });
});
