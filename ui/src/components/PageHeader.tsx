import { useRef } from "preact/hooks";
import { header_title, screen_key } from "../model/navigation";
import { useApp } from "../state/app";
import { NoticeToast } from "./NoticeToast";
import { StorageMeter } from "./StorageMeter";
import { disk_text_plain } from "../model/disk_text";
import { useScreenFocus } from "./focus";

export function IndexingChip({ currentPath }: { currentPath: string }) {
  return (
    <div
      class="prescan-chip"
      title={currentPath ? `Measuring ${disk_text_plain(currentPath)}` : "Measuring folder sizes in the background"}
    >
      <span class="prescan-pulse" aria-hidden="true" />
      <span class="prescan-chip-text">Indexing folders…</span>
    </div>
  );
}

/** The screen's title and subtitle, the index chip while indexing, and the storage meter. */
export function PageHeader() {
  const { activeTab, activeGoal, explorerPath, prescan } = useApp();
  const { title, subtitle } = header_title(activeTab, activeGoal);
  const screen = screen_key(activeTab, activeGoal, explorerPath);
  const heading = useRef<HTMLHeadingElement>(null);
  useScreenFocus(screen, heading);
  return (
    <header class="panel-header">
      <div class="panel-title">
        <h1 key={screen} ref={heading} tabIndex={-1}>
          {title}
        </h1>
        {subtitle !== undefined && <p>{subtitle}</p>}
        {/* Over the screen's title, which is no control, rather than over the screen. */}
        <NoticeToast />
      </div>
      {prescan.active && <IndexingChip currentPath={prescan.currentPath} />}
      <StorageMeter />
    </header>
  );
}
