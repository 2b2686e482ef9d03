import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, bytesToDataUrl } from './base64';
import { fileNameOfPath, fileNameOfUri, isContentUri, mimeForExtension, withExtension } from './file-names';

describe('file names', () => {
  it.each([
    ['/home/ana/Projekt', 'prcad', '/home/ana/Projekt.prcad'],
    ['/home/ana/Projekt.PRCAD', 'prcad', '/home/ana/Projekt.PRCAD'],
    ['/home/ana/Projekt.prcad.bak', 'prcad', '/home/ana/Projekt.prcad.bak.prcad'],
    ['Content://docs/x', 'prcad', 'Content://docs/x'],
  ])('withExtension(%j, %j) = %j', (path, ext, expected) => {
    expect(withExtension(path, ext)).toBe(expected);
  });

  it.each([
    ['content://docs/tree/Dokumente%2FPlan.prcad', 'Plan.prcad'],
    ['content://docs/document/primary%3APlan.prcad', 'Plan.prcad'],
    ['content://docs/kaputt%E0%A4', 'kaputt%E0%A4'],
    ['content://docs/ordner%2F', 'ordner/'],
  ])('fileNameOfUri(%j) = %j', (uri, name) => {
    expect(fileNameOfUri(uri)).toBe(name);
  });

  it.each([
    ['/home/ana/Plan.prcad', 'Plan.prcad'],
    ['C:\\Users\\Ana\\Plan.prcad', 'Plan.prcad'],
    ['Plan.prcad', 'Plan.prcad'],
    ['CONTENT://d/x%2FPlan.prcad', 'Plan.prcad'],
  ])('fileNameOfPath(%j) = %j', (path, name) => {
    expect(fileNameOfPath(path)).toBe(name);
  });

  it('recognises content URIs in any letter case only at the start', () => {
    expect(isContentUri('CoNtEnT://a')).toBe(true);
    expect(isContentUri('/content://a')).toBe(false);
    expect(isContentUri('content:/a')).toBe(false);
  });

  it.each([
    ['json', 'application/json'],
    ['.SVG', 'image/svg+xml'],
    ['JPEG', 'image/jpeg'],
    ['csv', 'text/csv'],
    ['prcad', 'application/octet-stream'],
    ['', 'application/octet-stream'],
  ])('mimeForExtension(%j) = %j', (ext, mime) => {
    expect(mimeForExtension(ext)).toBe(mime);
  });
});

describe('Base64', () => {
  it('round-trips every byte value and pads as the standard says', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(base64ToBytes(bytesToBase64(all))).toEqual(all);
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
    expect(bytesToDataUrl(new Uint8Array([1, 2, 3]), 'image/png')).toBe('data:image/png;base64,AQID');
  });

  it('converts 100 MB without error', () => {
    const big = new Uint8Array(100 * 1024 * 1024);
    for (let i = 0; i < big.length; i += 4093) big[i] = i & 0xff;
    const text = bytesToBase64(big);
    expect(text.length).toBe(Math.ceil(big.length / 3) * 4);
    const back = base64ToBytes(text);
    expect(back.length).toBe(big.length);
    expect(back[4093 * 1000]).toBe((4093 * 1000) & 0xff);
  }, 60_000); // 100 MB each way takes seconds when the machine is busy with other suites
});
