// Build settings shared with the core, fixed when the page is built (the
// values come from CMakeLists.txt through vite.config.ts).
declare const __TOLVA_WEB_HOST__: string;
declare const __TOLVA_SUPPORT_EMAIL__: string;

/** The maker's web host, an origin such as "https://tolva.example". */
export const webHost: string = __TOLVA_WEB_HOST__;

/** The support mailbox the settings screen's mails go to. */
export const supportEmail: string = __TOLVA_SUPPORT_EMAIL__;

/** The update feed on the maker's web host. */
export const versionFeedUrl = `${webHost}/version.json`;
