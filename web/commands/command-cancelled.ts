// Thrown into a command when its request is cancelled or answered in a way the
// command did not ask for. The engine ends the command silently on it.
export class CommandCancelled extends Error {
  constructor() {
    super('Abgebrochen');
    this.name = 'CommandCancelled';
  }
}
