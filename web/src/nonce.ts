import { setNonce } from "get-nonce";

// The host swaps the placeholder in index.html (__PELTO_STYLE_NONCE__) for the style nonce of the page's
// content-security policy. A page served without a host (the development server) keeps it, and then no
// nonce is applied. The placeholder is matched by its shape so that the bundle never holds it verbatim.
const PLACEHOLDER = /^__PELTO_[A-Z_]+__$/;

function readStyleNonce(): string | undefined {
  if (typeof document === "undefined") return undefined;
  const element = document.getElementById("csp-nonce") as HTMLStyleElement | null;
  // Browsers hide the attribute once the page has loaded; the property keeps the value.
  const value = element?.nonce || element?.getAttribute("nonce") || "";
  return value && !PLACEHOLDER.test(value) ? value : undefined;
}

/** The style nonce, or undefined when the page was served without one. */
export const styleNonce = readStyleNonce();

// Style elements that UI primitives add at run time (the dialogs' scroll lock) read this nonce.
if (styleNonce) setNonce(styleNonce);
