import { useEffect, useState } from "react";
import { errorText } from "@/host/bridge";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { Button } from "@/components/ui/button";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { toast } from "@/components/ui/toast-store";
import { numberField, SATS } from "@/lib/numbers";
import { AUTO_CHECK_CHOICES, usePrefsStore } from "@/stores/prefs";
import { Help, SettingsCard } from "./SettingsCard";
import { autoCheckLabel, CUSTOM_CHOICE, isReceiveChoice, RECEIVE_CHECK_CHOICES, receiveChoiceLabel, receiveSavedToast } from "./settingsText";

/** How careful Receive is and how often the background check runs. */
export function ReceivingCard() {
  const unit = usePrefsStore((s) => s.displayUnit);
  const stored = usePrefsStore((s) => s.receiveCheckSats);
  const autoCheck = usePrefsStore((s) => s.autoCheckMinutes);
  const [custom, setCustom] = useState(!isReceiveChoice(stored));
  const [customText, setCustomText] = useState(isReceiveChoice(stored) ? "" : stored.toLocaleString("en-US"));

  // The stored value may arrive after the page: a value outside the list opens the custom field with it.
  useEffect(() => {
    if (!isReceiveChoice(stored)) {
      setCustom(true);
      setCustomText(stored.toLocaleString("en-US"));
    }
  }, [stored]);

  const save = async (sats: number) => {
    try {
      await usePrefsStore.getState().setReceiveCheckSats(sats);
      toast({ title: receiveSavedToast(sats, unit), variant: "success" });
    } catch (e) {
      toast({ title: "Couldn't save", description: errorText(e), variant: "destructive" });
    }
  };
  const customField = numberField(customText, setCustomText, SATS, "Enter an amount in sats");

  return (
    <SettingsCard title="Receiving" description="How careful Receive is, and how often Pelto looks for payments.">
      <div className="grid gap-6 md:grid-cols-2">
        <div className="space-y-2">
          <ChoiceSelect
            id="receive-check"
            label="Check on the device first from"
            value={custom ? CUSTOM_CHOICE : String(stored)}
            options={[
              ...RECEIVE_CHECK_CHOICES.map((sats) => [String(sats), receiveChoiceLabel(sats, unit)] as const),
              [CUSTOM_CHOICE, "Custom amount…"],
            ]}
            onChange={(value) => {
              if (value === CUSTOM_CHOICE) {
                setCustom(true);
                return;
              }
              setCustom(false);
              void save(Number(value));
            }}
          />
          {custom ? (
            <div>
              <div className="flex gap-2">
                <NumberInput id="receive-check-custom" placeholder="sats" aria-label="Custom amount in sats" field={customField} />
                <Button
                  size="sm"
                  className="h-10"
                  disabled={customField.value === null}
                  onClick={() => customField.value !== null && save(customField.value)}
                >
                  Save
                </Button>
              </div>
              <NumberLine id="receive-check-custom" className="mt-1" field={customField} />
            </div>
          ) : null}
          <Help>
            For a payment of this much or more, Receive covers the QR code until you've compared the address with the one
            your hardware wallet shows. It's the one thing a screen can't prove by itself.
          </Help>
        </div>
        <div className="space-y-2">
          <ChoiceSelect
            id="auto-check"
            label="Check for payments while Pelto is open"
            value={String(autoCheck)}
            options={AUTO_CHECK_CHOICES.map((minutes) => [String(minutes), autoCheckLabel(minutes)] as const)}
            onChange={(value) => void usePrefsStore.getState().setAutoCheckMinutes(Number(value)).catch(() => undefined)}
          />
          <Help>
            Syncs your wallets and checks saved addresses, then shows any alerts. It runs only while Pelto is open and
            unlocked, and doesn't keep it from auto-locking. Through someone else's Electrum server, each check tells that
            server about your addresses again.
          </Help>
        </div>
      </div>
    </SettingsCard>
  );
}
