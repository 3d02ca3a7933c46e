// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { build_result_rows, items_text } from "../../model/results";
import { set_paths_selected, toggle_path, apply_keep } from "../../model/selection";
import type { ScanResults } from "../../model/types";
import { FIXTURE_HOME as H, emptyScanResults, fullScanResults } from "../../test/fixtures";
import { estimated_height } from "./ResultsList";
import { ResultsView } from "./ResultsView";


interface Seen {
  selection: Set<string>;
  keepPaths: string[];
  review: number;
}

/** The screen over a state of its own, with the page's selection operations. */
function mount(opts: { goal?: string; selected?: string[]; keepPaths?: string[]; results?: ScanResults | null } = {}) {
  const seen: Seen = { selection: new Set(opts.selected), keepPaths: opts.keepPaths ?? [], review: 0 };
  const scan = vi.fn();
  const explore = vi.fn();
  function Harness() {
    const [selection, setSelection] = useState(seen.selection);
    const [keepPaths, setKeepPaths] = useState(seen.keepPaths);
    const [filters, setFilters] = useState<Set<string>>(new Set());
    const [query, setQuery] = useState("");
    seen.selection = selection;
    seen.keepPaths = keepPaths;
    return (
      <ResultsView
        scanResults={opts.results === undefined ? fullScanResults() : opts.results}
        selectedPaths={selection}
        keepPaths={keepPaths}
        activeGoal={opts.goal ?? "clutter"}
        activeFilters={filters}
        query={query}
        setQuery={setQuery}
        toggleFilter={(k) => setFilters((f) => toggle_path(f, k))}
        togglePath={(p) => setSelection((s) => toggle_path(s, p))}
        setPathsSelected={(paths, on) => setSelection((s) => set_paths_selected(s, paths, on))}
        keep={(paths) => {
          const next = apply_keep(keepPaths, selection, paths);
          setKeepPaths(next.keepPaths);
          setSelection(next.selection);
        }}
        openReview={() => seen.review++}
        showDashboard={() => {}}
        openExplorer={explore}
        scanForGoal={scan}
      />
    );
  }
  render(<Harness />);
  return { seen, scan, explore };
}

const card = (name: string) => screen.getByText(name, { selector: ".list-item-title" }).closest(".list-item-card") as HTMLElement;
const box = (label: string) => screen.getByRole("checkbox", { name: label }) as HTMLInputElement;

afterEach(cleanup);
// The document has no layout, so the list draws the rows a view of the window's
// height would show: a tall window, so these tests see every row of the fixture.
const windowHeight = (height: number) =>
  (window as unknown as { happyDOM: { setViewport(v: { height: number }): void } }).happyDOM.setViewport({ height });
beforeEach(() => windowHeight(4_000));

describe("tick boxes", () => {
  it("shows a row's box unticked, partly and fully ticked as its copies are", () => {
    mount();
    const set = box("report.pdf — 3 copies");
    const drawn = () => set.nextElementSibling as HTMLElement;
    expect([set.checked, set.indeterminate]).toEqual([false, false]);
    const copies = within(card("report.pdf — 3 copies")).getAllByRole("checkbox");
    fireEvent.click(copies[2]); // the second copy (the first box is the row's)
    expect([set.checked, set.indeterminate]).toEqual([false, true]);
    expect(drawn().style.borderColor).toBe("var(--accent)");
    fireEvent.click(copies[3]);
    expect([set.checked, set.indeterminate]).toEqual([true, false]);
    expect(drawn().classList.contains("checked")).toBe(true);
    // The first copy, ticked by hand, counts in the footer but not in the row's box.
    fireEvent.click(copies[1]);
    expect(set.checked).toBe(true);
    expect(screen.getByText("6 MB", { selector: ".selected-size-value" })).toBeTruthy();
    fireEvent.click(set);
    expect([set.checked, set.indeterminate]).toEqual([false, false]);
  });

  it("ticks every dead ref of a repository with one box, and Clean takes a 0-byte selection", () => {
    const { seen } = mount();
    fireEvent.click(box("refs/original/refs/heads/main"));
    expect(box("refs/original/refs/heads/dev").checked).toBe(true);
    expect(box("tolva — 2 dead refs").checked).toBe(true);
    const clean = screen.getByRole("button", { name: "Clean Selected" }) as HTMLButtonElement;
    expect(clean.disabled).toBe(false);
    fireEvent.click(clean);
    expect(seen.review).toBe(1);
  });

  it("shows a row with nothing left to tick unticked and disabled", () => {
    const r = fullScanResults();
    r.gitRefs.items[0].subItems = [];
    mount({ results: r, selected: [`gitrefs://${H}/code/tolva`] });
    const refs = box("tolva — 2 dead refs");
    expect([refs.checked, refs.disabled]).toEqual([false, true]);
  });
});

