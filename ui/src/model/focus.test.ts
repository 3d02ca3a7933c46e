import { describe, expect, it } from "vitest";
import { modal_key_action, neighbour_index, next_focus } from "./focus";

describe("focus inside a dialog", () => {
  it.each<[number, number, boolean, number]>([
    [0, 3, false, 1],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [1, 3, true, 0],
    [-1, 3, false, 0],
    [-1, 3, true, 2],
    [1, 2, false, 0],
    [0, 2, true, 1],
  ])("Tab from %i of %i (shift %s) goes to %i", (current, count, back, next) => {
    expect(next_focus(current, count, back)).toBe(next);
  });

  it.each<[string, boolean, ReturnType<typeof modal_key_action>]>([
    ["Tab", true, "focus"],
    ["Tab", false, "focus"],
    ["Escape", true, "close"],
    ["Escape", false, null],
    ["Enter", true, null],
    ["ArrowRight", true, null],
  ])("%s where Escape closes: %s", (key, closes, action) => {
    expect(modal_key_action(key, closes)).toBe(action);
  });
});

describe("the neighbour of a control that went away", () => {
  it.each<[number, number, number]>([
    [0, 2, 0],
    [2, 1, 2],
    [3, 0, 2],
    [1, 0, 0],
    [0, 0, -1],
  ])("%i controls before it and %i after it: index %i", (before, after, index) => {
    expect(neighbour_index(before, after)).toBe(index);
  });
});
