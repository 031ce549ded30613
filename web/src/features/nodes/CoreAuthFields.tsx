import { useState } from "react";
import { FolderOpen } from "lucide-react";
import { openFileDialog, errorText } from "@/host/bridge";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { toast } from "@/components/ui/toast-store";
import { Tip } from "@/components/ui/tooltip";
import type { SecretKind } from "@/lib/secretScreen";
import { exampleCookiePath, exampleNodeDataFolder, usePlatform } from "@/lib/platform";
import { SecretWarned } from "@/components/SecretWarning";
import type { AuthMode, FormState, ScreenedKinds } from "./connections";

interface Props {
  form: FormState;
  set: (patch: Partial<FormState>) => void;
  editing: boolean;
  secrets: ScreenedKinds;
}

/** How Pelto signs in to Bitcoin Core: the cookie file, or an RPC user and password. */
export function CoreAuthFields({ form, set, editing, secrets }: Props) {
  return (
    <>
      <div className="grid gap-1.5">
        <Label htmlFor="node-auth">Authentication</Label>
        <Select value={form.authMode} onValueChange={(mode) => set({ authMode: mode as AuthMode })}>
          <SelectTrigger id="node-auth" aria-label="Authentication">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="cookie">Cookie file (default for Bitcoin Core)</SelectItem>
            <SelectItem value="userpass">rpcuser / rpcpassword</SelectItem>
          </SelectContent>
        </Select>
      </div>
      {form.authMode === "cookie" ? (
        <CookiePicker cookiePath={form.cookiePath} onChange={(cookiePath) => set({ cookiePath })} secret={secrets.cookiePath} />
      ) : (
        <>
          <div className="grid gap-1.5">
            <Label htmlFor="node-user">RPC user</Label>
            <SecretWarned kind={secrets.rpcUser}>
              <Input id="node-user" value={form.rpcUser} onChange={(e) => set({ rpcUser: e.target.value })} />
            </SecretWarned>
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="node-password">RPC password</Label>
            <Input
              id="node-password"
              type="password"
              placeholder={editing ? "Leave blank to keep current password" : undefined}
              value={form.rpcPassword}
              onChange={(e) => set({ rpcPassword: e.target.value })}
            />
          </div>
        </>
      )}
      <p className="text-xs text-muted-foreground">
        Pelto connects to Bitcoin Core over plain HTTP. TLS isn't supported here, so the RPC password or
        cookie is not encrypted on the network. Use a node on a network you trust.
      </p>
    </>
  );
}

/** The cookie file's path, typed or chosen in the system's file dialog. */
function CookiePicker({
  cookiePath,
  onChange,
  secret,
}: {
  cookiePath: string;
  onChange: (path: string) => void;
  secret: SecretKind | null;
}) {
  const platform = usePlatform();
  // The button waits while its dialog is open, and shows when the dialog's answer has been taken.
  const [picking, setPicking] = useState(false);
  const pickCookie = async () => {
    setPicking(true);
    try {
      // The node names the file ".cookie", and its data folder (~/.bitcoin) is hidden too.
      const path = await openFileDialog(
        "Select bitcoin.conf's .cookie file",
        { name: "Cookie file", extensions: ["cookie", "*"] },
        { showHidden: true },
      );
      if (path !== null) onChange(path);
    } catch (e) {
      toast({ title: "Could not open the file dialog", description: errorText(e), variant: "destructive" });
    } finally {
      setPicking(false);
    }
  };
  return (
    <div className="grid gap-1.5">
      <Label htmlFor="node-cookie">.cookie file path</Label>
      <SecretWarned kind={secret} className="flex gap-2">
        <Input
          id="node-cookie"
          className="font-mono text-xs"
          placeholder={exampleCookiePath(platform)}
          value={cookiePath}
          onChange={(e) => onChange(e.target.value)}
        />
        <Tip label="Choose the cookie file">
          <Button
            variant="outline"
            size="icon"
            aria-label="Choose the cookie file"
            disabled={picking}
            onClick={() => void pickCookie()}
          >
            <FolderOpen />
          </Button>
        </Tip>
      </SecretWarned>
      <p className="text-xs text-muted-foreground">
        Bitcoin Core writes it in its data folder, usually <code>{exampleNodeDataFolder(platform)}</code>,
        or in the network subfolder for testnet/signet.
      </p>
    </div>
  );
}
