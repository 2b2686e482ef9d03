// The tool wheel's labels and buttons on the touch interface of the real window: opened from its
// floating button dragged into the window's very corners and into its middle, at the usual and at
// the smallest window size, closed and with each category open (the checks are those of
// ws-wheels-labels.test.mjs).
import { touchWheelFile } from './wheel-label-checks.mjs';

touchWheelFile(['touch', '.tools-fab', 'Werkzeugrad', 'Ändern']);
