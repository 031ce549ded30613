import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, within } from "@/test/fakeHost";
import { exportEncryptedBackup, runLocalBackup } from "@/features/backup/api";
import { exportInheritancePacket } from "@/features/inheritance/api";
import { ANOTHER_EXPORT_RUNS, useRunningExport } from "./exports";

describe("one export at a time", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("starts no export while one runs, whichever it is, and takes the next once it has answered or failed", async () => {
    const answer: Record<string, { ok: (v: unknown) => void; fail: (e: string) => void }> = {};
    const held = (command: string) => () =>
      new Promise((ok, fail) => {
        answer[command] = { ok, fail };
      });
    const host = installFakeHost({
      export_encrypted_backup: held("export_encrypted_backup"),
      run_local_backup: held("run_local_backup"),
      export_inheritance_packet: held("export_inheritance_packet"),
    });
    const running = () => useRunningExport.getState().running;
    const letter = { format: "letter", includeNotes: false, includeArchived: false } as const;

    const backup = exportEncryptedBackup();
    expect(running()).toBe("encrypted_backup");
    await expect(within("a second encrypted backup", exportEncryptedBackup())).rejects.toBe(ANOTHER_EXPORT_RUNS);
    await expect(within("a local copy", runLocalBackup())).rejects.toBe(ANOTHER_EXPORT_RUNS);
    await expect(within("a letter", exportInheritancePacket(letter))).rejects.toBe(ANOTHER_EXPORT_RUNS);
    await vi.waitFor(() => expect(answer.export_encrypted_backup).toBeDefined());
    expect(host.commands()).toEqual(["export_encrypted_backup"]);
    answer.export_encrypted_backup.ok("vault.peltobak");
    await expect(within("the encrypted backup", backup)).resolves.toBe("vault.peltobak");
    expect(running()).toBeNull();

    const packet = exportInheritancePacket(letter);
    expect(running()).toBe("letter");
    await vi.waitFor(() => expect(answer.export_inheritance_packet).toBeDefined());
    answer.export_inheritance_packet.fail("could not write letter.md: disk full");
    await expect(within("the letter", packet)).rejects.toBe("could not write letter.md: disk full");
    expect(running()).toBeNull();

    const copy = runLocalBackup();
    await vi.waitFor(() => expect(answer.run_local_backup).toBeDefined());
    answer.run_local_backup.ok("/data/backups/copy.db");
    await expect(within("the local copy", copy)).resolves.toBe("/data/backups/copy.db");
    expect(host.commands()).toEqual(["export_encrypted_backup", "export_inheritance_packet", "run_local_backup"]);
  });
});
