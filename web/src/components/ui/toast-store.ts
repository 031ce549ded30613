import type { ReactNode } from "react";
import { create } from "zustand";

export type ToastVariant = "default" | "success" | "destructive";

export interface ToastInput {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  variant?: ToastVariant;
  /** How long it stays, in ms: TOAST_DURATION_MS unless given; Infinity keeps it until it is closed. */
  duration?: number;
}

export interface ToastItem extends ToastInput {
  id: number;
}

/** At most this many toasts stay; a newer one drops the oldest. */
export const TOAST_LIMIT = 3;
/** Each toast goes this long after it was added, unless it says otherwise. */
export const TOAST_DURATION_MS = 4000;

interface ToastState {
  toasts: ToastItem[];
  add: (toast: ToastInput) => number;
  dismiss: (id: number) => void;
}

let nextId = 1;

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  add: (toast) => {
    const id = nextId++;
    // Newest first; anything past the limit is the oldest.
    set((state) => ({ toasts: [{ ...toast, id }, ...state.toasts].slice(0, TOAST_LIMIT) }));
    const duration = toast.duration ?? TOAST_DURATION_MS;
    if (Number.isFinite(duration)) setTimeout(() => useToastStore.getState().dismiss(id), duration);
    return id;
  },
  dismiss: (id) => set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) })),
}));

/** Shows a toast; answers its id. */
export function toast(input: ToastInput): number {
  return useToastStore.getState().add(input);
}
