// One typed wrapper per node, explorer and fee command.
import { call } from "@/api/commands";
import type { ExplorerSettingsInput, NewNodeConfig } from "./commands";

export type * from "./commands";

export const listNodeConfigs = () => call("list_node_configs");
export const addNodeConfig = (input: NewNodeConfig) => call("add_node_config", { input });
export const updateNodeConfig = (id: string, input: NewNodeConfig) => call("update_node_config", { id, input });
export const archiveNodeConfig = (id: string, archived: boolean) => call("archive_node_config", { id, archived });
export const setPrimaryNode = (id: string) => call("set_primary_node", { id });
export const testNodeConnection = (id: string) => call("test_node_connection", { id });
export const getNodeStatus = () => call("get_node_status");
export const getFeeEstimates = () => call("get_fee_estimates");

export const getExplorerSettings = () => call("get_explorer_settings");
export const saveExplorerSettings = (input: ExplorerSettingsInput) => call("save_explorer_settings", { input });
export const getExplorerHeight = () => call("get_explorer_height");
export const explorerLookupAddress = (address: string) => call("explorer_lookup_address", { address });