describe("bulk selection", () => {
  it("Select All ticks the shown rows other than files, and Deselect All clears them", () => {
    const { seen } = mount();
    fireEvent.input(screen.getByRole("searchbox", { name: "Filter by name or path" }), { target: { value: " docker" } });
    expect(screen.getByText("3 items")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Select All" }));
    expect([...seen.selection].sort()).toEqual([
      `${H}/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw`,
      "docker://builder",
      "docker://dangling-images",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Deselect All" }));
    expect(seen.selection.size).toBe(0);

    fireEvent.input(screen.getByRole("searchbox"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Select All" }));
    expect(seen.selection.has(`${H}/Movies/holiday.mov`)).toBe(false);
    expect(seen.selection.has(`${H}/Documents/archive-2019.zip`)).toBe(false);
    expect(seen.selection.has("snapshot://2026-11-30-101500")).toBe(true);
  });

  it("has no Select All over file rows alone, and the chips select their category", () => {
    const { seen } = mount();
    fireEvent.click(screen.getByRole("button", { name: /^Large & Old Files · / }));
    expect(screen.getByRole("button", { name: /^Large & Old Files · / }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.queryByRole("button", { name: "Select All" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Select all Large & Old Files" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Select all Local Snapshots" }));
    expect(seen.selection.size).toBe(2);
    expect(screen.getByText("0 B + 2 snapshots")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Clean 2 Snapshots" })).toBeTruthy();
    fireEvent.contextMenu(screen.getByRole("button", { name: "Deselect all Local Snapshots" }).closest(".results-chip")!);
    expect(seen.selection.size).toBe(0);
    expect((screen.getByRole("button", { name: "Clean Selected" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("rows", () => {
  it("draws a report-only finding with its badge, path, explanation and Check, without tick box or Keep", () => {
    mount();
    const orb = card("OrbStack");
    expect(within(orb).queryByRole("checkbox")).toBeNull();
    expect(within(orb).queryByRole("button", { name: "Always keep OrbStack" })).toBeNull();
    expect(within(orb).getByRole("button", { name: "Copy command to check the size of OrbStack" })).toBeTruthy();
    expect(within(orb).getByText("Info only").getAttribute("title")).toBe("Tolva will not delete this. The explanation says how to shrink it.");
    expect(within(orb).getByText(`${H}/.orbstack/data`)).toBeTruthy();
    expect(within(orb).getByText(/Remove unused machines in OrbStack/)).toBeTruthy();
  });

  it("offers no Check for paths that are not files", () => {
    mount();
    for (const name of ["Docker Build Cache", "tolva — 2 dead refs"]) {
      expect(within(card(name)).queryByRole("button", { name: /^Copy command/ })).toBeNull();
    }
    mount({ goal: "cleanup" });
    expect(within(card("Unavailable Simulators")).queryByRole("button", { name: /^Copy command/ })).toBeNull();
    expect(within(card("Simulator Runtimes")).queryByRole("button", { name: /^Copy command/ })).toBeNull();
  });

  it("shows a file's age, and a snapshot with no size", () => {
    vi.useFakeTimers({ now: 1_796_083_200_000, toFake: ["Date"] });
    try {
      mount();
      expect(within(card("archive-2019.zip")).getByText("1 year old")).toBeTruthy();
      expect(within(card("holiday.mov")).getByText("20 days old")).toBeTruthy();
      expect(within(card("Local Snapshot — 2026-11-30 10:15:00")).getByText("size unknown")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps a whole group and marks what is kept", () => {
    const r = fullScanResults();
    const group = r.agentSessions.items[0];
    // As the core writes a group: its own path is its largest member's.
    group.path = group.subItems[0].path;
    group.subItems.push({ name: "webshop, older", path: `${H}/.claude/projects/-Users-test-code-shop/9a.jsonl`, size: 1000, type: "file" });
    const { seen } = mount({ results: r, selected: group.subItems.map((s) => s.path).concat(`${H}/Movies/holiday.mov`) });
    fireEvent.click(within(card(group.categoryName)).getByRole("button", { name: `Always keep ${group.categoryName}` }));
    expect(seen.keepPaths).toEqual(group.subItems.map((s) => s.path));
    expect([...seen.selection]).toEqual([`${H}/Movies/holiday.mov`]);
    const row = card(group.categoryName);
    expect(box(group.categoryName)).toMatchObject({ checked: false, disabled: true });
    expect(within(row).getAllByText("Kept")).toHaveLength(3);
  });

  it("does not tick a path that holds a kept one, and says why", () => {
    mount({ goal: "cleanup", keepPaths: [`${H}/Library/Caches/com.apple.Safari/Cache.db`], selected: [`${H}/Library/Caches/com.apple.Safari`] });
    const safari = box("com.apple.Safari");
    expect([safari.checked, safari.disabled]).toEqual([false, true]);
    expect(within(card("User Caches")).getByText("Kept").getAttribute("title")).toBe("Holds something on your Keep List: Tolva leaves it alone");
    expect(box("User Caches")).toMatchObject({ checked: false, indeterminate: false, disabled: false });
    expect(screen.getByText("0 B", { selector: ".selected-size-value" })).toBeTruthy();
  });
});

describe("outside text", () => {
  it("shows hostile names and paths literally, as text", () => {
    const r = fullScanResults();
    const hostile = `<img src=x onerror="window.__pwned=1"> it's "$(touch x)"\nline`;
    r.systemJunk.items[0].categoryName = hostile;
    r.systemJunk.items[0].subItems[0].name = hostile;
    r.largeFiles.items[0].path = `${H}/${hostile}\uFFFD.mov`;
    mount({ results: r, goal: "cleanup" });
    expect(document.querySelector(".list-item-card img")).toBeNull();
    // Its line break is drawn as a mark; the rest as it is stored.
    const drawn = hostile.replace("\n", "U+000A");
    expect(screen.getAllByText((_, el) => el?.textContent === drawn && el.classList.contains("list-item-title"))).toHaveLength(1);
    expect(screen.getAllByRole("checkbox", { name: hostile })).toHaveLength(2);
    cleanup();
    mount({ results: r });
    expect(within(card("holiday.mov")).getByRole("button", { name: /^Copy command/ }).getAttribute("title")).toBe(
      `du -sh '${H}/<img src=x onerror="window.__pwned=1"> it'\\''s "$(touch x)"\nline\uFFFD.mov'`,
    );
  });
});

describe("names with hidden characters", () => {
  it("are drawn isolated, left to right, with each direction control shown as a mark and the stored value untouched", () => {
    const r = fullScanResults();
    const name = "\u200Fevil\u202Egpj.exe";
    r.largeFiles.items[0].name = name;
    r.largeFiles.items[0].path = `${H}/Movies/${name}`;
    r.systemJunk.items[0].subItems[0].name = name;
    mount({ results: r });
    const drawn = "U+200FevilU+202Egpj.exe";
    const title = [...document.querySelectorAll(".list-item-title")].find((t) => t.textContent === drawn)!;
    expect(title.tagName).toBe("BDI");
    expect(title.getAttribute("dir")).toBe("ltr");
    expect([...title.querySelectorAll(".format-mark")].map((m) => m.textContent)).toEqual(["U+200F", "U+202E"]);
    const path = title.closest(".list-item-card")!.querySelector(".list-item-path")!;
    expect(path.textContent).toBe(`${H}/Movies/U+200FevilU+202Egpj.exe`);
    // Nothing drawn still holds a control that could turn the text around.
    expect(document.body.textContent).not.toMatch(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/);
    // The box still names, and ticks, the stored path.
    expect(r.largeFiles.items[0].path).toBe(`${H}/Movies/${name}`);
    cleanup();
    mount({ results: r, goal: "cleanup" });
    const sub = [...document.querySelectorAll(".sub-item-name")].find((t) => t.textContent === drawn)!;
    // Its path does not end in it: the tooltip gives the whole name, then the path.
    expect([sub.textContent, sub.getAttribute("title")]).toEqual([
      "U+200FevilU+202Egpj.exe",
      `<U+200F>evil<U+202E>gpj.exe\n${H}/Library/Caches/com.apple.Safari`,
    ]);
  });
});

describe("Check", () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  });
  afterEach(() => vi.useRealTimers());

  const check = () => within(card("holiday.mov")).getByRole("button", { name: "Copy command to check the size of holiday.mov" });

  it("copies the command at once in the click and reads Copied for 2 s", async () => {
    mount();
    expect(check().getAttribute("title")).toBe(`du -sh '${H}/Movies/holiday.mov'`);
    fireEvent.click(check());
    expect(writeText).toHaveBeenCalledWith(`du -sh '${H}/Movies/holiday.mov'`);
    await act(async () => {});
    expect(check().textContent).toBe("Copied");
    act(() => {
      vi.advanceTimersByTime(1_999);
    });
    expect(check().textContent).toBe("Copied");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(check().textContent).toBe("Check");
  });

  it("reads the failure text for 2 s when the clipboard refuses, the command in its tooltip", async () => {
    writeText.mockImplementation(() => Promise.reject(new DOMException("denied", "NotAllowedError")));
    mount();
    fireEvent.click(check());
    await act(async () => {});
    expect(check().textContent).toBe("Copy failed, see tooltip");
    expect(check().getAttribute("title")).toBe(`du -sh '${H}/Movies/holiday.mov'`);
    act(() => {
      vi.advanceTimersByTime(2_000);
    });
    expect(check().textContent).toBe("Check");
  });

  it("reads the failure text when the page has no clipboard at all", async () => {
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    mount();
    fireEvent.click(check());
    await act(async () => {});
    expect(check().textContent).toBe("Copy failed, see tooltip");
  });
});

describe("a long list", () => {
  beforeEach(() => windowHeight(768));
  /** A cleanup goal of `n` one-folder findings, the largest first: "Cache 0" to "Cache {n-1}". */
  function long(n: number, explanation?: string): ScanResults {
    const r = fullScanResults();
    const base = r.systemJunk.items[0];
    r.systemJunk.items = Array.from({ length: n }, (_, i) => ({
      ...base,
      categoryName: `Cache ${i}`,
      explanation,
      size: 100_000_000 - i,
      subItems: [{ ...base.subItems[0], name: `c${i}`, path: `${H}/Library/Caches/c${i}` }],
    }));
    return r;
  }
  const list = () => document.querySelector<HTMLElement>(".item-list-container")!;
  const drawn = () => [...document.querySelectorAll(".list-item-card .list-item-title")].map((t) => t.textContent);
  const fullHeight = () => parseFloat(document.querySelector<HTMLElement>(".windowed-rows")!.style.height);
  function scrollTo(top: number) {
    list().scrollTop = top;
    fireEvent.scroll(list());
  }

  it("draws a bounded number of rows at the top, the middle and the end, and reaches the last by scrolling", () => {
    const results = long(20_000);
    const all = build_result_rows(results, "cleanup");
    const { seen } = mount({ goal: "cleanup", results });
    // Every shown row counts, drawn or not; Select All takes every one.
    expect(screen.getByText(items_text(all.length))).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Select All" }));
    expect(seen.selection.has(`${H}/Library/Caches/c19999`)).toBe(true);
    const at = (top: number) => {
      scrollTo(top);
      const names = drawn();
      expect(names.length, `at ${top}`).toBeGreaterThan(0);
      expect(names.length, `at ${top}`).toBeLessThanOrEqual(40);
      return names;
    };
    expect(at(0)[0]).toBe(all[0].name);
    expect(at(fullHeight() / 2)).toContain(all[Math.floor(all.length / 2)].name);
    expect(at(fullHeight())).toContain(all[all.length - 1].name);
    expect(screen.getByText("Every size can be checked yourself: Check copies the command.")).toBeTruthy();
  });

  it("keeps the focused row drawn while it is scrolled away, and its ticks, when it returns", () => {
    mount({ goal: "cleanup", results: long(2_000) });
    const first = box("Cache 0");
    fireEvent.click(first);
    first.focus();
    expect(document.activeElement).toBe(first);
    scrollTo(fullHeight() / 2);
    expect(drawn()).toContain("Cache 1000");
    // Still the same element, still focused: a Tab goes on from it.
    expect(document.activeElement).toBe(first);
    expect(drawn().length).toBeLessThanOrEqual(41);
    scrollTo(0);
    expect(box("Cache 0")).toBe(first);
    expect(first.checked).toBe(true);
    // Focus elsewhere: the row leaves with the others, and is drawn afresh, ticked, on return.
    first.blur();
    scrollTo(fullHeight() / 2);
    expect(drawn()).not.toContain("Cache 0");
    scrollTo(0);
    expect(box("Cache 0").checked).toBe(true);
    expect(box("c1").checked).toBe(false);
  });
});

describe("a long list of rows taller than thought", () => {
  // The document has no layout: rows are given their heights here, each one
  // (all of one sub-item) 40 px taller than the list's estimate, the view 600 px high.
  let extra = 40;
  let width = 800;
  const r = emptyScanResults();
  const base = fullScanResults().systemJunk.items[0];
  r.systemJunk.items = Array.from({ length: 5_000 }, (_, i) => ({
    ...base,
    categoryName: `Cache ${i}`,
    explanation: undefined,
    size: 100_000_000 - i,
    subItems: [{ ...base.subItems[0], name: `c${i}`, path: `${H}/Library/Caches/c${i}` }],
  }));
  const estimate = estimated_height(build_result_rows(r, "cleanup")[0]);
  let restore: () => void;
  beforeEach(() => {
    const proto = HTMLElement.prototype;
    const height = Object.getOwnPropertyDescriptor(proto, "offsetHeight")!;
    const client = Object.getOwnPropertyDescriptor(proto, "clientHeight")!;
    Object.defineProperty(proto, "offsetHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("windowed-row") ? estimate + extra : 0;
      },
    });
    Object.defineProperty(proto, "clientHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("item-list-container") ? 600 : 0;
      },
    });
    // The list lies below the page's top, where the nearest positioned element is.
    const offsetTop = Object.getOwnPropertyDescriptor(proto, "offsetTop")!;
    Object.defineProperty(proto, "offsetTop", {
      configurable: true,
      get(this: HTMLElement) {
        return this.closest(".item-list-container") ? 250 : 0;
      },
    });
    const clientWidth = Object.getOwnPropertyDescriptor(proto, "clientWidth")!;
    Object.defineProperty(proto, "clientWidth", {
      configurable: true,
      get(this: HTMLElement) {
        return width;
      },
    });
    extra = 40;
    width = 800;
    restore = () => {
      Object.defineProperty(proto, "offsetHeight", height);
      Object.defineProperty(proto, "clientHeight", client);
      Object.defineProperty(proto, "clientWidth", clientWidth);
      Object.defineProperty(proto, "offsetTop", offsetTop);
    };
  });
  // Each drawn row's top in the list: the rows lie one after another, each below the last by its margin.
  const rows = () => {
    let bottom = 0;
    return [...document.querySelectorAll<HTMLElement>(".windowed-row")].map((e) => {
      const top = bottom + parseFloat(e.style.marginTop);
      bottom = top + e.offsetHeight;
      return { index: Number(e.dataset.index), top, height: e.offsetHeight };
    });
  };
  /** The drawn rows that follow one another lie end to end, 8 px apart. */
  function endToEnd() {
    const drawnRows = rows();
    for (let i = 1; i < drawnRows.length; i++) {
      if (drawnRows[i].index !== drawnRows[i - 1].index + 1) continue;
      expect(drawnRows[i].top).toBe(drawnRows[i - 1].top + drawnRows[i - 1].height + 8);
    }
    return drawnRows;
  }
  afterEach(() => restore());

  it("lays the drawn rows end to end at their measured heights, and keeps the row at the view's top in place", () => {
    mount({ goal: "cleanup", results: r });
    const list = document.querySelector<HTMLElement>(".item-list-container")!;
    // Scrolled part-way, then to where the list puts row 2,000. No row from there on has been drawn, so
    // each counts with its estimate up to the list's end; nor have the rows just above it.
    list.scrollTop = 150_000;
    fireEvent.scroll(list);
    expect(Math.max(...rows().map((x) => x.index))).toBeLessThan(1_990);
    const total = parseFloat(document.querySelector<HTMLElement>(".windowed-rows")!.style.height);
    list.scrollTop = total - (5_000 - 2_000) * (estimate + 8) + 8;
    fireEvent.scroll(list);
    const drawnRows = endToEnd();
    // The rows drawn above row 2,000 grew: the view moved with them, and row 2,000 is still at its top.
    const atTop = drawnRows.find((x) => x.top <= list.scrollTop && list.scrollTop < x.top + x.height + 8);
    expect(atTop?.index).toBe(2_000);
  });

  it("measures its rows again when the list is made narrower and their texts wrap anew", () => {
    const resized: (() => void)[] = [];
    const Observer = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      constructor(callback: () => void) {
        resized.push(callback);
      }
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    try {
      mount({ goal: "cleanup", results: r });
      const list = document.querySelector<HTMLElement>(".item-list-container")!;
      list.scrollTop = 50_000;
      fireEvent.scroll(list);
      endToEnd();
      // Narrower: every row is 60 px taller than before.
      width = 500;
      extra = 100;
      act(() => resized.forEach((f) => f()));
      const after = endToEnd();
      expect(after.length).toBeGreaterThan(1);
    } finally {
      globalThis.ResizeObserver = Observer;
    }
  });
});

describe("empty states", () => {
  it("invites a scan without results", () => {
    const { scan } = mount({ results: null });
    expect(screen.getByRole("heading", { name: "No scan data yet" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start Scan" }));
    expect(scan).toHaveBeenCalledOnce();
  });

  it("shows only the empty panel and the footer for a goal without rows", () => {
    const r = fullScanResults();
    for (const k of ["appLeftovers", "orphanedCaches", "startupItems"] as const) r[k] = { size: 0, items: [] };
    const { explore } = mount({ results: r, goal: "applications" });
    expect(screen.getByText("Nothing to clean here")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Filter by type" })).toBeNull();
    expect(screen.queryByRole("searchbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Explore Disk for other space hogs" }));
    expect(explore).toHaveBeenCalledOnce();
    expect(screen.getByText("Selected for Cleaning:")).toBeTruthy();
  });
});
