// A stored text's length limit, checked in the page rather than by the field: a field that cut what it is
// given at its limit would store part of a pasted or typed secret that the screen no longer knows for one
// (ten words of a phrase), so the field keeps the whole text, says it is too long, and nothing is sent.

/** The most characters the back end stores in a text, and the line that asks for a shorter one. */
export interface TextLimit {
  max: number;
  tooLong: string;
}

/** A text's length as the back end counts it: its code points, white space at either end left out. */
export function storedLength(text: string): number {
  return [...text.trim()].length;
}

/** The line under a field whose text is longer than `limit` allows, or null when it fits. */
export function overLimit(text: string, limit: TextLimit): string | null {
  // A text of at most `max` UTF-16 units has at most `max` code points: most texts are answered here.
  return text.length > limit.max && storedLength(text) > limit.max ? limit.tooLong : null;
}
