// The nonce goes first: UI primitives read it when they add style elements.
import "./nonce";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
// The two typefaces of the design, bundled so the page looks the same on every machine (SIL Open Font
// License, whose texts ship beside them from public/assets; Latin subsets of the weights in use).
import "@fontsource/inter/latin-400.css";
import "@fontsource/inter/latin-500.css";
import "@fontsource/inter/latin-600.css";
import "@fontsource/inter/latin-700.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "./styles/index.css";
import { Root } from "./app/Root";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
