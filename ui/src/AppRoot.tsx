// The page's one root component: it owns the page state (state/app.tsx) and
// draws the frame around the current screen, with the overlays above it.
import { useRef, useState } from "preact/hooks";
import { useFocusKeeper } from "./components/focus";
import { FocusTip } from "./components/FocusTip";
import { PageHeader } from "./components/PageHeader";
import { ReviewModal } from "./components/ReviewModal";
import { RunningAppsModal } from "./components/RunningAppsModal";
import { Sidebar } from "./components/Sidebar";
import { TourOverlay } from "./components/TourOverlay";
import { UpdatePill } from "./components/UpdatePill";
import { VolumePicker } from "./components/VolumePicker";
import { Screens } from "./screens";
import { AppContext, useApp, useAppState } from "./state/app";
import { browserPageStore, type PageStore } from "./state/storage";

export function Frame() {
  const { activeTab } = useApp();
  const Screen = Screens[activeTab];
  const container = useRef<HTMLDivElement>(null);
  useFocusKeeper(container);
  return (
    <div class="app-container" ref={container}>
      <Sidebar />
      <main class="main-panel">
        <PageHeader />
        <div class="panel-content">
          <Screen />
        </div>
      </main>
      {/* Each overlay draws itself only while its state is set. */}
      <TourOverlay />
      <UpdatePill />
      <ReviewModal />
      <VolumePicker />
      <RunningAppsModal />
      <FocusTip />
    </div>
  );
}

export function AppRoot({ store }: { store?: PageStore }) {
  const [pageStore] = useState(() => store ?? browserPageStore());
  const app = useAppState(pageStore);
  return (
    <AppContext.Provider value={app}>
      <Frame />
    </AppContext.Provider>
  );
}
