// @vitest-environment happy-dom
import { fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import type { ExploreResult, SubItem } from "../../model/types";
import { FIXTURE_HOME } from "../../test/fixtures";
import { pageTests, QUIET_LOCAL, renderPage, settle } from "../../test/page";

const t = pageTests();
const H = FIXTURE_HOME;
const GB = 1_000_000_000;

const q = (sel: string) => document.querySelector(sel);
const text = (sel: string) => q(sel)?.textContent ?? null;
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((e) => e.textContent);

const dir = (name: string, size: number, base = H): SubItem => ({ name, path: `${base}/${name}`, size, type: "directory" });
const file = (name: string, size: number, base = H): SubItem => ({ name, path: `${base}/${name}`, size, type: "file" });
const listing = (path: string, entries: SubItem[], more: Partial<ExploreResult> = {}): ExploreResult => ({
  path,
  entries,
  isRoot: false,
  fromCache: false,
  ...more,
});

const HOME = listing(H, [dir("Movies", 10 * GB), dir("Projects", GB), file("notes.txt", 1_000_000)], { isRoot: true });

async function openExplorer(local: Record<string, unknown> = QUIET_LOCAL) {
  const page = renderPage({ local });
  await settle();
  fireEvent.click(screen.getByText("Explore Disk"));
  await settle();
  return page;
}

describe("Explore Disk", () => {
  it("lists the home folder on first open, largest first with bars, Up disabled at the top", async () => {
    t.fake.answer("explore_path", (a) => (a.path === "" ? HOME : listing(String(a.path), [])));
    await openExplorer();
    expect(t.fake.argsOf("explore_path")).toEqual([{ path: "" }]);
    expect(texts(".explorer-label")).toEqual(["Movies", "Projects", "notes.txt"]);
    expect([...document.querySelectorAll<HTMLElement>(".explorer-bar-fill")].map((e) => e.style.width)).toEqual(["100%", "10%", "2%"]);
    const up = q(".explorer-up") as HTMLButtonElement;
    expect(up.disabled).toBe(true);
    expect(up.title).toBe("Already at the top level Tolva can manage");
    expect(texts(".explorer-crumb")).toEqual(["Users", "test"]);
    // One root only: no root buttons.
    expect(q(".explorer-roots")).toBeNull();
    // A file cannot be opened; a folder can.
    const names = document.querySelectorAll<HTMLButtonElement>(".explorer-name");
    expect([names[0].disabled, names[0].title]).toEqual([false, "Open Movies"]);
    expect([names[2].disabled, names[2].title]).toEqual([true, "notes.txt"]);
  });

  it("returning to the screen shows the same listing without reading again", async () => {
    t.fake.answer("explore_path", HOME);
    await openExplorer();
    fireEvent.click(screen.getByText("Settings"));
    fireEvent.click(screen.getByText("Explore Disk"));
    await settle();
    expect(t.fake.argsOf("explore_path")).toHaveLength(1);
    expect(t.fake.commands().filter((c) => c === "explorer_roots")).toHaveLength(1);
  });

  it("shows one root button per root when a volume is attached", async () => {
    t.fake.answer("explorer_roots", [H, "/Volumes/Data"]);
    t.fake.answer("explore_path", (a) => (a.path === "" ? HOME : listing("/Volumes/Data", [], { isRoot: true })));
    await openExplorer();
    expect(texts(".explorer-root-btn")).toEqual([H, "/Volumes/Data"]);
    fireEvent.click(screen.getByText("/Volumes/Data"));
    await settle();
    expect(t.fake.argsOf("explore_path").at(-1)).toEqual({ path: "/Volumes/Data" });
    expect(text(".explorer-empty")).toBe("This folder is empty.");
  });

  it("opens a folder, goes Up, and a refused crumb keeps the crumbs with the core's text", async () => {
    const projects = listing(`${H}/Projects`, [dir("app", GB / 2, `${H}/Projects`)]);
    t.fake.answer("explore_path", (a) => {
      if (a.path === "") return HOME;
      if (a.path === `${H}/Projects`) return projects;
      if (a.path === H) return HOME;
      throw "That folder is outside the areas Tolva can manage";
    });
    await openExplorer();
    fireEvent.click(screen.getByText("Projects"));
    await settle();
    expect(texts(".explorer-label")).toEqual(["app"]);
    const up = q(".explorer-up") as HTMLButtonElement;
    expect([up.disabled, up.title]).toEqual([false, "Go up one folder"]);
    fireEvent.click(up);
    await settle();
    expect(t.fake.argsOf("explore_path").at(-1)).toEqual({ path: H });

    fireEvent.click(screen.getByText("Users"));
    await settle();
    expect(t.fake.argsOf("explore_path").at(-1)).toEqual({ path: "/Users" });
    expect(text(".explorer-error")).toBe("That folder is outside the areas Tolva can manage");
    expect(q(".explorer-row")).toBeNull();
    expect(q(".explorer-empty")).toBeNull();
    expect(texts(".explorer-crumb")).toEqual(["Users", "test"]);
    expect((q(".explorer-up") as HTMLButtonElement).disabled).toBe(true);
    // With Up disabled and no rows, the crumb of the folder shown is the way back.
    const last = [...document.querySelectorAll<HTMLButtonElement>(".explorer-crumb")].at(-1)!;
    expect(last.disabled).toBe(false);
    fireEvent.click(last);
    await settle();
    expect(t.fake.argsOf("explore_path").at(-1)).toEqual({ path: H });
    expect(texts(".explorer-label")).toEqual(["Movies", "Projects", "notes.txt"]);
    expect(q(".explorer-error")).toBeNull();
    expect((document.querySelectorAll<HTMLButtonElement>(".explorer-crumb")[1]).disabled).toBe(true);
  });

  it("a failure that is not a text reads as a plain sentence", async () => {
    t.fake.answer("explore_path", (a) => (a.path === "" ? HOME : Promise.reject({ code: 5 })));
    await openExplorer();
    fireEvent.click(screen.getByText("Movies"));
    await settle();
    expect(text(".explorer-error")).toBe("Could not read that folder.");
  });

  it("the measuring panel: the clock in whole seconds, the path and bytes, the 20 s note", async () => {
    const held = t.fake.hold("explore_path");
    await openExplorer();
    expect(text(".explorer-working-title")).toBe("Measuring folder sizes…");
    expect(text(".explorer-working-detail")).toBe("Opening folder…");
    expect(text(".explorer-working-elapsed")).toBe("0s");
    await settle(1750);
    expect(text(".explorer-working-elapsed")).toBe("1s");
    t.fake.emit("explore-progress", { path: `${H}/Movies/a.mkv`, bytesScanned: 2 * GB });
    await settle();
    expect(text(".explorer-working-detail")).toBe(`${H}/Movies/a.mkv`);
    expect(text(".explorer-working-count")).toBe("2 GB measured so far");
    // An empty path and a 0 keep what was shown.
    t.fake.emit("explore-progress", { path: "", bytesScanned: 0 });
    await settle();
    expect(text(".explorer-working-detail")).toBe(`${H}/Movies/a.mkv`);
    expect(text(".explorer-working-count")).toBe("2 GB measured so far");
    expect(q(".explorer-working-note")).toBeNull();
    await settle(18_250);
    expect(text(".explorer-working-elapsed")).toBe("20s");
    expect(q(".explorer-working-note")).toBeNull();
    await settle(250);
    expect(text(".explorer-working-note")).toContain("Large folders can take up to a minute the first time.");
    held.resolve(HOME);
    await settle();
    expect(q(".explorer-working")).toBeNull();
    expect(t.fake.subscriptions.filter((e) => e === "explore-progress")).toHaveLength(1);
    // The listener ended with the listing: a late event changes nothing.
    t.fake.emit("explore-progress", { path: "/late", bytesScanned: 1 });
    await settle();
    expect(q(".explorer-working")).toBeNull();
  });

  it("notes a listing from the index, and a live one does not", async () => {
    t.fake.answer("explore_path", (a) =>
      a.path === "" ? { ...HOME, fromCache: true } : listing(`${H}/Movies`, [file("a.mkv", GB, `${H}/Movies`)]),
    );
    await openExplorer();
    expect(text(".explorer-cached")).toBe("⚡ Shown from Tolva’s background index — no waiting.");
    expect((q(".explorer-cached") as HTMLElement).title).toBe("Measured earlier by background indexing");
    fireEvent.click(screen.getByText("Movies"));
    await settle();
    expect(q(".explorer-cached")).toBeNull();
  });

  it("overlapping listings: only the latest request's answer shows, and the loading state is its own", async () => {
    const home = t.fake.hold("explore_path");
    await openExplorer();
    home.resolve(HOME);
    await settle();
    const slow = t.fake.hold("explore_path");
    fireEvent.click(screen.getByText("Movies"));
    await settle();
    const fast = t.fake.hold("explore_path");
    fireEvent.click(screen.getByText("Users"));
    await settle();
    expect(q(".explorer-working")).not.toBeNull();
    fast.resolve(listing("/Users", [dir("test", 12 * GB, "/Users")]));
    await settle();
    expect(q(".explorer-working")).toBeNull();
    expect(texts(".explorer-label")).toEqual(["test"]);
    // The earlier request answers last: it is dropped.
    slow.resolve(listing(`${H}/Movies`, [file("a.mkv", GB, `${H}/Movies`)]));
    await settle();
    expect(texts(".explorer-label")).toEqual(["test"]);
    expect(texts(".explorer-crumb")).toEqual(["Users"]);
    expect(q(".explorer-working")).toBeNull();
  });

  it("an earlier listing that fails after a later one started shows no error", async () => {
    t.fake.answer("explore_path", HOME);
    await openExplorer();
    const slow = t.fake.hold("explore_path");
    fireEvent.click(screen.getByText("Movies"));
    await settle();
    const fast = t.fake.hold("explore_path");
    fireEvent.click(screen.getByText("Users"));
    await settle();
    slow.reject("This folder is taking too long to read — it may be on a network drive or synced by cloud storage.");
    await settle();
    expect(q(".explorer-error")).toBeNull();
    expect(q(".explorer-working")).not.toBeNull();
    fast.resolve(listing("/Users", []));
    await settle();
    expect(text(".explorer-empty")).toBe("This folder is empty.");
  });

  it("picks, the footer, Clear, and Keep that unticks and marks the row and what lies inside", async () => {
    const movies = listing(`${H}/Movies`, [file("a.mkv", GB, `${H}/Movies`)]);
    t.fake.answer("explore_path", (a) => (a.path === `${H}/Movies` ? movies : HOME));
    const page = await openExplorer();
    const box = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
    fireEvent.click(box("Movies"));
    fireEvent.click(box("notes.txt"));
    await settle();
    expect(text(".explorer-footer span")).toBe("2 selected · 10 GB");
    fireEvent.click(screen.getByText("Clear"));
    await settle();
    expect(q(".explorer-footer")).toBeNull();

    fireEvent.click(box("Movies"));
    fireEvent.click(box("Projects"));
    await settle();
    const moviesRow = () => box("Movies").closest(".explorer-row")!;
    fireEvent.click(moviesRow().querySelector(".keep-path-btn")!);
    await settle();
    expect(page.app().settings.keepPaths).toEqual([`${H}/Movies`]);
    expect(moviesRow().classList.contains("kept")).toBe(true);
    expect(moviesRow().querySelector(".explorer-kept-tag")!.textContent).toBe("Kept");
    expect(box("Movies").disabled).toBe(true);
    expect([...page.app().explorerPicks]).toEqual([`${H}/Projects`]);
    expect(JSON.parse(page.local.getItem("tolvaSettings")!).keepPaths).toEqual([`${H}/Movies`]);

    fireEvent.click(screen.getByText("Movies"));
    await settle();
    expect(box("a.mkv").disabled).toBe(true);
    expect(text(".explorer-kept-tag")).toBe("Kept");
    // Off the keep list (as Settings' Remove does), the row is pickable again.
    page.app().unkeep_path(`${H}/Movies`);
    await settle();
    expect(box("a.mkv").disabled).toBe(false);
    expect(q(".explorer-kept-tag")).toBeNull();
  });

  it("Clean Selected opens the review of the picked rows, and the clean sends them to the Trash in listing order", async () => {
    t.fake.answer("explore_path", HOME);
    await openExplorer();
    fireEvent.click(screen.getByLabelText("notes.txt"));
    fireEvent.click(screen.getByLabelText("Movies"));
    await settle();
    fireEvent.click(screen.getByText("Clean Selected"));
    await settle();
    expect(texts(".clean-confirm-modal .explorer-confirm-path")).toEqual([`${H}/Movies`, `${H}/notes.txt`]);
    fireEvent.click(q(".clean-confirm-modal .btn-clean")!);
    await settle(1000);
    const [args] = t.fake.argsOf("clean_files");
    expect(args.paths).toEqual([`${H}/Movies`, `${H}/notes.txt`]);
    expect(args.trashPaths).toEqual([`${H}/Movies`, `${H}/notes.txt`]);
    expect(t.fake.commands()).not.toContain("check_running_apps");
  });

  it("opening another folder drops the picks; listing the same folder again keeps them", async () => {
    t.fake.answer("explore_path", (a) => (a.path === `${H}/Movies` ? listing(`${H}/Movies`, []) : HOME));
    const page = await openExplorer();
    fireEvent.click(screen.getByLabelText("notes.txt"));
    await settle();
    await page.app().explore_folder(H);
    await settle();
    expect([...page.app().explorerPicks]).toEqual([`${H}/notes.txt`]);
    fireEvent.click(screen.getByText("Movies"));
    await settle();
    expect(page.app().explorerPicks.size).toBe(0);
    expect(q(".explorer-footer")).toBeNull();
  });

  it("draws a bounded number of rows of a folder of 20,000 entries as the page scrolls, and reaches the last", async () => {
    const many = Array.from({ length: 20_000 }, (_, i) => file(`f${i}`, 20_000 - i));
    t.fake.answer("explore_path", listing(H, many, { isRoot: true }));
    await openExplorer();
    const panel = q(".panel-content") as HTMLElement;
    const rows = q(".windowed-rows") as HTMLElement;
    // The document has no layout: the list lies 100 px below the page's top and moves up as it scrolls.
    rows.getBoundingClientRect = () => ({ top: 100 - panel.scrollTop }) as DOMRect;
    const at = (top: number) => {
      panel.scrollTop = top;
      fireEvent.scroll(panel);
      const names = texts(".explorer-label");
      expect(names.length, `at ${top}`).toBeGreaterThan(0);
      expect(names.length, `at ${top}`).toBeLessThanOrEqual(80);
      return names;
    };
    expect(at(0)[0]).toBe("f0");
    const full = parseFloat(rows.style.height);
    expect(at(100 + full / 2)).toContain("f10000");
    expect(at(100 + full)).toContain("f19999");
    // A pick off the view stays picked when its row is drawn again.
    at(0);
    fireEvent.click(screen.getByLabelText("f3"));
    at(100 + full / 2);
    expect(screen.queryByLabelText("f3")).toBeNull();
    at(0);
    expect((screen.getByLabelText("f3") as HTMLInputElement).checked).toBe(true);
    expect(text(".explorer-footer span")).toBe("1 selected · 20 KB");
  });
});
