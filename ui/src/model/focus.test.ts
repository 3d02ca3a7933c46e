import { describe, expect, it } from "vitest";
import { focus_tip_lines, modal_key_action, neighbour_index, next_focus, place_focus_tip } from "./focus";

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

describe("the tip of a focused control", () => {
  it.each<[string[], string[]]>([
    [["", "  "], []],
    [["Open Movies", "Movies"], ["Open Movies", "Movies"]],
    [["a", "b", "a", " b "], ["a", "b"]],
    [["1", "2", "3", "4", "5", "6", "7", "8", "9"], ["1", "2", "3", "4", "5", "6", "7", "8"]],
  ])("the tooltips %j read %j", (titles, lines) => {
    expect(focus_tip_lines(titles)).toEqual(lines);
  });

  it.each<[string, { top: number; bottom: number; left: number }, number, { top: number; left: number }]>([
    ["under a control with room below", { top: 100, bottom: 130, left: 300 }, 1, { top: 136, left: 300 }],
    ["above a control at the window's bottom", { top: 440, bottom: 470, left: 300 }, 2, { top: 388, left: 300 }],
    ["inside the window at its right edge", { top: 100, bottom: 130, left: 700 }, 1, { top: 136, left: 432 }],
    ["inside the window at its left edge", { top: 100, bottom: 130, left: -20 }, 1, { top: 136, left: 8 }],
    ["at the top when neither below nor above has room", { top: 10, bottom: 470, left: 300 }, 3, { top: 8, left: 300 }],
  ])("%s", (_, control, lines, at) => {
    expect(place_focus_tip(control, lines, 360, 800, 480)).toEqual(at);
  });
});
