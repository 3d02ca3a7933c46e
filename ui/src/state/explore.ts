// State and operations of Explore Disk. See app.tsx for how a slice is built.
//
// Listings may overlap (crumbs and roots stay usable while one runs): each
// listing has its own run number, and only the latest one's answer, progress
// and loading state reach the screen; an earlier one's clock and listener end
// when the next begins. Opening another folder drops the picks, so what the
// footer counts is what the review lists and the clean sends.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import { EXPLORE_CLOCK_MS, listing_error, picks_without } from "../model/explore";
import type { SubItem } from "../model/types";
import type { Latest } from "./app";
import type { Base } from "./base";
import type { CleanSlice } from "./clean";
import type { ResultsSlice } from "./results";
import type { ScanSlice } from "./scan";

export interface ExploreProgress {
  path: string;
  bytes: number;
  /** Seconds since the listing began, fractional. */
  elapsed: number;
}

export interface ExploreSlice {
  explorerPath: string;
  explorerEntries: readonly SubItem[];
  explorerPicks: ReadonlySet<string>;
  explorerRoots: readonly string[];
  explorerLoading: boolean;
  explorerError: string;
  explorerIsRoot: boolean;
  explorerFromCache: boolean;
  explorerProgress: ExploreProgress | null;

  /** Shows Explore Disk; reads the roots when missing and lists the home folder when nothing is shown yet. */
  open_explorer(): void;
  /** Lists one folder; an empty path is the home folder. */
  explore_folder(path: string): Promise<void>;
  toggle_pick(path: string): void;
  clear_picks(): void;
  /** Keep on a row: on the keep list, and out of the picks with everything under it. */
  keep_explorer_path(path: string): void;
  /** "Clean Selected": the common review, for the picked rows of the listing shown. */
  clean_selected(): void;
}

export function useExploreSlice(app: Base & ScanSlice & ResultsSlice & CleanSlice, latest: Latest): ExploreSlice {
  const [explorerPath, setPath] = useState("");
  const [explorerEntries, setEntries] = useState<readonly SubItem[]>([]);
  const [explorerPicks, setPicks] = useState<ReadonlySet<string>>(() => new Set());
  const [explorerRoots, setRoots] = useState<readonly string[]>([]);
  const [explorerLoading, setLoading] = useState(false);
  const [explorerError, setError] = useState("");
  const [explorerIsRoot, setIsRoot] = useState(true);
  const [explorerFromCache, setFromCache] = useState(false);
  const [explorerProgress, setProgress] = useState<ExploreProgress | null>(null);

  const { showScreen } = app;

  const alive = useRef(true);
  const run = useRef(0);
  const endListing = useRef<() => void>(() => {});
  useEffect(
    () => () => {
      alive.current = false;
      endListing.current();
    },
    [],
  );

  const explore_folder = useCallback(async (path: string) => {
    endListing.current();
    const id = ++run.current;
    const current = () => alive.current && run.current === id;
    let ended = false;
    let stopListening: (() => void) | null = null;
    const started = Date.now();
    const clock = setInterval(() => {
      if (current()) setProgress((p) => p && { ...p, elapsed: (Date.now() - started) / 1000 });
    }, EXPLORE_CLOCK_MS);
    const end = () => {
      if (ended) return;
      ended = true;
      clearInterval(clock);
      stopListening?.();
    };
    endListing.current = end;

    setLoading(true);
    setError("");
    setFromCache(false);
    setProgress({ path: "", bytes: 0, elapsed: 0 });

    try {
      const stop = await commands.onEvent("explore-progress", (p) => {
        if (ended || !current()) return;
        setProgress(
          (prev) =>
            prev && {
              ...prev,
              path: typeof p?.path === "string" && p.path !== "" ? p.path : prev.path,
              bytes: typeof p?.bytesScanned === "number" && p.bytesScanned !== 0 ? p.bytesScanned : prev.bytes,
            },
        );
      });
      if (ended) stop();
      else stopListening = stop;
    } catch {
      // The listing goes on without progress: the panel keeps its clock.
    }

    try {
      const result = await commands.explorePath(path);
      if (current()) {
        // Picks belong to the listing they were made in: the footer, the
        // review and the clean then all count the same rows.
        if (result.path !== latest().explorerPath) setPicks(new Set());
        setPath(result.path);
        setEntries(Array.isArray(result.entries) ? result.entries : []);
        setIsRoot(result.isRoot === true);
        setFromCache(result.fromCache === true);
      }
    } catch (e) {
      if (current()) {
        setError(listing_error(e));
        setEntries([]);
      }
    } finally {
      end();
      if (current()) {
        setProgress(null);
        setLoading(false);
      }
    }
  }, [latest]);

  const open_explorer = useCallback(() => {
    showScreen("explorer");
    const s = latest();
    if (s.explorerRoots.length === 0) {
      commands.explorerRoots().then(
        (roots) => alive.current && setRoots(Array.isArray(roots) ? roots : []),
        (e) => console.error("Could not read the explorer roots:", e),
      );
    }
    if (s.explorerPath === "" && !s.explorerLoading) void explore_folder("");
  }, [showScreen, latest, explore_folder]);

  const toggle_pick = useCallback((path: string) => {
    setPicks((picks) => {
      const next = new Set(picks);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  }, []);

  const keep_explorer_path = useCallback(
    (path: string) => {
      latest().keep_path(path);
      setPicks((picks) => picks_without(picks, path));
    },
    [latest],
  );

  const clean_selected = useCallback(() => {
    const s = latest();
    s.open_review("explorer", { entries: s.explorerEntries, picks: s.explorerPicks });
  }, [latest]);

  return {
    explorerPath,
    explorerEntries,
    explorerPicks,
    explorerRoots,
    explorerLoading,
    explorerError,
    explorerIsRoot,
    explorerFromCache,
    explorerProgress,
    open_explorer,
    explore_folder,
    toggle_pick,
    clear_picks: useCallback(() => setPicks(new Set()), []),
    keep_explorer_path,
    clean_selected,
  };
}
