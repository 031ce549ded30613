import { useEffect, useState } from "react";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { usePrefsStore } from "@/stores/prefs";
import { SettingsCard } from "./SettingsCard";
import { FIAT_CURRENCIES, parsePrice } from "./settingsText";

/** The display unit, the fiat currency and the manual price. */
export function DisplayCard() {
  const unit = usePrefsStore((s) => s.displayUnit);
  const currency = usePrefsStore((s) => s.fiatCurrency);
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const [priceText, setPriceText] = useState(price === undefined ? "" : String(price));
  useEffect(() => setPriceText(price === undefined ? "" : String(price)), [price]);
  const parsedPrice = parsePrice(priceText);
  const quiet = () => undefined;

  return (
    <SettingsCard
      title="Display & exchange rate"
      description="Fiat values are computed locally from a rate you set — never fetched with your balances."
    >
      <div className="grid gap-6 md:grid-cols-3">
        <ChoiceSelect
          id="display-unit"
          label="Display unit"
          value={unit}
          options={[["sats", "Sats"], ["btc", "BTC"]]}
          onChange={(v) => void usePrefsStore.getState().setDisplayUnit(v === "sats" ? "sats" : "btc").catch(quiet)}
        />
        <ChoiceSelect
          id="fiat-currency"
          label="Fiat currency"
          value={currency}
          options={FIAT_CURRENCIES.map((code) => [code, code] as const)}
          onChange={(v) => void usePrefsStore.getState().setFiatCurrency(v).catch(quiet)}
        />
        <div className="space-y-2">
          <Label htmlFor="fiat-price">Manual price (BTC/{currency})</Label>
          <div className="flex gap-2">
            <Input
              id="fiat-price"
              inputMode="decimal"
              aria-invalid={parsedPrice === null}
              aria-describedby="fiat-price-error"
              value={priceText}
              onChange={(e) => setPriceText(e.target.value)}
            />
            <Button
              variant="outline"
              className="h-10"
              disabled={parsedPrice === null}
              onClick={() => parsedPrice !== null && void usePrefsStore.getState().setFiatPricePerBtc(parsedPrice).catch(quiet)}
            >
              Set
            </Button>
          </div>
          {parsedPrice === null ? (
            <p id="fiat-price-error" role="alert" className="text-xs text-destructive">
              Enter a price of 0 or more, or leave it empty for none.
            </p>
          ) : null}
        </div>
      </div>
    </SettingsCard>
  );
}
