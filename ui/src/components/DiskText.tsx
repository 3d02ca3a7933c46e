// A name or path read from disk: isolated from the text around it, read left
// to right, with its hidden characters drawn as marks (model/disk_text).

import { disk_text_parts, disk_text_plain } from "../model/disk_text";

/**
 * `cut`: the sheet may cut the text with an ellipsis, so it carries its whole
 * text as its tooltip (a `title` given beside it wins).
 */
export function DiskText({ text, class: cls, title, cut }: { text: string; class?: string; title?: string; cut?: boolean }) {
  const parts = disk_text_parts(text);
  return (
    <bdi dir="ltr" class={cls ? `disk-text ${cls}` : "disk-text"} title={title ?? (cut ? disk_text_plain(text) : undefined)}>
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
