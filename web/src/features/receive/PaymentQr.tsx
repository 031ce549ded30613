import { useQuery } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { paymentQr } from "./api";

const QUIET_ZONE = 4;

/** The dark modules as one path of 1×1 squares, each moved in by the quiet zone. */
function darkModulesPath(size: number, modules: string): string {
  const parts: string[] = [];
  for (let r = 0; r < size; ++r) {
    for (let c = 0; c < size; ++c) {
      if (modules[r * size + c] === "1") parts.push(`M${c + QUIET_ZONE} ${r + QUIET_ZONE}h1v1h-1z`);
    }
  }
  return parts.join("");
}

/** The QR code of a payment link, drawn from the matrix the back end encodes, with a white quiet zone. */
export function PaymentQr({ text, size = 224 }: { text: string; size?: number }) {
  const qr = useQuery({ queryKey: [QK.paymentQr, text], queryFn: () => paymentQr(text), staleTime: Infinity });
  if (qr.isError) {
    return <p className="text-sm text-destructive">Couldn't draw the QR code: {errorText(qr.error)}</p>;
  }
  if (!qr.data) {
    return <div aria-hidden className="animate-pulse rounded-md bg-secondary" style={{ width: size, height: size }} />;
  }
  const side = qr.data.size + 2 * QUIET_ZONE;
  return (
    <svg
      role="img"
      aria-label="QR code of the payment link"
      width={size}
      height={size}
      viewBox={`0 0 ${side} ${side}`}
      shapeRendering="crispEdges"
      className="shrink-0"
    >
      <rect width={side} height={side} fill="#ffffff" />
      <path d={darkModulesPath(qr.data.size, qr.data.modules)} fill="#000000" />
    </svg>
  );
}
