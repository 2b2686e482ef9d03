// The text of a DXF file from its bytes. Releases before 2007 (AC1021) are written in the
// Windows code page the header names in $DWGCODEPAGE; from AC1021 on they are UTF-8. Reading an
// old file as UTF-8 turns every umlaut into U+FFFD, and a layer "Wände" no longer matches the
// drawing's own "Wände".

/** $DWGCODEPAGE names and the WHATWG encoding labels that decode them. */
const codePages: ReadonlyMap<string, string> = new Map([
  ['ANSI_874', 'windows-874'],
  ['ANSI_932', 'shift_jis'],
  ['ANSI_936', 'gbk'],
  ['ANSI_949', 'euc-kr'],
  ['ANSI_950', 'big5'],
  ['ANSI_1250', 'windows-1250'],
  ['ANSI_1251', 'windows-1251'],
  ['ANSI_1252', 'windows-1252'],
  ['ANSI_1253', 'windows-1253'],
  ['ANSI_1254', 'windows-1254'],
  ['ANSI_1255', 'windows-1255'],
  ['ANSI_1256', 'windows-1256'],
  ['ANSI_1257', 'windows-1257'],
  ['ANSI_1258', 'windows-1258'],
  ['ISO8859-1', 'iso-8859-1'],
  ['ISO8859-2', 'iso-8859-2'],
  ['ISO8859-3', 'iso-8859-3'],
  ['ISO8859-4', 'iso-8859-4'],
  ['ISO8859-5', 'iso-8859-5'],
  ['ISO8859-6', 'iso-8859-6'],
  ['ISO8859-7', 'iso-8859-7'],
  ['ISO8859-8', 'iso-8859-8'],
  ['ISO8859-9', 'windows-1254'],
  ['DOS866', 'ibm866'],
  ['MACINTOSH', 'macintosh'],
  ['UTF8', 'utf-8'],
  ['UTF-8', 'utf-8'],
]);

/** The header is at the start; its variables are found in this many bytes or not at all. */
const headerBytes = 1 << 18;

/** The value of a header variable: the line after the group code line that follows "$NAME". */
function headerValue(head: string, name: string): string | null {
  const br = '(?:\\r\\n|\\r|\\n)';
  const m = new RegExp(`(?:^|[\\r\\n])[ \\t]*\\${name}[ \\t]*${br}[ \\t]*\\d+[ \\t]*${br}[ \\t]*([^\\r\\n]*?)[ \\t]*(?:\\r|\\n|$)`).exec(head);
  return m ? m[1] : null;
}

function hasHighBytes(bytes: Uint8Array): boolean {
  for (let i = 0; i < bytes.length; i++) if (bytes[i] >= 0x80) return true;
  return false;
}

/**
 * Decodes a DXF file. AC1021 and later: UTF-8. Older releases: UTF-8 when the bytes are valid
 * UTF-8 (some writers store UTF-8 whatever the header says, and cp1252 text almost never forms
 * valid multibyte sequences), else the code page of $DWGCODEPAGE (ANSI_1252 when missing or
 * unknown to the decoder).
 */
export function decodeDxf(bytes: Uint8Array): string {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, headerBytes));
  const version = headerValue(head, '$ACADVER');
  const utf8 = new TextDecoder('utf-8');
  if (version !== null && /^AC\d{4}$/i.test(version) && Number(version.slice(2)) >= 1021) return utf8.decode(bytes);
  if (!hasHighBytes(bytes)) return utf8.decode(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // Not UTF-8: the code page decides.
  }
  const page = (headerValue(head, '$DWGCODEPAGE') ?? '').toUpperCase();
  const label = codePages.get(page) ?? 'windows-1252';
  try {
    return new TextDecoder(label).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

/**
 * Writers of old releases put characters their code page lacks as \U+XXXX; the escape stands for
 * that one character.
 */
export function decodeDxfEscapes(value: string): string {
  return value.replace(/\\U\+([0-9A-Fa-f]{4})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)));
}
