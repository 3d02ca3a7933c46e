import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeCommands, installFakeCommands } from "../test/fakeCommands";
import { open_external } from "./external";

let fake: FakeCommands;
beforeEach(() => {
  fake = installFakeCommands();
});
afterEach(() => fake.uninstall());

describe("open_external", () => {
  it("hands the URL to the shell's opener with no chosen application", async () => {
    await open_external("https://tolva.example/download");
    expect(fake.calls).toEqual([{ cmd: "plugin:opener|open_url", args: { url: "https://tolva.example/download" } }]);
  });

  it("passes the shell's refusal on to the caller", async () => {
    fake.reject("plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL");
    await expect(open_external("file:///etc/passwd")).rejects.toBe("Command plugin:opener|open_url not allowed by ACL");
  });
});
