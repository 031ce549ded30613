import type { ReactNode } from "react";
import { Logo } from "@/components/Logo";
import { Card, CardContent } from "@/components/ui/card";

interface AuthScreenProps {
  title: string;
  subtitle: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
}

/** The full-window frame of the set-up and unlock screens. */
export function AuthScreen({ title, subtitle, children, footer }: AuthScreenProps) {
  return (
    <div className="flex min-h-full items-center justify-center bg-background p-6" data-drag-region>
      <div className="flex w-full max-w-sm flex-col items-center gap-4">
        <Logo className="h-14 w-14 rounded-xl" />
        <div className="space-y-1 text-center">
          <h1 className="text-2xl font-semibold">{title}</h1>
          <p className="text-sm text-muted-foreground">{subtitle}</p>
        </div>
        <Card className="w-full">
          <CardContent className="pt-6">{children}</CardContent>
        </Card>
        {footer ? <div className="space-y-2 text-center text-xs text-muted-foreground">{footer}</div> : null}
      </div>
    </div>
  );
}
