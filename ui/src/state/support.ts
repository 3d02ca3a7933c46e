// The slice of the support mails: the settings screen's "Email Support" and
// "Report a problem", each a mail drafted in the user's mail program. See
// app.tsx for how a slice is built.
import { useCallback } from "preact/hooks";
import * as commands from "../commands";
import { supportEmail } from "../config";
import { problem_mail_url, support_mail_url } from "../model/support";
import type { Latest } from "./app";

export interface SupportSlice {
  email_support(): void;
  report_problem(): void;
}

export function useSupportSlice(latest: Latest): SupportSlice {
  return {
    email_support: useCallback(() => {
      commands.openUrl(support_mail_url(supportEmail, latest().appVersion)).catch(() => {});
    }, [latest]),
    report_problem: useCallback(() => {
      const s = latest();
      commands
        .openUrl(problem_mail_url(supportEmail, s.appVersion, s.lastError, s.cleanHistory.length, commands.getPlatform().system))
        .catch(() => {});
    }, [latest]),
  };
}
