// The command palette opens from the header and with Ctrl+K. Until it is built this module renders
// nothing; the header already drives `paletteOpen` of the UI store.
export function CommandPalette() {
  return null;
}
