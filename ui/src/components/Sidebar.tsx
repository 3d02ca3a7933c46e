import { useMemo } from "preact/hooks";
import { GoalTable } from "../model/categories";
import { goal_total } from "../model/figures";
import { formatBytes } from "../model/format";
import { useApp } from "../state/app";
import { FrameIcons, Icon } from "./Icon";

function NavItem(props: {
  label: string;
  icon: string;
  active: boolean;
  onClick: () => void;
  tour?: string;
  tooltip?: string;
  size?: string;
}) {
  return (
    <button
      type="button"
      class={props.active ? "nav-item active" : "nav-item"}
      data-tour={props.tour}
      title={props.tooltip}
      aria-current={props.active ? "page" : undefined}
      onClick={props.onClick}
    >
      <Icon d={props.icon} class="nav-item-icon" />
      <span class="nav-item-label">{props.label}</span>
      {props.size !== undefined && <span class="nav-item-size">{props.size}</span>}
    </button>
  );
}

/** The brand and the navigation; no entry is ever disabled. */
export function Sidebar() {
  const app = useApp();
  const { activeTab, activeGoal, scanResults } = app;
  // Each goal's total reads every finding: once per result, not per tick.
  const totals = useMemo(() => GoalTable.map((goal) => (scanResults ? goal_total(goal, scanResults) : 0)), [scanResults]);
  return (
    <aside class="sidebar">
      <div class="brand">
        <div class="brand-icon">
          <Icon d={FrameIcons.brand} />
        </div>
        <span class="brand-name">Tolva</span>
      </div>
      <nav class="nav-group">
        <NavItem
          label="Dashboard"
          icon={FrameIcons.dashboard}
          active={activeTab === "dashboard"}
          onClick={() => app.showScreen("dashboard")}
        />
        {GoalTable.map((goal, i) => {
          const total = totals[i];
          return (
            <NavItem
              key={goal.key}
              label={goal.label}
              icon={goal.icon}
              tour={`goal-${goal.key}`}
              tooltip={goal.description}
              active={activeTab === "results" && activeGoal === goal.key}
              size={scanResults && total > 0 ? formatBytes(total) : undefined}
              onClick={() => app.open_goal(goal.key)}
            />
          );
        })}
        <NavItem
          label="Explore Disk"
          icon={FrameIcons.explore}
          tour="explorer"
          tooltip="Browse folders by size to find space the scanners don't know to look for"
          active={activeTab === "explorer"}
          onClick={() => app.open_explorer()}
        />
        <NavItem
          label="Settings"
          icon={FrameIcons.settings}
          tour="settings"
          active={activeTab === "settings"}
          onClick={() => app.showScreen("settings")}
        />
      </nav>
    </aside>
  );
}
