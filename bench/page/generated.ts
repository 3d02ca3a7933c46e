// A generated scan result for the page benchmarks, and the median of runs.
import { ResultKeys, type CategoryItem, type ScanResults } from "../../ui/src/model/types";
import { emptyScanResults } from "../../ui/src/test/fixtures";

/** `items` findings spread over the 22 finding blocks, `subs` sub-items in all. */
export function generated(items: number, subs: number): ScanResults {
  const r = emptyScanResults();
  const blocks = ResultKeys.filter((k) => k !== "largeFiles" && k !== "oldFiles" && k !== "snapshots");
  const per = subs / items;
  const reclaims = ["free", "costly", "judgment"] as const;
  for (let i = 0; i < items; i++) {
    const key = blocks[i % blocks.length];
    const subItems = Array.from({ length: per }, (_, j) => ({
      name: `file-${j}.bin`,
      path: `/Users/test/Library/Caches/app-${i}/file-${j}.bin`,
      size: 4096 * (j + 1),
      type: "file" as const,
    }));
    const item: CategoryItem = {
      categoryName: `App ${i}`,
      path: `/Users/test/Library/Caches/app-${i}`,
      size: subItems.reduce((n, s) => n + s.size, 0),
      subItems,
      reclaim: reclaims[i % 3],
    };
    const b = (r as unknown as Record<string, { size: number; items: CategoryItem[] }>)[key];
    b.items.push(item);
    b.size += item.size;
  }
  return r;
}

export function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}
