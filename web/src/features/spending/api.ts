// One typed wrapper per spending command.
import { call } from "@/api/commands";
import type { ConsolidationRequest, SpendRequest } from "./commands";

export type * from "./commands";

export const planSpend = (request: SpendRequest) => call("plan_spend", { ...request });
export const planConsolidation = (request: ConsolidationRequest) => call("plan_consolidation", { ...request });
