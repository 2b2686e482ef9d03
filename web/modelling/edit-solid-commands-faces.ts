// Editing a body through picked faces: hollowing it with open faces and
// pushing or pulling one planar face.
import type { CommandContext } from '../commands/command-context';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';
import { numberWithMemory, zeroSize } from './solid-inputs';
import { pickFaces, replaceBody, withFaceMarksCleared } from './edit-solid-commands-steps';

export function runShell(ctx: CommandContext): Promise<void> {
  return withFaceMarksCleared(ctx, async () => {
    const { body, faces } = await pickFaces(ctx, 'Flächen antippen, die offen werden', false);
    const wall = await numberWithMemory(ctx, 'shell.wall', 'Wandstärke (nach innen)', 2, { min: zeroSize });
    const solids = solidsOf(ctx);
    const id = await solids.geo.call<ShapeId>('shell', await solids.shape(body), faces, wall);
    await replaceBody(ctx, body, id, 'Aushöhlen');
  });
}

export function runPullFace(ctx: CommandContext): Promise<void> {
  return withFaceMarksCleared(ctx, async () => {
    const { body, faces } = await pickFaces(ctx, 'Ebene Fläche antippen', true);
    const d = await numberWithMemory(ctx, 'pullFace.d', 'Abstand (+ = auftragen, − = abtragen)', 10);
    if (Math.abs(d) < zeroSize) return refuse(ctx, 'Der Abstand darf nicht 0 sein.');
    const solids = solidsOf(ctx);
    const id = await solids.geo.call<ShapeId>('pullFace', await solids.shape(body), faces[0], d);
    await replaceBody(ctx, body, id, 'Fläche ziehen');
  });
}
