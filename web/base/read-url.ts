// The bytes of a URL read with XMLHttpRequest, which the engine allows for quarvel: URLs (its
// fetch does not serve them); in the page and in workers.

export function readBinaryUrl(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = 'arraybuffer';
    xhr.onload = () => {
      if (xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300)) resolve(xhr.response as ArrayBuffer);
      else reject(new Error(`Die Datei konnte nicht geladen werden (${xhr.status}).`));
    };
    xhr.onerror = () => reject(new Error('Die Datei konnte nicht geladen werden.'));
    xhr.send();
  });
}
