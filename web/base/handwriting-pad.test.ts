// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { closeNumberPad, openNumberPad } from './handwriting-pad';
import { openModal } from './modal';

const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

afterEach(() => {
  closeNumberPad();
  document.body.replaceChildren();
});

describe('the number pad over a dialog', () => {
  it.each([
    ['Escape', 'cancels'],
    ['Enter', 'accepts (empty: cancels)'],
  ])('%s reaches the pad first and %s; the dialog stays open', (key) => {
    const onDialogClose = vi.fn();
    const dialog = openModal('Maße', { onClose: onDialogClose });
    const field = document.createElement('input');
    dialog.body.append(field);
    const onCancel = vi.fn();
    const onDone = vi.fn();
    openNumberPad({ anchor: field, unit: 'mm', onDone, onCancel });
    const padCount = document.body.childElementCount;
    const later = vi.fn();
    window.addEventListener('keydown', later, true);
    press(key);
    window.removeEventListener('keydown', later, true);
    expect(document.body.childElementCount).toBe(padCount - 1);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onDone).not.toHaveBeenCalled();
    expect(later).not.toHaveBeenCalled();
    expect(onDialogClose).not.toHaveBeenCalled();
    expect(document.querySelector('.overlay')).not.toBeNull();
    // The next Escape belongs to the dialog again.
    press('Escape');
    expect(onDialogClose).toHaveBeenCalledTimes(1);
  });
});
