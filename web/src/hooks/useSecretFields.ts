import { useEffect, useRef } from "react";
import { classifySecret, isSecretRefusal, prepareSecretScreen, type SecretKind } from "@/lib/secretScreen";

/**
 * Screens a form's free texts for a spending secret and keeps which of them were refused, by the page or
 * the back end, since they were last empty: the form warns under each, keeps its button disabled while
 * `secret` is set, and forgets the refused ones as its dialog closes (also when edited after the warning).
 * `screen` is the back end's screen of those fields: classifySecret beside keys, classifyNote for names and
 * notes written in the user's own words.
 */
export function useSecretFields<K extends string>(
  texts: Record<K, string>,
  screen: (text: string) => SecretKind | null = classifySecret,
) {
  // Each text is screened once per change, however often the form renders.
  const screened = useRef(new Map<K, { text: string; kind: SecretKind | null }>());
  const refused = useRef(new Set<K>());
  useEffect(() => {
    // The word lists are read once the form is on screen, before the first key press needs them.
    const prepare = setTimeout(prepareSecretScreen, 0);
    return () => {
      clearTimeout(prepare);
      screened.current.clear();
    };
  }, []);
  const fields = Object.keys(texts) as K[];
  const kinds = {} as Record<K, SecretKind | null>;
  let secret: SecretKind | null = null;
  for (const field of fields) {
    const text = texts[field];
    let seen = screened.current.get(field);
    if (seen?.text !== text) {
      seen = { text, kind: screen(text) };
      screened.current.set(field, seen);
    }
    if (text === "") refused.current.delete(field);
    else if (seen.kind !== null) refused.current.add(field);
    kinds[field] = seen.kind;
    secret ??= seen.kind;
  }
  const refuseAll = () => fields.forEach((field) => refused.current.add(field));
  return {
    kinds,
    /** The kind of the first text that holds a secret, or null: nothing may be sent while it is set. */
    secret,
    /** The back end refused one of the texts it was sent as a secret: every one of them counts as refused. */
    refuseAll,
    /** A failed request's answer, which may refuse a secret. */
    failed(message: string) {
      if (isSecretRefusal(message)) refuseAll();
    },
    /** The refused texts, each emptied, to spread into the form's state as its dialog closes; forgotten here too. */
    forget(): Partial<Record<K, string>> {
      const gone: Partial<Record<K, string>> = {};
      for (const field of refused.current) {
        gone[field] = "";
        screened.current.delete(field);
      }
      refused.current.clear();
      return gone;
    },
  };
}
