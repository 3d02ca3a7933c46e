import { useApp } from "../state/app";

/** The one notice; a click removes it, as does its 7 s timer (state/base.ts). */
export function NoticeToast() {
  const { notice, dismissNotice } = useApp();
  if (!notice) return null;
  return (
    <div class={`app-notice ${notice.type}`} role="status" onClick={dismissNotice}>
      {notice.text}
    </div>
  );
}
