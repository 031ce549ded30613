// jsdom lacks ResizeObserver, which Radix primitives (checkbox, switch, select) use to measure
// themselves; a no-op stands in so pages that hold them render in unit tests.
if (typeof window !== "undefined" && !("ResizeObserver" in window)) {
  class ResizeObserverStub {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = ResizeObserverStub;
  (globalThis as unknown as { ResizeObserver: unknown }).ResizeObserver = ResizeObserverStub;
}

// jsdom lays nothing out and lacks scrollIntoView, which dialogs call to bring a control or an error line
// into view; there is nothing to scroll, so a no-op stands in.
if (typeof window !== "undefined" && typeof window.Element.prototype.scrollIntoView !== "function") {
  window.Element.prototype.scrollIntoView = function scrollIntoView() {};
}
