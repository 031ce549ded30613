import * as React from "react";
import { useEffect, useImperativeHandle, useRef, useState } from "react";
import { Input } from "@/components/ui/input";
import { takeDropsBy, useDropRefusal } from "@/lib/fields";
import { numberField, type NumberField, type NumberRules } from "@/lib/numbers";
import { cn } from "@/lib/utils";

/** A number field holding its own text, from `initial`. */
export function useNumberField(initial: string, rules: NumberRules, whenEmpty: string | null): NumberField {
  const [text, setText] = useState(initial);
  return numberField(text, setText, rules, whenEmpty);
}

/** The id of the line under the field whose input has `id`. */
export const lineIdOf = (id: string) => `${id}-line`;

type NumberInputProps = Omit<React.InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange" | "inputMode"> & {
  id: string;
  field: NumberField;
};

/** The line under a number field that refused a drop of anything but a number. */
export const DROP_A_NUMBER = "Only a number can be dropped here";

// Text dropped on a number field goes in only when it could be part of a number: digits and the marks that
// group them or mark the decimals, and a sign. Words moved into it would be lost from where they came.
const NUMBER_DROPS = {
  refusal: (text: string) => (/^[\s\d.,'’_+\-−]*$/.test(text.normalize("NFKC")) ? null : DROP_A_NUMBER),
};

/**
 * The input of a number field: a plain text field, so the engine neither reads nor changes what is typed
 * (an engine's number field drops a decimal comma, or reads the text as nothing); it shows what will be sent.
 * Its line, a `NumberLine` with the same id, describes it.
 */
export const NumberInput = React.forwardRef<HTMLInputElement, NumberInputProps>(({ id, field, ...props }, ref) => {
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => input.current!, []);
  useEffect(() => takeDropsBy(input.current!, NUMBER_DROPS), []);
  const dropRefusal = useDropRefusal(id);
  return (
    <Input
      ref={input}
      id={id}
      type="text"
      inputMode={field.whole ? "numeric" : "decimal"}
      autoComplete="off"
      spellCheck={false}
      value={field.text}
      onChange={(e) => field.setText(e.target.value)}
      aria-invalid={field.refused || undefined}
      aria-describedby={(dropRefusal ?? field.line) ? lineIdOf(id) : undefined}
      {...props}
    />
  );
});
NumberInput.displayName = "NumberInput";

/**
 * The line under a number field, its room kept whether or not it has words, so that nothing below moves as
 * they come and go: a refusal, as an alert, or what an empty field needs. A narrow field keeps room for
 * the line's words wrapped once (`rows` 2).
 */
export function NumberLine({ id, field, rows = 1, className }: { id: string; field: NumberField; rows?: 1 | 2; className?: string }) {
  const dropRefusal = useDropRefusal(id);
  const refused = dropRefusal !== null || field.refused;
  const line = dropRefusal ?? field.line;
  return (
    <div className={cn(rows === 2 ? "min-h-8" : "min-h-4", "text-xs leading-4", className)}>
      {line ? (
        <p id={lineIdOf(id)} role={refused ? "alert" : undefined} className={refused ? "text-destructive" : "text-muted-foreground"}>
          {line}
        </p>
      ) : null}
    </div>
  );
}
