// A name or path read from disk: isolated from the text around it, read left
// to right, with its hidden characters drawn as marks (model/disk_text).
import { disk_text_parts } from "../model/disk_text";

export function DiskText({ text, class: cls, title }: { text: string; class?: string; title?: string }) {
  const parts = disk_text_parts(text);
  return (
    <bdi dir="ltr" class={cls ? `disk-text ${cls}` : "disk-text"} title={title}>
      {parts.map((p, i) =>
        p.kind === "mark" ? (
          <span class="format-mark" key={i}>
            {p.text}
          </span>
        ) : (
          p.text
        ),
      )}
    </bdi>
  );
}
