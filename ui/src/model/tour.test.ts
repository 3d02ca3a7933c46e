import { describe, expect, it } from "vitest";
import { place_tour_card, spotlight_box, tour_buttons, tour_key_action, TourSteps, type Rect } from "./tour";

describe("place_tour_card", () => {
  const W = 1000;
  const H = 700;
  const w = 340;
  const h = 200;
  it.each<[string, Rect | null, number, number, { top: number; left: number }]>([
    ["no anchor: centred", null, W, H, { left: 330, top: 250 }],
    // A sidebar entry: room on its right.
    ["right of the anchor", { left: 16, top: 200, width: 218, height: 40 }, W, H, { left: 248, top: 120 }],
    // The storage meter at the right edge: below it, centred, then clamped to the margin.
    ["below, clamped on the right", { left: 700, top: 20, width: 260, height: 50 }, W, H, { left: 648, top: 84 }],
    ["below, centred", { left: 300, top: 100, width: 400, height: 50 }, 700, H, { left: 330, top: 164 }],
    ["above when nothing fits below", { left: 300, top: 600, width: 400, height: 60 }, 700, H, { left: 330, top: 386 }],
    ["right, clamped at the top", { left: 16, top: 0, width: 100, height: 20 }, W, H, { left: 130, top: 12 }],
    // A narrow window keeps 12 px from the left edge.
    ["narrow window", { left: 0, top: 600, width: 300, height: 60 }, 320, H, { left: 12, top: 386 }],
  ])("%s", (_, anchor, WW, HH, pos) => {
    expect(place_tour_card(anchor, w, h, WW, HH)).toEqual(pos);
  });

  it("exactly fitting on the right still goes right", () => {
    const anchor = { left: 100, top: 300, width: 100, height: 40 };
    // right edge 200 + 14 + 340 = 554 = W - 12
    expect(place_tour_card(anchor, w, h, 566, H).left).toBe(214);
    expect(place_tour_card(anchor, w, h, 565, H).top).toBe(354);
  });
});

describe("tour steps and buttons", () => {
  it("nine steps with their anchors", () => {
    expect(TourSteps.map((s) => s.target ?? null)).toEqual([
      null, "scan", "storage", "goal-cleanup", "goal-applications", "goal-clutter", "explorer", null, "settings",
    ]);
  });

  it("the clutter step no longer promises that nothing is ticked and everything goes to the Trash", () => {
    const text = TourSteps[5].body.join(" ");
    expect(text).not.toContain("nothing here is ticked");
    expect(text).not.toContain("anything you remove goes to the Trash");
    expect(text).toContain("deleted");
  });

  it.each<[number, string, [string, string, boolean, string]]>([
    [0, "Start my first scan", ["1 of 9", "Skip tour", false, "Show me around"]],
    [4, "Done", ["5 of 9", "Skip tour", true, "Next"]],
    [8, "Start my first scan", ["9 of 9", "Close", true, "Start my first scan"]],
    [8, "Done", ["9 of 9", "Close", true, "Done"]],
  ])("step %i (%s)", (step, finish, [progress, skip, back, primary]) => {
    expect(tour_buttons(step, 9, finish)).toEqual({ progress, skip, back, primary });
  });

  it("spotlight is 6 px larger on every side", () => {
    expect(spotlight_box({ top: 10, left: 20, width: 100, height: 30 })).toEqual({ top: 4, left: 14, width: 112, height: 42 });
  });
});

describe("tour keys", () => {
  it.each<[string, number, ReturnType<typeof tour_key_action>]>([
    // Escape and Tab follow the rule every dialog shares.
    ["Escape", 3, null],
    ["ArrowRight", 8, "forward"],
    ["ArrowLeft", 3, "back"],
    ["ArrowLeft", 0, null],
    ["Tab", 0, null],
    ["Enter", 0, null],
    ["a", 2, null],
  ])("%s on step %i", (key, step, action) => {
    expect(tour_key_action(key, step)).toBe(action);
  });
});
