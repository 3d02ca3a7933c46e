// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog } from "./Dialog";

afterEach(cleanup);

describe("the dialog frame", () => {
  it("is a labelled modal dialog with its close button first", () => {
    render(
      <Dialog title="Review" onClose={() => {}} class="running-warning">
        <p>Body</p>
      </Dialog>,
    );
    const card = screen.getByRole("dialog");
    expect(card.getAttribute("aria-modal")).toBe("true");
    expect(card.className).toBe("clean-confirm-modal running-warning");
    expect(document.getElementById(card.getAttribute("aria-labelledby")!)!.textContent).toBe("Review");
    expect(card.firstElementChild!.className).toBe("modal-close");
    expect(card.parentElement!.className).toBe("modal-overlay");
  });

  it("closes from the layer and the ×, never from a click inside the card", () => {
    const onClose = vi.fn();
    render(
      <Dialog title="Review" onClose={onClose}>
        <p>Body</p>
      </Dialog>,
    );
    fireEvent.click(screen.getByText("Body"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector(".modal-overlay")!);
    fireEvent.click(screen.getByText("×"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("closes on Escape only when asked to (%s)", (closeOnEscape, calls) => {
    const onClose = vi.fn();
    const view = render(<Dialog title="Review" onClose={onClose} closeOnEscape={closeOnEscape} />);
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(calls);
    view.unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(calls);
  });
});
