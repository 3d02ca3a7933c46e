/* Tolva website analytics: campaign attribution and the tag loader. The
   measurement identifier is empty in this build, so no tag is requested. */
(function () {
  "use strict";
  var MEASUREMENT_ID = "";
  var KEY = "tolva_attribution";
  var FIELDS = ["utm_source", "utm_medium", "utm_campaign", "utm_content", "utm_term", "ref"];

  function readStored() {
    try {
      var v = JSON.parse(localStorage.getItem(KEY) || "{}");
      return v && typeof v === "object" ? v : {};
    } catch (e) {
      return {};
    }
  }

  function capture() {
    var touch = {};
    var found = false;
    try {
      var params = new URLSearchParams(location.search);
      FIELDS.forEach(function (k) {
        var v = params.get(k);
        if (v !== null) {
          touch[k] = v.slice(0, 120);
          found = true;
        }
      });
      if (!found && document.referrer) {
        var host = new URL(document.referrer).host;
        if (host && host !== location.host) {
          touch.utm_source = host.slice(0, 120);
          touch.utm_medium = "referral";
          found = true;
        }
      }
    } catch (e) {
      found = false;
    }
    if (!found) return;
    touch.landing = location.pathname;
    touch.at = new Date().toISOString();
    var stored = readStored();
    var record = { first: stored.first || touch, last: touch };
    try {
      localStorage.setItem(KEY, JSON.stringify(record));
    } catch (e) {
      /* storage unavailable: nothing kept */
    }
  }

  function pick(rec, k, fallback) {
    if (rec.last && rec.last[k]) return rec.last[k];
    if (rec.first && rec.first[k]) return rec.first[k];
    return fallback;
  }

  window.tolvaAttribution = function () {
    var rec = readStored();
    var first = rec.first || {};
    return {
      utm_source: pick(rec, "utm_source", "(direct)"),
      utm_medium: pick(rec, "utm_medium", "(none)"),
      utm_campaign: pick(rec, "utm_campaign", ""),
      utm_content: pick(rec, "utm_content", ""),
      utm_term: pick(rec, "utm_term", ""),
      first_source: first.utm_source || "",
      first_at: first.at || "",
      landing: first.landing || location.pathname,
    };
  };

  window.dataLayer = window.dataLayer || [];
  window.gtag = function () {
    window.dataLayer.push(arguments);
  };

  if (MEASUREMENT_ID) {
    window.gtag("js", new Date());
    window.gtag("config", MEASUREMENT_ID, { send_page_view: true });
    var s = document.createElement("script");
    s.async = true;
    s.src = "https://www.googletagmanager.com/gtag/js?id=" + encodeURIComponent(MEASUREMENT_ID);
    document.head.appendChild(s);
  }

  window.tolvaTrack = function (name, params) {
    try {
      var a = window.tolvaAttribution();
      var p = Object.assign({}, params || {}, {
        utm_source: a.utm_source,
        utm_medium: a.utm_medium,
        utm_campaign: a.utm_campaign,
        page_path: location.pathname,
      });
      window.gtag("event", name, p);
    } catch (e) {
      /* tracking never breaks the page */
    }
  };

  try {
    capture();
  } catch (e) {
    /* ignored */
  }

  function bind() {
    try {
      var year = String(new Date().getFullYear());
      document.querySelectorAll(".js-year").forEach(function (el) {
        el.textContent = year;
      });
      document.addEventListener(
        "click",
        function (ev) {
          var link = ev.target && ev.target.closest ? ev.target.closest("a[data-download]") : null;
          if (link) window.tolvaTrack("download_click", { platform: link.getAttribute("data-download") || "" });
        },
        true,
      );
      var section = document.querySelector("[data-track-visible]");
      if (section && "IntersectionObserver" in window) {
        var seen = false;
        var io = new IntersectionObserver(
          function (entries) {
            entries.forEach(function (e) {
              if (!seen && e.intersectionRatio >= 0.3) {
                seen = true;
                window.tolvaTrack(section.getAttribute("data-track-visible") || "section_view", {});
                io.disconnect();
              }
            });
          },
          { threshold: [0.3] },
        );
        io.observe(section);
      }
      var pageEvent = document.body && document.body.getAttribute("data-page-track");
      if (pageEvent) window.tolvaTrack(pageEvent, {});
    } catch (e) {
      /* ignored */
    }
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", bind);
  else bind();
})();
