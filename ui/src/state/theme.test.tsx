// @vitest-environment happy-dom
import { render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { apply_theme, themeFromStored, useAppliedTheme } from "./theme";

/** A system appearance the test can switch. */
function fakeAppearance(dark: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    get matches() {
      return dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = ((q: string) => {
    expect(q).toBe("(prefers-color-scheme: dark)");
    return media;
  }) as unknown as typeof window.matchMedia;
  return {
    listeners,
    set(next: boolean) {
      dark = next;
      for (const fn of [...listeners]) fn();
    },
  };
}

function Themed({ theme }: { theme: string }) {
  useAppliedTheme(theme);
  return null;
}

const attr = () => document.documentElement.getAttribute("data-theme");

beforeEach(() => document.documentElement.removeAttribute("data-theme"));
afterEach(() => document.documentElement.removeAttribute("data-theme"));

describe("apply_theme", () => {
  it.each([
    ["system", true, "dark"],
    ["system", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["sepia", false, "sepia"],
  ])("%s with a dark system %s sets %s", (theme, dark, expected) => {
    fakeAppearance(dark);
    apply_theme(theme);
    expect(attr()).toBe(expected);
  });

  it.each([
    [null, "system"],
    ["", "system"],
    ["light", "light"],
  ])("the stored theme %j reads as %s", (stored, theme) => {
    expect(themeFromStored(stored)).toBe(theme);
  });
});

describe("following the system appearance", () => {
  it("follows while the theme is system and stops when it changes away", () => {
    const system = fakeAppearance(false);
    const view = render(<Themed theme="system" />);
    expect(attr()).toBe("light");
    system.set(true);
    expect(attr()).toBe("dark");

    view.rerender(<Themed theme="light" />);
    expect(attr()).toBe("light");
    expect(system.listeners.size).toBe(0);
    system.set(false);
    system.set(true);
    expect(attr()).toBe("light");
  });

  it("stops listening when the page ends", () => {
    const system = fakeAppearance(true);
    const view = render(<Themed theme="system" />);
    expect(system.listeners.size).toBe(1);
    view.unmount();
    expect(system.listeners.size).toBe(0);
  });
});
