// Restarting the interface after settings changed that every part reads only once at start-up
// (a loaded profile, the PC or tablet interface). A reload drops the open project, and a backup
// started by the page's unload never finishes, so the unsaved work is kept before that.

let keeper: (() => Promise<void>) | null = null;

/** The application object registers how the open project's unsaved work is kept. */
export function keepUnsavedWorkWith(keep: (() => Promise<void>) | null): void {
  keeper = keep;
}

/** Keeps the unsaved work before a restart; throws when it cannot, and the caller then must not restart. */
export async function keepUnsavedWork(): Promise<void> {
  await keeper?.();
}

export function reloadPage(): void {
  location.reload();
}
