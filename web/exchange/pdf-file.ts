// The frame of a one-page PDF: numbered objects, the cross-reference table and
// the trailer. Object bodies are text whose characters are single bytes.

/** An object body holding a stream: its dictionary (without /Length) and content. */
export function pdfStream(content: string, dictionary = ''): string {
  const dict = dictionary === '' ? `/Length ${content.length}` : `${dictionary} /Length ${content.length}`;
  return `<< ${dict} >>\nstream\n${content}\nendstream`;
}

/**
 * The file: header line, one comment line, objects 1… in order, the
 * cross-reference table and the trailer (the catalogue is object 1). Offsets
 * count characters, so every character must stand for one byte.
 */
export function pdfFile(comment: string, objects: readonly string[], trailerExtra = ''): string {
  let text = `%PDF-1.4\n%${comment}\n`;
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) text += `${String(o).padStart(10, '0')} 00000 n \n`;
  const extra = trailerExtra === '' ? '' : ` ${trailerExtra}`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R${extra} >>\nstartxref\n${xref}\n%%EOF\n`;
  return text;
}
