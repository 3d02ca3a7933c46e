// The page's script module. Besides mounting the root component it exports
// the shell's script interface, from the module the binding modules take it from.
import { render } from "preact";
import { AppRoot } from "./AppRoot";
import "./styles/index.css";

export { Channel, Resource, invoke, listen } from "./bindings/bridge";

// Under the unit tests there is no document.
const root = typeof document === "undefined" ? null : document.getElementById("root");
if (root) {
  render(<AppRoot />, root);
  // The page benchmark reads this mark: set once the first frame holding the
  // page has been painted (the frame's callback, then the task after it).
  requestAnimationFrame(() => setTimeout(() => performance.mark("tolva-first-draw"), 0));
}
