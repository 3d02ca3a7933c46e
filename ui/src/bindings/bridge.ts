// The shell's script interface as the binding modules and the script module
// reach it: one module both import, so no module imports the script module back.
export { Channel, Resource, invoke, listen } from "../ipc";
