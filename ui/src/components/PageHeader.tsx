import { header_title } from "../model/navigation";
import { useApp } from "../state/app";
import { NoticeToast } from "./NoticeToast";
import { StorageMeter } from "./StorageMeter";
import { disk_text_plain } from "../model/disk_text";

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
  const { activeTab, activeGoal, prescan } = useApp();
  const { title, subtitle } = header_title(activeTab, activeGoal);
  return (
    <header class="panel-header">
      <div class="panel-title">
        <h1>{title}</h1>
        {subtitle !== undefined && <p>{subtitle}</p>}
        {/* Over the screen's title, which is no control, rather than over the screen. */}
        <NoticeToast />
      </div>
      {prescan.active && <IndexingChip currentPath={prescan.currentPath} />}
      <StorageMeter />
    </header>
  );
}
