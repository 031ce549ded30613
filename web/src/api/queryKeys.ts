// Query keys shared by the pages, so that one page can mark another's data stale.
export const QK = {
  wallets: "wallets",
  walletBalances: "wallet-balances",
  portfolioSummary: "portfolio-summary",
  snapshotWallets: "snapshot-wallets",
  utxos: "utxos",
  utxoDistribution: "utxo-distribution",
  taxReadiness: "tax-readiness",
  receive: "receive",
  alerts: "alerts",
  addressLists: "address-lists",
  balanceAlerts: "balance-alerts",
  preferences: "preferences",
  nodeConfigs: "node-configs",
  nodeStatus: "node-status",
  feeEstimates: "fee-estimates",
  explorerHeight: "explorer-height",
} as const;
