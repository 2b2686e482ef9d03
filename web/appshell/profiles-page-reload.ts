// Restarting the interface after settings changed that every part reads only once at start-up
// (a loaded profile, the PC or tablet interface).

export function reloadPage(): void {
  location.reload();
}
