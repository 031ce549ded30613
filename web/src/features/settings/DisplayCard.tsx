import { useEffect, useState } from "react";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { numberField } from "@/lib/numbers";
import { usePrefsStore } from "@/stores/prefs";
import { SettingsCard } from "./SettingsCard";
import { FIAT_CURRENCIES, PRICE } from "./settingsText";

/** The display unit, the fiat currency and the manual price. */
export function DisplayCard() {
  const unit = usePrefsStore((s) => s.displayUnit);
  const currency = usePrefsStore((s) => s.fiatCurrency);
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const [priceText, setPriceText] = useState(price === undefined ? "" : String(price));
  useEffect(() => setPriceText(price === undefined ? "" : String(price)), [price]);
  // Empty, the field sets no price.
  const priceField = numberField(priceText, setPriceText, PRICE, null);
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
            <NumberInput id="fiat-price" field={priceField} />
            <Button
              variant="outline"
              className="h-10"
              disabled={priceField.refused}
              onClick={() => !priceField.refused && void usePrefsStore.getState().setFiatPricePerBtc(priceField.value ?? 0).catch(quiet)}
            >
              Set
            </Button>
          </div>
          <NumberLine id="fiat-price" rows={2} field={priceField} />
        </div>
      </div>
    </SettingsCard>
  );
}
