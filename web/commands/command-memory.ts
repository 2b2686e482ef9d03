// Option memory of commands ("fillet.radius", "offset.distance"): shared by all
// commands and projects while the page is open, never stored.
export const commandMemory = new Map<string, unknown>();
