// The first-run tour: nine steps, each with a spotlight on the element it
// talks about. The focus stays inside the card while the tour is open, and
// backdrop takes every click meant for the page beneath; it holds the focus
// as every dialog does (focus.ts).
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  place_tour_card,
  spotlight_box,
  tour_buttons,
  tour_key_action,
  tour_steps,
  type Rect,
  type TourStep,
} from "../model/tour";
import { useApp } from "../state/app";
import { useModal } from "./focus";

export interface TourProps {
  /** The current screen: a change measures again. */
  layoutKey: string;
  finishLabel: string;
  /** The steps on this platform (tour_steps). */
  steps: readonly TourStep[];
  onFinish: () => void;
  onClose: () => void;
}

function anchorRect(target: string | undefined): Rect | null {
  if (!target) return null;
  const el = document.querySelector(`[data-tour="${target}"]`);
  if (!el) return null;
  el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  const b = el.getBoundingClientRect();
  return { top: b.top, left: b.left, width: b.width, height: b.height };
}

export function Tour({ layoutKey, finishLabel, steps, onFinish, onClose }: TourProps) {
  const [step, setStep] = useState(0);
  const [rect, setRect] = useState<Rect | null>(null);
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const primaryBtn = useRef<HTMLButtonElement>(null);
  useModal(root, card, { initial: primaryBtn, onEscape: onClose });

  const current = steps[step];
  const last = step === steps.length - 1;
  const labels = tour_buttons(step, steps.length, finishLabel);

  useLayoutEffect(() => {
    const measure = () => {
      const r = anchorRect(current.target);
      setRect(r);
      const c = card.current;
      if (!c) return;
      setPos(place_tour_card(r, c.offsetWidth, c.offsetHeight, window.innerWidth, window.innerHeight));
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [step, layoutKey]);

  useEffect(() => {
    primaryBtn.current?.focus();
  }, [step]);

  const forward = () => {
    if (last) onFinish();
    else setStep(step + 1);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const action = tour_key_action(e.key, step);
    if (action === null) return;
    // The tour lies above everything: its keys reach nothing beneath it.
    e.stopPropagation();
    if (action === "forward") forward();
    else setStep(step - 1);
  };
  // Heard on the whole window, so that the keys work also when a click on
  // the backdrop has taken the focus off the card.
  const keys = useRef(onKeyDown);
  keys.current = onKeyDown;
  useEffect(() => {
    const listener = (e: KeyboardEvent) => keys.current(e);
    window.addEventListener("keydown", listener, true);
    return () => window.removeEventListener("keydown", listener, true);
  }, []);

  const spot = rect ? spotlight_box(rect) : null;
  return (
    <div class="tour-root" ref={root}>
      <div class={spot ? "tour-backdrop" : "tour-backdrop tour-backdrop-dim"} />
      {spot && (
        <div
          class="tour-spotlight"
          style={{ top: `${spot.top}px`, left: `${spot.left}px`, width: `${spot.width}px`, height: `${spot.height}px` }}
        />
      )}
      <div
        ref={card}
        class="tour-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="tour-title"
        style={pos ? { top: `${pos.top}px`, left: `${pos.left}px` } : { opacity: 0 }}
      >
        <div class="tour-progress" aria-live="polite">
          {labels.progress}
        </div>
        <h2 id="tour-title" class="tour-title">
          {current.title}
        </h2>
        {current.list && (
          <ul class="tour-list">
            {current.list.map((t) => (
              <li key={t}>{t}</li>
            ))}
          </ul>
        )}
        {current.body.map((t) => (
          <p key={t} class="tour-text">
            {t}
          </p>
        ))}
        <div class="tour-actions">
          <button type="button" class="tour-skip" onClick={onClose}>
            {labels.skip}
          </button>
          <div class="tour-nav">
            {labels.back && (
              <button type="button" class="btn-done tour-btn" onClick={() => setStep(step - 1)}>
                Back
              </button>
            )}
            <button ref={primaryBtn} type="button" class="monitor-intro-enable tour-btn" data-primary onClick={forward}>
              {labels.primary}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

/** Drawn by the page root while the tour is open. */
export function TourOverlay() {
  const app = useApp();
  if (!app.tourOpen) return null;
  return (
    <Tour
      layoutKey={app.activeTab}
      finishLabel={app.scanResults ? "Done" : "Start my first scan"}
      steps={tour_steps(app.platform.texts)}
      onClose={app.close_tour}
      onFinish={app.finish_tour}
    />
  );
}
