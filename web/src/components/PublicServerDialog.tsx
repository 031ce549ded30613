// The dialog that asks before a public Electrum server is used; any page may open it. Until it is
// built this module renders nothing.
export function PublicServerDialog() {
  return null;
}
