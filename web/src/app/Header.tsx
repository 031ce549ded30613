import { useState } from "react";
import { Lock, Search } from "lucide-react";
import { useUiStore } from "@/stores/ui";
import { useVaultStore } from "@/stores/vault";
import { paletteKeyHint, usePlatform } from "@/lib/platform";
import { Button } from "@/components/ui/button";
import { Tip } from "@/components/ui/tooltip";
import { Logo } from "@/components/Logo";

export function Header() {
  const setPaletteOpen = useUiStore((s) => s.setPaletteOpen);
  const lock = useVaultStore((s) => s.lock);
  const platform = usePlatform();
  const [locking, setLocking] = useState(false);

  const onLock = async () => {
    setLocking(true);
    try {
      await lock();
    } catch {
      // The status read after the lock decides what shows; nothing more to say here.
    } finally {
      setLocking(false);
    }
  };

  return (
    <header className="flex h-14 shrink-0 items-center gap-3 border-b px-4" data-drag-region>
      <div className="flex items-center gap-2 md:hidden">
        <Logo />
        <span className="text-base font-semibold">Pelto</span>
      </div>
      <button
        type="button"
        onClick={() => setPaletteOpen(true)}
        className="hidden h-9 w-80 items-center gap-2 rounded-md border bg-secondary px-3 text-sm text-muted-foreground hover:bg-accent md:flex"
      >
        <Search className="h-4 w-4" aria-hidden />
        <span className="flex-1 text-left">Search or run a command…</span>
        <kbd className="rounded border bg-background px-1.5 py-0.5 font-mono text-[10px]">{paletteKeyHint(platform)}</kbd>
      </button>
      <div className="ml-auto flex items-center gap-1">
        <Button
          variant="ghost"
          size="icon"
          className="md:hidden"
          aria-label="Search or run a command"
          onClick={() => setPaletteOpen(true)}
        >
          <Search />
        </Button>
        {/* Named by the page's own tooltip where its word is hidden. */}
        <Tip label="Lock vault" side="bottom" className="md:hidden">
          <Button variant="ghost" size="sm" aria-label="Lock vault" disabled={locking} onClick={onLock}>
            <Lock />
            <span className="hidden md:inline">Lock</span>
          </Button>
        </Tip>
      </div>
    </header>
  );
}
