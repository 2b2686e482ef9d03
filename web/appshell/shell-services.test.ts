// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dialogShellServices as shellPlugins } from './shell-services';

afterEach(() => document.querySelectorAll('.overlay').forEach((o) => o.remove()));

describe('shell services', () => {
  it('attaches the settings and info dialogs to the shell', () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('')));
    shellPlugins.openSettingsDialog?.();
    expect(document.querySelector('.settings-dialog')).not.toBeNull();
    expect(shellPlugins.isInfoDialogOpen?.()).toBe(false);
    shellPlugins.openInfoDialog?.('privacy');
    expect(shellPlugins.isInfoDialogOpen?.()).toBe(true);
    expect(document.querySelector('.info-dialog [aria-selected=true]')?.textContent).toBe('Datenschutz');
    vi.unstubAllGlobals();
  });
});
