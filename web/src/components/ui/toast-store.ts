import type { ReactNode } from "react";
import { create } from "zustand";

export type ToastVariant = "default" | "success" | "destructive";

export interface ToastInput {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  variant?: ToastVariant;
}

export interface ToastItem extends ToastInput {
  id: number;
}

/** At most this many toasts stay; a newer one drops the oldest. */
export const TOAST_LIMIT = 3;
/** Each toast goes this long after it was added. */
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
    setTimeout(() => useToastStore.getState().dismiss(id), TOAST_DURATION_MS);
    return id;
  },
  dismiss: (id) => set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) })),
}));

/** Shows a toast; answers its id. */
export function toast(input: ToastInput): number {
  return useToastStore.getState().add(input);
}
