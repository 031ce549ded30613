// The bridge to the host that shows this page. The desktop application and the test host both put a
// `window.__PELTO__` object in place before the page's scripts run; everything the page asks of the back
// end goes through it. Only the API layer calls `invoke`; `listen`, `appVersion` and `askYesNo` have a
// few direct callers.

export type Unlisten = () => void;

/** What the host provides as `window.__PELTO__`. */
export interface PeltoHost {
  /** Runs a back-end command; resolves with its JSON answer, rejects with its error message. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` with the payload of every back-end event named `event` until unlistened. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
  /** The application version, "0.6.0". */
  version(): Promise<string>;
  /** A native message with Yes and No buttons (kind "warning"); resolves true when Yes was chosen. */
  ask(message: string, options?: { title?: string; kind?: "warning" | "info" | "error" }): Promise<boolean>;
  /**
   * A native open-file dialog with one filter; resolves the chosen path, or null when closed. With
   * `showHidden` it lists hidden files too (names that start with a dot); other dialogs are not affected.
   */
  openFile?(options: {
    title: string;
    filter: { name: string; extensions: string[] };
    showHidden?: boolean;
  }): Promise<string | null>;
}

declare global {
  interface Window {
    __PELTO__?: PeltoHost;
  }
}

export const HOST_MISSING = "The application host is not available.";

function host(): PeltoHost {
  const found = typeof window === "undefined" ? undefined : window.__PELTO__;
  if (!found) throw HOST_MISSING;
  return found;
}

/**
 * The plain message of a failure. Hosts reject with a string, but a web view may wrap it in an Error
 * (or an object with a message); pages always receive the text itself.
 */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Invokes a command; a failure rejects with the back end's message as a string. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await host().invoke(command, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** Listens to a back-end event; answers the function that stops listening. */
export function listen(event: string, handler: (payload: unknown) => void): Unlisten {
  let stop: Unlisten | undefined;
  let stopped = false;
  try {
    const answer = host().listen(event, handler);
    if (typeof answer === "function") {
      stop = answer;
    } else {
      void answer.then(
        (unlisten) => (stopped ? unlisten() : (stop = unlisten)),
        () => undefined,
      );
    }
  } catch {
    // Without a host there is nothing to listen to.
  }
  return () => {
    stopped = true;
    stop?.();
  };
}

/** The application version text. */
export async function appVersion(): Promise<string> {
  try {
    return await host().version();
  } catch (error) {
    throw errorText(error);
  }
}

/** Asks a native Yes/No question (kind "warning"); answers whether Yes was chosen. */
export async function askYesNo(message: string, title: string): Promise<boolean> {
  try {
    return await host().ask(message, { title, kind: "warning" });
  } catch (error) {
    throw errorText(error);
  }
}

/**
 * A native open-file dialog with one filter; the chosen path, or null when it was closed. `showHidden`
 * lists hidden files too, for a file hidden by nature.
 */
export async function openFileDialog(
  title: string,
  filter: { name: string; extensions: string[] },
  options: { showHidden?: boolean } = {},
): Promise<string | null> {
  const found = host();
  if (!found.openFile) throw HOST_MISSING;
  return (await found.openFile({ title, filter, showHidden: options.showHidden === true })) ?? null;
}
