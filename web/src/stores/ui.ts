import { create } from "zustand";

export interface UiState {
  paletteOpen: boolean;
  addWalletOpen: boolean;
  setPaletteOpen: (open: boolean) => void;
  setAddWalletOpen: (open: boolean) => void;
}

export const useUiStore = create<UiState>()((set) => ({
  paletteOpen: false,
  addWalletOpen: false,
  setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
  setAddWalletOpen: (addWalletOpen) => set({ addWalletOpen }),
}));
