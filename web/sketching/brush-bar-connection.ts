// Panels that follow the brush state must let go of it once they leave the
// page; otherwise every closed command would leave a listener behind.

/**
 * Calls `release` once the element is no longer in the document. Watching
 * starts at once, so an element that is built and never shown is released
 * with the next change of the document.
 */
export function releaseWhenDetached(element: Element, release: () => void): void {
  if (typeof MutationObserver === 'undefined') return;
  const observer = new MutationObserver(() => {
    if (element.isConnected) return;
    observer.disconnect();
    release();
  });
  observer.observe(document, { childList: true, subtree: true });
}
