// The two one-time prompts above the scan hero: Full Disk Access and the
// low-space monitor. Each draws itself only under its conditions.
import { FdaBanner, MonitorIntro, fda_banner_shown, monitor_intro_shown } from "../../model/notices";
import { useApp } from "../../state/app";

function Prompt(props: {
  badge: string;
  title: string;
  text: preact.ComponentChildren;
  dismiss: string;
  action: string;
  onDismiss: () => void;
  onAction: () => void;
}) {
  return (
    <div class="monitor-intro">
      <div class="monitor-intro-text">
        <span class="monitor-intro-badge">{props.badge}</span>
        <h2 class="monitor-intro-title">{props.title}</h2>
        <p class="monitor-intro-sub">{props.text}</p>
      </div>
      <div class="monitor-intro-actions">
        <button type="button" class="btn-done" onClick={props.onDismiss}>
          {props.dismiss}
        </button>
        <button type="button" class="monitor-intro-enable" onClick={props.onAction}>
          {props.action}
        </button>
      </div>
    </div>
  );
}

export function FullDiskAccessBanner() {
  const app = useApp();
  if (!fda_banner_shown(app.fullDiskAccess, app.fdaNoticeDismissed)) return null;
  return (
    <Prompt
      badge={FdaBanner.badge}
      title={FdaBanner.title}
      text={
        <>
          {FdaBanner.before} <b>{FdaBanner.name}</b> {FdaBanner.after}
        </>
      }
      dismiss={FdaBanner.dismiss}
      action={FdaBanner.open}
      onDismiss={app.dismiss_fda_notice}
      onAction={() => void app.open_fda_settings()}
    />
  );
}

export function MonitorIntroBanner() {
  const app = useApp();
  if (!monitor_intro_shown(app.monitorIntroSeen, app.monitorEnabled)) return null;
  return (
    <Prompt
      badge={MonitorIntro.badge}
      title={MonitorIntro.title}
      text={app.platform.texts.monitorIntro}
      dismiss={MonitorIntro.dismiss}
      action={MonitorIntro.enable}
      onDismiss={app.answer_monitor_intro}
      onAction={() => {
        // Answered at once; the switch follows the core's answer.
        void app.toggle_monitor(true);
        app.answer_monitor_intro();
      }}
    />
  );
}
