// @vitest-environment happy-dom
// The results screen over the real page state: ticks and Keep reach the
// selection and the settings, and through them the page storage.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppRoot } from "../../AppRoot";
import { createPageStore, memoryStore, type KeyValueStore } from "../../state/storage";
import { installFakeCommands, type FakeCommands } from "../../test/fakeCommands";
import { FIXTURE_HOME as H, fullScanResults } from "../../test/fixtures";
import { settle } from "../../test/page";

let fake: FakeCommands;
let session: KeyValueStore;
let local: KeyValueStore;

async function open(resultsTab: string, selected: string[], keepPaths: string[] = []) {
  session.setItem("activeTab", "results");
  session.setItem("resultsTab", resultsTab);
  session.setItem("scanResults", JSON.stringify(fullScanResults()));
  session.setItem("selectedPaths", JSON.stringify(selected));
  local.setItem("tolvaSettings", JSON.stringify({ keepPaths, futureOption: 1 }));
  local.setItem("tolvaTourSeen", "1");
  render(<AppRoot store={createPageStore(session, local)} />);
  await settle();
}

const stored = () => new Set(JSON.parse(session.getItem("selectedPaths")!) as string[]);
const storedKeep = () => (JSON.parse(local.getItem("tolvaSettings")!) as { keepPaths: string[] }).keepPaths;
const card = (name: string) => screen.getByText(name, { selector: ".list-item-title" }).closest(".list-item-card") as HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeCommands();
  session = memoryStore();
  local = memoryStore();
});

afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.useRealTimers();
});

describe("results screen in the page", () => {
  it("follows every tick in the footer and in session storage", async () => {
    await open("largeFiles", []);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Find what is hogging");
    fireEvent.click(screen.getByRole("checkbox", { name: "holiday.mov" }));
    expect(stored()).toEqual(new Set([`${H}/Movies/holiday.mov`]));
    expect(screen.getByText("2.4 GB", { selector: ".selected-size-value" })).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "tolva — target" }));
    expect(screen.getByText("across 2 categories")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Clean 4.5 GB" })).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "holiday.mov" }));
    expect(stored()).toEqual(new Set([`${H}/code/tolva/target`]));
    fireEvent.click(screen.getByRole("button", { name: "Clean 2.1 GB" }));
    expect(screen.getByRole("dialog", { name: "Review what will be removed" })).toBeTruthy();
  });

  it("switches chips on and off, and Back leads to the dashboard", async () => {
    await open("largeFiles", []);
    fireEvent.click(screen.getByRole("button", { name: /^Git Dead Refs · / }));
    expect(screen.getByText("1 item")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Git Dead Refs · / }));
    expect(screen.getByText("17 items")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(session.getItem("activeTab")).toBe("dashboard");
  });

  it("Keep puts the path on the stored keep list once and unticks what it covers in every goal", async () => {
    const downloads = [`${H}/Downloads/setup.dmg`, `${H}/Downloads/invoice-2025.pdf`];
    await open("downloads", [...downloads, `${H}/Downloads/llama3.gguf`, `${H}/.Trash/Screenshots`], ["/kept/before"]);
    const keep = within(card("Older than 6 months")).getByRole("button", { name: "Always keep Older than 6 months" });
    fireEvent.click(keep);
    expect(storedKeep()).toEqual(["/kept/before", `${H}/Downloads`]);
    expect(JSON.parse(local.getItem("tolvaSettings")!).futureOption).toBe(1);
    expect(stored()).toEqual(new Set([`${H}/.Trash/Screenshots`]));
    // The row stays, with nothing left to tick.
    expect(screen.getByRole("checkbox", { name: "Older than 6 months" })).toMatchObject({ checked: false, disabled: true });
    fireEvent.click(keep);
    expect(storedKeep()).toEqual(["/kept/before", `${H}/Downloads`]);
  });
});

describe("results screen without results", () => {
  /** The empty results screen of a category; its Start Scan, answered with the fixture. */
  async function scanFromEmpty(resultsTab: string) {
    session.setItem("activeTab", "results");
    session.setItem("resultsTab", resultsTab);
    local.setItem("tolvaTourSeen", "1");
    fake.answer("start_scan", () => fullScanResults());
    render(<AppRoot store={createPageStore(session, local)} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Start Scan" }));
    await settle();
  }

  it("Start Scan scans and then opens this goal", async () => {
    await scanFromEmpty("leftovers");
    expect(fake.commands()).toContain("start_scan");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Clean up after apps");
    // The confirmed leftover is preselected: the row and its sub-item boxes.
    expect(screen.getAllByRole("checkbox", { name: "OldEditor" }).map((b) => (b as HTMLInputElement).indeterminate)).toEqual([true, false]);
  });

  it("does not preselect a path that holds a kept one after a scan, and says why", async () => {
    local.setItem("tolvaSettings", JSON.stringify({ keepPaths: [`${H}/Library/Caches/com.apple.Safari/Cache.db`] }));
    await scanFromEmpty("system");
    expect(fake.argsOf("start_scan")[0].keepPaths).toEqual([`${H}/Library/Caches/com.apple.Safari/Cache.db`]);
    expect(screen.getByRole("checkbox", { name: "com.apple.Safari" })).toMatchObject({ checked: false, disabled: true });
    expect(screen.getByRole("checkbox", { name: "com.spotify.client" })).toMatchObject({ checked: true });
    expect(within(card("User Caches")).getByText("Kept").title).toBe("Holds something on your Keep List: Tolva leaves it alone");
    expect(stored().has(`${H}/Library/Caches/com.apple.Safari`)).toBe(false);
  });
});
