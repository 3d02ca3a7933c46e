// The home screen: the two prompts, the scan hero and one card per category.
import { Icon } from "../../components/Icon";
import { category_description } from "../../model/categories";
import { PLUS_AFTER, PLUS_BEFORE, REVIEW_BADGE_TOOLTIP, all_clear, dashboard_cards, hero_texts } from "../../model/dashboard";
import { goal_of_category } from "../../model/figures";
import { useApp } from "../../state/app";
import { FullDiskAccessBanner, MonitorIntroBanner } from "./Prompts";

const TICK = "M20 6L9 17l-5-5";

function ScanHero() {
  const app = useApp();
  const h = hero_texts(app.scanResults);
  return (
    <section class="scan-hero">
      <div class="scan-hero-text">
        <h2 class="scan-hero-title">{h.title}</h2>
        <p class="scan-hero-sub">
          {h.sub}
          {h.ownFiles !== null && (
            <>
              {PLUS_BEFORE}
              <b>{h.ownFiles}</b>
              {PLUS_AFTER}
            </>
          )}
        </p>
        {h.overlap !== null && <p class="scan-hero-note">{h.overlap}</p>}
      </div>
      <div class="scan-hero-actions" data-tour="scan">
        {app.scanResults ? (
          <>
            <button type="button" class="btn-done" disabled={app.cleanRunning} onClick={() => void app.begin_scan()}>
              Scan Again
            </button>
            <button type="button" class="btn-scan-main" onClick={() => app.showScreen("results")}>
              Review &amp; Clean
            </button>
          </>
        ) : (
          <button type="button" class="btn-scan-main" disabled={app.cleanRunning} onClick={() => void app.begin_scan()}>
            Start Scan
          </button>
        )}
      </div>
    </section>
  );
}

function Cards() {
  const app = useApp();
  const results = app.scanResults;
  const clear = all_clear(results);
  return (
    <>
      <div class="cards-row">
        {dashboard_cards(results).map(({ category, amount, review }) => (
          <button
            type="button"
            key={category.key}
            class={`card-widget ${category.dot}`}
            title={category_description(category, app.platform.texts)}
            onClick={() => {
              if (!results) void app.begin_scan();
              else {
                const goal = goal_of_category(category.key);
                if (goal) app.open_goal(goal.key, category.key);
              }
            }}
          >
            <div class="card-header-icon">
              <Icon d={category.icon} color={category.color} />
            </div>
            {review && (
              <span class="card-review-badge" title={REVIEW_BADGE_TOOLTIP}>
                Review
              </span>
            )}
            <div class="widget-info">
              <div class="widget-title">{category.label}</div>
              <div class="widget-size">{amount}</div>
            </div>
          </button>
        ))}
      </div>
      {clear && (
        <div class="cards-all-clear">
          <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2"
            stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
            <path d={TICK} />
          </svg>
          <span title={clear.tooltip}>{clear.text}</span>
        </div>
      )}
    </>
  );
}

export function DashboardScreen() {
  return (
    <div class="dashboard-layout">
      <FullDiskAccessBanner />
      <MonitorIntroBanner />
      <ScanHero />
      <Cards />
    </div>
  );
}
