// The graphite look of graded pencils, added to a basic material: graphite
// settles first on the hills of the paper grain and, with more pressure, in
// its valleys too, thinning out towards the edges of the stroke.

import type { MeshBasicMaterial } from 'three';
import type { PencilGrade } from '../strokes/brushes';
import { paperTexture } from './paper-texture';

/** Paper-grain tile size (mm) for a stroke width and the grade's tooth. */
export function pencilTileSize(width: number, tooth: number): number {
  return Math.max(0.08, width * tooth) * 32;
}

const vertexHead = /* glsl */ `
attribute vec2 aUv;
attribute float aPress;
attribute float aAcross;
attribute float aAlong;
varying vec2 vPaperUv;
varying float vPress;
varying float vAcross;
varying float vAlong;
`;

const vertexBody = /* glsl */ `
  vPaperUv = aUv;
  vPress = aPress;
  vAcross = aAcross;
  vAlong = aAlong;
`;

const fragmentHead = /* glsl */ `
uniform sampler2D uPaper;
uniform float uTile;
uniform float uWidth;
uniform float uCover;
uniform float uBase;
uniform float uSoft;
uniform float uStreak;
varying vec2 vPaperUv;
varying float vPress;
varying float vAcross;
varying float vAlong;
`;

const fragmentBody = /* glsl */ `
  {
    float toothValue = texture2D(uPaper, vPaperUv / uTile).r;
    float streakValue = texture2D(uPaper, vec2(vAlong / (4.0 * uTile), vAcross * uWidth / uTile * 6.0 + 0.37)).g;
    float grainHeight = mix(toothValue, streakValue, uStreak);
    float amount = uCover * (uBase + (1.0 - uBase) * clamp(1.4 * vPress, 0.0, 1.0));
    amount *= 1.0 - smoothstep(0.55, 1.0, abs(vAcross));
    float hill = smoothstep(1.0 - amount - uSoft, 1.0 - amount + uSoft, grainHeight);
    diffuseColor.a *= 0.28 * amount + 0.72 * hill;
  }
`;

/** Adds the pencil shading for a grade and stroke width (mm) to the material. */
export function applyPencilShader(material: MeshBasicMaterial, grade: PencilGrade, width: number): void {
  const tile = pencilTileSize(width, grade.tooth);
  material.onBeforeCompile = (shader) => {
    shader.uniforms.uPaper = { value: paperTexture() };
    shader.uniforms.uTile = { value: tile };
    shader.uniforms.uWidth = { value: width };
    shader.uniforms.uCover = { value: grade.cover };
    shader.uniforms.uBase = { value: grade.base };
    shader.uniforms.uSoft = { value: grade.soft };
    shader.uniforms.uStreak = { value: grade.streak };
    shader.vertexShader = vertexHead + shader.vertexShader.replace('#include <begin_vertex>', `#include <begin_vertex>\n${vertexBody}`);
    shader.fragmentShader = fragmentHead + shader.fragmentShader.replace('#include <opaque_fragment>', `${fragmentBody}\n#include <opaque_fragment>`);
  };
  // Programs differ only by these values; equal grades and widths share one.
  const key = `pencil-${grade.cover}-${grade.soft}-${tile}`;
  material.customProgramCacheKey = () => key;
}
