import { afterEach, describe, expect, it, vi } from 'vitest';
import { progressReports } from './format-readers';

describe('progress of a read in the background', () => {
  afterEach(() => vi.useRealTimers());

  function reading() {
    vi.useFakeTimers();
    const shown: string[] = [];
    const progress = progressReports({ toast: (text: string) => void shown.push(text) }, 'gross.dxf');
    return { shown, progress };
  }

  it('says how far it has come once a second has passed, also when the last share came earlier', () => {
    const { shown, progress } = reading();
    progress.read(0.4);
    progress.read(1);
    vi.advanceTimersByTime(999);
    expect(shown).toEqual([]);
    // The curves are still on their way back: the read has not ended.
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(['gross.dxf wird gelesen … 100 %']);
    progress.read(1);
    expect(shown).toHaveLength(2);
  });

  it('says nothing for a read that ends within the second, nor after a read that failed', () => {
    for (const end of ['done', 'failed'] as const) {
      const { shown, progress } = reading();
      progress.read(0.5);
      vi.advanceTimersByTime(600);
      if (end === 'done') void progress.taking(3);
      else progress.readEnded();
      vi.advanceTimersByTime(5000);
      expect(shown, end).toEqual([]);
    }
  });
});
