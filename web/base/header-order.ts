// The fixed order of the workspace header. The frame and the pieces that add their buttons (view
// controls, import and export, sync, settings) each name their place, so the header reads the same
// whatever order the pieces attach in.

export const headerPlaces = [
  'home',
  'name',
  'spacer',
  'undo',
  'redo',
  'edit-sep',
  'views',
  'mode',
  'panel',
  'views-sep',
  'import',
  'export',
  'sync',
  'settings',
  'saveAs',
  'save',
] as const;

export type HeaderPlace = (typeof headerPlaces)[number];

const rank = (place: string | undefined): number => (place === undefined ? -1 : headerPlaces.indexOf(place as HeaderPlace));

/** Puts the element into the header bar at its place: before the first element of a later place. */
export function placeInHeader(bar: Element, place: HeaderPlace, element: HTMLElement): void {
  element.dataset.header = place;
  const own = rank(place);
  const next = [...bar.children].find((child) => child !== element && rank((child as HTMLElement).dataset?.header) > own);
  bar.insertBefore(element, next ?? null);
}
