// The add-wallet flow, opened through `addWalletOpen` of the UI store. Until it is built this module
// renders nothing.
export function AddWalletDialog() {
  return null;
}
