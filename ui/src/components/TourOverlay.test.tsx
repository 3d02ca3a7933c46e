// @vitest-environment happy-dom
import { fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { fullScanResults } from "../test/fixtures";
import { pageTests, renderPage, settle, type Page } from "../test/page";

const t = pageTests();

const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;
const primary = () => document.querySelector<HTMLButtonElement>("[data-primary]")!;
const key = (k: string, shift = false) => fireEvent.keyDown(document.activeElement ?? document.querySelector(".tour-root")!, { key: k, shiftKey: shift });

/** A first start: empty storage. */
async function firstStart(session?: Record<string, unknown>): Promise<Page> {
  const page = renderPage({ local: null, session });
  await settle();
  return page;
}

async function toStep(n: number) {
  for (let i = 1; i < n; i++) {
    key("ArrowRight");
    await settle();
  }
}

describe("tour", () => {
  it("opens on a first start at step 1 of 9, centred over a dimmed window, its primary button focused", async () => {
    await firstStart();
    expect(text(".tour-progress")).toBe("1 of 9");
    expect(text(".tour-title")).toBe("Welcome to Tolva");
    expect(document.querySelector(".tour-backdrop")!.classList.contains("tour-backdrop-dim")).toBe(true);
    expect(document.querySelector(".tour-spotlight")).toBeNull();
    const card = document.querySelector(".tour-card")!;
    expect(card.getAttribute("role")).toBe("dialog");
    expect(card.getAttribute("aria-labelledby")).toBe("tour-title");
    expect(primary().textContent).toBe("Show me around");
    expect(document.activeElement).toBe(primary());
    expect(text(".tour-skip")).toBe("Skip tour");
    expect(screen.queryByText("Back")).toBeNull();
  });

  it("does not open once the settings record exists", async () => {
    renderPage({ local: { tolvaSettings: "{}" } });
    await settle();
    expect(document.querySelector(".tour-root")).toBeNull();
  });

  it("arrow keys move through the steps; Left on the first step stays", async () => {
    await firstStart();
    key("ArrowLeft");
    await settle();
    expect(text(".tour-progress")).toBe("1 of 9");
    key("ArrowRight");
    await settle();
    expect(text(".tour-progress")).toBe("2 of 9");
    expect(primary().textContent).toBe("Next");
    expect(document.activeElement).toBe(primary());
    fireEvent.click(screen.getByText("Back"));
    await settle();
    expect(text(".tour-progress")).toBe("1 of 9");
  });

  it("Tab and Shift+Tab keep the focus inside the card", async () => {
    await firstStart();
    await toStep(2);
    const skip = document.querySelector<HTMLButtonElement>(".tour-skip")!;
    const back = screen.getByText("Back");
    expect(document.activeElement).toBe(primary());
    key("Tab");
    expect(document.activeElement).toBe(skip);
    key("Tab", true);
    expect(document.activeElement).toBe(primary());
    key("Tab", true);
    expect(document.activeElement).toBe(back);
    // A click on the backdrop takes the focus off the card: Tab brings it back.
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: "Tab" });
    expect(document.activeElement).toBe(skip);
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(primary());
  });

  it("points at its anchor with a spotlight 6 px larger, and measures again on resize", async () => {
    await firstStart();
    const anchor = document.querySelector('[data-tour="scan"]')!;
    let rect = { top: 100, left: 300, width: 120, height: 40 };
    vi.spyOn(anchor, "getBoundingClientRect").mockImplementation(() => ({ ...rect, right: 0, bottom: 0, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect);
    await toStep(2);
    const spot = document.querySelector<HTMLElement>(".tour-spotlight")!;
    expect([spot.style.top, spot.style.left, spot.style.width, spot.style.height]).toEqual(["94px", "294px", "132px", "52px"]);
    expect(document.querySelector(".tour-backdrop")!.classList.contains("tour-backdrop-dim")).toBe(false);
    rect = { top: 200, left: 310, width: 120, height: 40 };
    window.dispatchEvent(new Event("resize"));
    await settle();
    expect(spot.style.top).toBe("194px");
  });

  it("a step whose anchor is not on the screen shows its card centred over a dimmed window", async () => {
    const page = await firstStart();
    page.app().showScreen("settings");
    await settle();
    await toStep(2);
    expect(text(".tour-title")).toBe("Start with a scan");
    expect(document.querySelector(".tour-spotlight")).toBeNull();
    expect(document.querySelector(".tour-backdrop")!.classList.contains("tour-backdrop-dim")).toBe(true);
  });

  it("Escape closes it and remembers it", async () => {
    const page = await firstStart();
    key("Escape");
    await settle();
    expect(document.querySelector(".tour-root")).toBeNull();
    expect(page.local.getItem("tolvaTourSeen")).toBe("1");
    expect(t.fake.commands()).not.toContain("start_scan");
  });

  it("without results the last step reads Start my first scan and starts a scan", async () => {
    const page = await firstStart();
    t.fake.hold("start_scan");
    await toStep(9);
    expect(text(".tour-progress")).toBe("9 of 9");
    expect(text(".tour-skip")).toBe("Close");
    expect(primary().textContent).toBe("Start my first scan");
    key("ArrowRight");
    await settle();
    expect(document.querySelector(".tour-root")).toBeNull();
    expect(page.local.getItem("tolvaTourSeen")).toBe("1");
    expect(t.fake.commands()).toContain("start_scan");
    expect(page.app().activeTab).toBe("scanning");
  });

  it("with results the last step reads Done and only closes", async () => {
    const page = await firstStart({ scanResults: fullScanResults() });
    await toStep(9);
    fireEvent.click(screen.getByText("Done"));
    await settle();
    expect(document.querySelector(".tour-root")).toBeNull();
    expect(t.fake.commands()).not.toContain("start_scan");
    expect(page.app().scanResults).not.toBeNull();
  });

  it("opening it again starts at the first step", async () => {
    const page = await firstStart();
    await toStep(4);
    key("Escape");
    await settle();
    page.app().open_tour();
    await settle();
    expect(text(".tour-progress")).toBe("1 of 9");
  });
});
