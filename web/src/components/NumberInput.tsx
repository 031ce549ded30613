import * as React from "react";
import { useState } from "react";
import { Input } from "@/components/ui/input";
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

/**
 * The input of a number field: a plain text field, so the engine neither reads nor changes what is typed
 * (an engine's number field drops a decimal comma, or reads the text as nothing); it shows what will be sent.
 * Its line, a `NumberLine` with the same id, describes it.
 */
export const NumberInput = React.forwardRef<HTMLInputElement, NumberInputProps>(({ id, field, ...props }, ref) => (
  <Input
    ref={ref}
    id={id}
    type="text"
    inputMode={field.whole ? "numeric" : "decimal"}
    autoComplete="off"
    spellCheck={false}
    value={field.text}
    onChange={(e) => field.setText(e.target.value)}
    aria-invalid={field.refused || undefined}
    aria-describedby={field.line ? lineIdOf(id) : undefined}
    {...props}
  />
));
NumberInput.displayName = "NumberInput";

/**
 * The line under a number field, its room kept whether or not it has words, so that nothing below moves as
 * they come and go: a refusal, as an alert, or what an empty field needs. A narrow field keeps room for
 * the line's words wrapped once (`rows` 2).
 */
export function NumberLine({ id, field, rows = 1, className }: { id: string; field: NumberField; rows?: 1 | 2; className?: string }) {
  return (
    <div className={cn(rows === 2 ? "min-h-8" : "min-h-4", "text-xs leading-4", className)}>
      {field.line ? (
        <p
          id={lineIdOf(id)}
          role={field.refused ? "alert" : undefined}
          className={field.refused ? "text-destructive" : "text-muted-foreground"}
        >
          {field.line}
        </p>
      ) : null}
    </div>
  );
}
