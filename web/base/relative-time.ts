// German text for how long ago something happened, as lists of recent projects and backups show it.

const two = (n: number) => String(n).padStart(2, '0');

function clock(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

function date(d: Date): string {
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
}

/** "gerade eben", "vor 5 Min.", "heute 14:03", "gestern 09:12" or "03.02.2026" (local time). */
export function relativeTime(isoTime: string, now: Date = new Date()): string {
  const then = new Date(isoTime);
  if (Number.isNaN(then.getTime())) return '';
  const seconds = (now.getTime() - then.getTime()) / 1000;
  if (seconds < 60) return 'gerade eben';
  if (seconds < 3600) return `vor ${Math.floor(seconds / 60)} Min.`;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (then >= today) return `heute ${clock(then)}`;
  if (then >= yesterday) return `gestern ${clock(then)}`;
  return date(then);
}
