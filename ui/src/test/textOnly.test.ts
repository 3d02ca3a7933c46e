// Names, paths, error texts and tool output come from outside and are drawn
// only as text. No page code may hand markup to the browser: this looks for
// the ways to do it in the source and in the built bundle.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const MARKUP_SINKS = ["innerHTML", "outerHTML", "dangerouslySetInnerHTML", "insertAdjacentHTML", "document.write", "createContextualFragment"];

const ui = resolve(__dirname, "../..");
const self = resolve(__filename);

function filesUnder(dir: string, keep: (path: string) => boolean): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...filesUnder(p, keep));
    else if (keep(p)) out.push(p);
  }
  return out;
}

const count = (text: string, word: string) => text.split(word).length - 1;

describe("outside text is only ever text", () => {
  it("no source file under ui/src or ui/public uses a markup sink", () => {
    const hits: string[] = [];
    const files = [
      ...filesUnder(join(ui, "src"), (p) => p !== self),
      ...filesUnder(join(ui, "public"), (p) => /\.(js|html|css)$/.test(p)),
    ];
    for (const file of files) {
      const text = readFileSync(file, "utf8");
      for (const word of MARKUP_SINKS) if (text.includes(word)) hits.push(`${relative(ui, file)}: ${word}`);
    }
    expect(hits).toEqual([]);
  });

  const dist = join(ui, "dist");
  it.skipIf(!existsSync(dist))("the built bundle holds no markup sink beyond the renderer's own", () => {
    // The component library's renderer carries the markup property itself; the
    // page's code adds none, so the bundle holds each word exactly as often.
    const renderer = readFileSync(join(ui, "node_modules/preact/dist/preact.mjs"), "utf8");
    const bundle = filesUnder(dist, (p) => /\.(js|html)$/.test(p))
      .map((f) => readFileSync(f, "utf8"))
      .join("\n");
    const extra = MARKUP_SINKS.filter((w) => count(bundle, w) > count(renderer, w));
    expect(extra).toEqual([]);
  });
});
