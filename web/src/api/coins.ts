// The coin wrappers live in features/coins; older pages import them from here.
export type { TaxReadiness, Utxo } from "@/features/coins/api";
export { freezeUtxo, getTaxReadiness, listUtxos, setUtxoBasis, utxoDistribution } from "@/features/coins/api";
