// The colour theme: "system", "light" or "dark", kept under "tolvaTheme".
// The stylesheet keys its two looks on the root element's data-theme
// attribute; "system" resolves through the system appearance and follows it.
import { useEffect } from "preact/hooks";

export type ThemeSetting = "system" | "light" | "dark";

const darkQuery = "(prefers-color-scheme: dark)";

/** The stored theme; "system" when the key is absent or empty. */
export function themeFromStored(text: string | null): string {
  return text ? text : "system";
}

/** Sets data-theme on the document's root element for a theme setting. */
export function apply_theme(theme: string, doc: Document = document): void {
  const value = theme === "system" ? (doc.defaultView?.matchMedia(darkQuery).matches ? "dark" : "light") : theme;
  doc.documentElement.setAttribute("data-theme", value);
}

/**
 * Applies the theme after each render that changed it and, while it is
 * "system", re-applies it on every change of the system appearance. The
 * listener ends when the theme changes away from "system" or the page ends.
 */
export function useAppliedTheme(theme: string): void {
  useEffect(() => {
    apply_theme(theme);
    if (theme !== "system") return;
    const media = window.matchMedia(darkQuery);
    const follow = () => apply_theme("system");
    media.addEventListener("change", follow);
    return () => media.removeEventListener("change", follow);
  }, [theme]);
}
