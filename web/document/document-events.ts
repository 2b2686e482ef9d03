// The events a drawing document announces and the listeners that hear them.
// Delivery is synchronous, in the order the listeners were added.

export type DocumentEvent = 'entities' | 'layers' | 'history' | 'selection';
export type DocumentListener = (event: DocumentEvent) => void;

export class DocumentListeners {
  private readonly listeners = new Set<DocumentListener>();

  /** Adds a listener; the returned function removes it again. */
  add(listener: DocumentListener): () => void {
    // Wrapped so that adding the same function twice gives two registrations,
    // each removable on its own.
    const entry: DocumentListener = (event) => listener(event);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  /** Delivers events to every listener. A listener that throws does not keep
   * later listeners (or later events of the same operation) from running: a
   * missed event could lose a dirty mark and with it the user's change. The
   * first error is rethrown once everything has been delivered. */
  emit(events: readonly DocumentEvent[]): void {
    let failed = false;
    let first: unknown;
    for (const event of events) {
      for (const listener of [...this.listeners]) {
        try {
          listener(event);
        } catch (error) {
          if (!failed) {
            failed = true;
            first = error;
          }
        }
      }
    }
    if (failed) throw first;
  }
}
