import { useEffect, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { ErrorLine } from "@/components/ErrorLine";
import { SecretWarned } from "@/components/SecretWarning";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Textarea } from "@/components/ui/textarea";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { useSecretFields } from "@/hooks/useSecretFields";
import { classifyNote } from "@/lib/secretScreen";
import { getInheritanceInstructions, INHERITANCE_KEYS, saveInheritanceInstructions } from "./api";
import { mayReplaceUnreadable } from "./savedText";

const PLACEHOLDER = [
  "1. Trezor #1 is in the home safe...",
  "2. Trezor #2 is with [contact] in a bank deposit box...",
  "3. This is a 2-of-3 multisig — you need any 2 of the 3 devices...",
].join("\n");

// Made out here: a function made inside the card would share the card's scope, and the query's cache would
// keep a letter typed there (a secret refused included) after the page is left.
const readLetter = () => getInheritanceInstructions();

/** The sealed family letter (the global configuration's instructions). */
export function LetterCard() {
  const queryClient = useQueryClient();
  const letter = useQuery({ queryKey: INHERITANCE_KEYS.letter, queryFn: readLetter });
  const [text, setText] = useState("");
  useEffect(() => {
    if (letter.data) setText(letter.data);
  }, [letter.data, letter.dataUpdatedAt]);
  const { secret } = useSecretFields({ text }, classifyNote);
  const readError = letter.isError ? errorText(letter.error) : null;
  const save = useMutation({
    mutationFn: async () => {
      if (!(await mayReplaceUnreadable("letter", readError))) return false;
      await saveInheritanceInstructions(null, text);
      return true;
    },
    onSuccess: (saved) => {
      if (!saved) return;
      void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.config });
      void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.letter, exact: true });
      toast({ title: "Letter saved", description: "Encrypted with your vault key.", variant: "success" });
    },
    onError: (error) => toast({ title: "Couldn't save letter", description: errorText(error), variant: "destructive" }),
  });
  return (
    <Card>
      <CardHeader>
        <CardTitle>Letter / notes (encrypted)</CardTitle>
        <CardDescription>
          Write down where seeds/devices are stored, how many signatures are needed, and any passphrase hints (never
          the passphrase itself). Encrypted with your vault key.
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        <SecretWarned kind={secret}>
          <Textarea
            aria-label="Letter"
            rows={8}
            value={text}
            onChange={(e) => setText(e.target.value)}
            placeholder={PLACEHOLDER}
          />
        </SecretWarned>
        <ErrorLine className="text-xs" message={readError && `Couldn't read your saved letter: ${readError}`} />
        <Button disabled={save.isPending || letter.isPending || secret !== null} onClick={() => save.mutate()}>
          Save instructions
        </Button>
      </CardContent>
    </Card>
  );
}
