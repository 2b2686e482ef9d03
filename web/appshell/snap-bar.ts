// The snap bar of the status bar: the master switch, one chip per snap kind, the end-points-always
// rule and the capture radius. It holds no state of its own: every click hands the changed settings
// to the owner, which stores them and redraws the bar with `update`.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { snapKinds, snapRadii, type SnapKind, type SnapRadiusKey, type SnapSettings } from '../snapping/snap-rules';

export interface SnapBar {
  readonly root: HTMLElement;
  update(snap: SnapSettings): void;
}

/** The radius after a click on the radius chip; no radius (or an unknown one) counts as "klein". */
export function nextSnapRadius(radius: SnapSettings['radius']): SnapRadiusKey {
  const at = snapRadii.findIndex((r) => r.key === radius);
  return snapRadii[((at < 0 ? 0 : at) + 1) % snapRadii.length].key;
}

export function snapRadiusLabel(radius: SnapSettings['radius']): string {
  return (snapRadii.find((r) => r.key === radius) ?? snapRadii[0]).label;
}

export function toggleSnapKind(snap: SnapSettings, kind: SnapKind): SnapSettings {
  return { ...snap, kinds: { ...snap.kinds, [kind]: !snap.kinds[kind] } };
}

const setPressed = (button: HTMLElement, on: boolean) => {
  button.classList.toggle('on', on);
  button.setAttribute('aria-pressed', String(on));
};

export function buildSnapBar(initial: SnapSettings, onChange: (snap: SnapSettings) => void): SnapBar {
  let snap = initial;
  const change = (next: SnapSettings) => onChange(next);

  const masterText = makeElement('span', {});
  const master = makeElement(
    'button',
    {
      type: 'button',
      class: 'snap-master',
      title: 'Fang ein/aus (F9) – Alt gedrückt halten = kurz aus',
      onClick: () => change({ ...snap, enabled: !snap.enabled }),
    },
    makeIcon('magnet', 16),
    masterText,
  );
  const chips = snapKinds.map(({ kind, label }) => {
    const chip = makeElement(
      'button',
      {
        type: 'button',
        class: 'snap-chip',
        'data-kind': kind,
        title: kind === 'grid' ? 'Am Raster einrasten' : `Fang: ${label}`,
        onClick: () => change(toggleSnapKind(snap, kind)),
      },
      label,
    );
    return { kind, chip };
  });
  const always = makeElement(
    'button',
    {
      type: 'button',
      class: 'snap-chip snap-always',
      title: 'Endpunkte immer fangen – auch wenn der Fang aus ist',
      onClick: () => change({ ...snap, endAlways: snap.endAlways === false }),
    },
    'Endpunkte immer',
  );
  const radius = makeElement('button', {
    type: 'button',
    class: 'snap-chip snap-radius on',
    title: 'Fangradius: wie nah der Stift an einen Punkt muss, bevor er andockt',
    onClick: () => change({ ...snap, radius: nextSnapRadius(snap.radius) }),
  });
  const root = makeElement(
    'div',
    { class: 'snapbar', role: 'toolbar', 'aria-label': 'Fang' },
    master,
    ...chips.map((c) => c.chip),
    always,
    radius,
  );

  function update(next: SnapSettings): void {
    snap = next;
    setPressed(master, snap.enabled);
    masterText.textContent = snap.enabled ? 'Fang an' : 'Fang aus';
    for (const { kind, chip } of chips) {
      setPressed(chip, snap.kinds[kind] === true);
      chip.toggleAttribute('disabled', !snap.enabled);
    }
    setPressed(always, snap.endAlways !== false);
    radius.textContent = `Fangradius: ${snapRadiusLabel(snap.radius)}`;
  }
  update(snap);
  return { root, update };
}
