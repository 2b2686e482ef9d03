// Standard Base64 (RFC 4648 alphabet, padded) for bytes of any size. The bytes become characters in
// chunks, since one call of String.fromCharCode with millions of arguments overflows the stack.

const chunkBytes = 32768;

function binaryText(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += chunkBytes) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + chunkBytes) as unknown as number[]));
  }
  return parts.join('');
}

export function bytesToBase64(bytes: Uint8Array): string {
  return btoa(binaryText(bytes));
}

/** The bytes of Base64 text; throws on text that is not Base64. */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function bytesToDataUrl(bytes: Uint8Array, mime: string): string {
  return `data:${mime};base64,${bytesToBase64(bytes)}`;
}
